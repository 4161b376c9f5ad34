// The text font on the real device: text lands at the rectangle's corner in its colour,
// over whatever the depth buffer holds, at the character height asked for; the device's
// states are as before afterwards.
#include "d3dx9_font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "font/glyph_atlas.h"
#include "support/pixels.h"
#include "support/real_device.h"

namespace {

using test_support::RealDevice;

constexpr D3DCOLOR kGrey = 0x00707070;

HFONT createHudFont(int height) {
    return CreateFontA(height, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
}

platform::GlyphAtlas atlasOf(int height) {
    platform::FontDescription d;
    d.height = height;
    d.faceName = "Tahoma";
    platform::GlyphAtlas atlas;
    EXPECT_TRUE(platform::buildGlyphAtlas(d, &atlas));
    return atlas;
}

// The box of pixels that differ from the background.
struct Box {
    int left = 800, top = 800, right = -1, bottom = -1;  // inclusive
};
Box inkBox(const std::vector<uint32_t>& picture, uint32_t background) {
    Box b;
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 800; ++x) {
            if (picture[size_t(y) * 800 + x] == background) continue;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

class FontOnDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(real_.device(), nullptr); }

    ID3DXFont* makeFont(int height) {
        HFONT gdi = createHudFont(height);
        ID3DXFont* font = nullptr;
        EXPECT_EQ(D3DXCreateFont(real_.device(), gdi, &font), D3D_OK);
        DeleteObject(gdi);
        return font;
    }
    // One frame as the viewer draws its text: cleared, depth at 0 so that anything depth
    // tested would be hidden, the lines in one batch.
    std::vector<uint32_t> frame(ID3DXFont* font, const char* text, RECT rect, D3DCOLOR color) {
        IDirect3DDevice9* d = real_.device();
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGrey, 0.0f, 0);
        d->BeginScene();
        font->Begin();
        font->DrawTextA(text, -1, &rect, DT_SINGLELINE, color);
        font->End();
        d->EndScene();
        return test_support::rgbPicture(real_.device());
    }

    RealDevice real_{800};
};

TEST_F(FontOnDevice, TextAtTheRectangleCornerInItsColour) {
    ID3DXFont* font = makeFont(-15);
    platform::GlyphAtlas atlas = atlasOf(-15);
    const platform::Glyph& h = atlas.glyphs['H'];

    struct Case {
        RECT rect;
        D3DCOLOR color;
    };
    for (Case c : {Case{{5, 25, 0, 0}, 0xFFFFFFFF}, Case{{300, 400, 0, 0}, 0xFFFF0000},
                   Case{{5, 65, 0, 0}, 0xFF00FF00}}) {
        std::vector<uint32_t> picture = frame(font, "H", c.rect, c.color);
        Box box = inkBox(picture, kGrey & 0xFFFFFF);
        EXPECT_EQ(box.left, c.rect.left + h.left);
        EXPECT_EQ(box.top, c.rect.top + atlas.ascent - h.top);
        EXPECT_EQ(box.right - box.left + 1, h.width);
        // texel for pixel: each pixel is grey blended toward the colour by the glyph's coverage
        int worst = 0;
        for (int y = 0; y < h.height; ++y) {
            for (int x = 0; x < h.width; ++x) {
                int a = atlas.coverage[size_t(h.y + y) * atlas.width + h.x + x];
                uint32_t p = picture[size_t(box.top + y) * 800 + box.left + x];
                for (int shift : {0, 8, 16}) {
                    int target = int(c.color >> shift & 0xFF), grey = 0x70;
                    int expected = grey + (target - grey) * a / 255;
                    worst = std::max(worst, std::abs(int(p >> shift & 0xFF) - expected));
                }
            }
        }
        EXPECT_LE(worst, 2) << std::hex << c.color;
    }
    EXPECT_EQ(font->Release(), 0u);
}

TEST_F(FontOnDevice, TransparentColourDrawsNothingAndTitleShowsWhole) {
    ID3DXFont* font = makeFont(-15);
    std::vector<uint32_t> picture = frame(font, "H", RECT{5, 5, 0, 0}, 0x00FFFFFF);
    EXPECT_EQ(inkBox(picture, kGrey & 0xFFFFFF).right, -1);  // alpha 0: blended away

    // the title, right and bottom 0: its last letter is drawn too
    platform::GlyphAtlas atlas = atlasOf(-15);
    const char* title = "Object Space Bump Mapping";
    int width = 0;
    for (const char* p = title; *p; ++p) width += atlas.glyphs[uint8_t(*p)].advance;
    picture = frame(font, title, RECT{5, 5, 0, 0}, 0xFFFFFFFF);
    Box box = inkBox(picture, kGrey & 0xFFFFFF);
    EXPECT_GE(box.right, 5 + width - atlas.glyphs['g'].advance);
    EXPECT_LE(box.right, 5 + width);
    font->Release();
}

// The capital H, drawn at the character heights of 11 points at 72, 96, 120 and 144 pixels
// per inch, stands as tall as the face's capital height at that em size.
TEST_F(FontOnDevice, CharacterHeightAtEachDpi) {
    for (int pixels : {11, 15, 18, 22}) {
        ID3DXFont* font = makeFont(-pixels);
        platform::GlyphAtlas atlas = atlasOf(-pixels);
        FT_Library library;
        FT_Init_FreeType(&library);
        FT_Face face;
        ASSERT_EQ(FT_New_Face(library, atlas.fontFile.c_str(), 0, &face), 0);
        FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE);
        double capHeight = double(face->glyph->metrics.height) / face->units_per_EM * pixels;
        FT_Done_Face(face);
        FT_Done_FreeType(library);

        std::vector<uint32_t> picture = frame(font, "H", RECT{5, 5, 0, 0}, 0xFFFFFFFF);
        // rows at least half covered: brighter than midway between grey and white
        int rows = 0;
        for (int y = 0; y < 800; ++y) {
            for (int x = 0; x < 100; ++x) {
                if ((picture[size_t(y) * 800 + x] & 0xFF) >= (0x70 + 0xFF) / 2) {
                    ++rows;
                    break;
                }
            }
        }
        EXPECT_NEAR(rows, capHeight, 1.0) << pixels << " pixels";
        font->Release();
    }
}

TEST_F(FontOnDevice, StatesAsBeforeAfterTheBatch) {
    IDirect3DDevice9* d = real_.device();
    ID3DXFont* font = makeFont(-15);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetFVF(0x50312);
    frame(font, "states", RECT{5, 5, 0, 0}, 0xFFFFFFFF);
    DWORD value = 0;
    d->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CCW);
    d->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    d->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, D3DZB_TRUE);
    d->GetFVF(&value);
    EXPECT_EQ(value, 0x50312u);
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    d->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);
    IDirect3DVertexShader9* vs = reinterpret_cast<IDirect3DVertexShader9*>(1);
    d->GetVertexShader(&vs);
    EXPECT_EQ(vs, nullptr);
    font->Release();
    EXPECT_EQ(platform::drainGlErrors(d), 0u);
}

}  // namespace
