// GDI font handles, the glyph atlas and the text font's layout and batching, against the
// recording device double.
#include "d3dx9_font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/shader_blob.h"
#include "font/gdi_font.h"
#include "font/glyph_atlas.h"
#include "recording_device.h"

namespace {

// Positions go to clip space and back: equal up to float rounding.
#define EXPECT_PIXEL_EQ(a, b) EXPECT_NEAR(a, b, 1e-3)

using platform::FontDescription;
using platform::GlyphAtlas;
using testing_device::Draw;
using testing_device::RecordingDevice;
using testing_device::RecordingTexture;

// Every field except the height and the face name is left at its default. A negative height asks
// for the character height and a positive one for the cell height, as the atlas tests below check.
// A null face is accepted and yields an empty face name.
HFONT createHudFont(int height, const char* face = "Tahoma") {
    return CreateFontA(height, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

// ---- GDI font handles ---------------------------------------------------------------

TEST(GdiFont, HandleCarriesItsDescription) {
    // Each argument gets its own value, and most are non-default, so describeFont has to carry
    // every field separately. In order they are: height -15, width 7, escapement 10, orientation
    // 20, weight 700, italic, underline, no strike-out, charset, out precision 3, clip precision
    // 2, quality 4, pitch-and-family 0x22.
    HFONT font =
        CreateFontA(-15, 7, 10, 20, 700, 1, 1, 0, DEFAULT_CHARSET, 3, 2, 4, 0x22, "Tahoma");
    ASSERT_NE(font, nullptr);
    FontDescription d;
    ASSERT_TRUE(platform::describeFont(font, &d));
    EXPECT_EQ(d.height, -15);
    EXPECT_EQ(d.width, 7);
    EXPECT_EQ(d.escapement, 10);
    EXPECT_EQ(d.orientation, 20);
    EXPECT_EQ(d.weight, 700);
    EXPECT_TRUE(d.italic);
    EXPECT_TRUE(d.underline);
    EXPECT_FALSE(d.strikeOut);
    EXPECT_EQ(d.charSet, DWORD(DEFAULT_CHARSET));
    EXPECT_EQ(d.outPrecision, 3u);
    EXPECT_EQ(d.clipPrecision, 2u);
    EXPECT_EQ(d.quality, 4u);
    EXPECT_EQ(d.pitchAndFamily, 0x22u);
    EXPECT_EQ(d.faceName, "Tahoma");
    EXPECT_EQ(DeleteObject(font), TRUE);
}

// A 40-character face name comes back as 31 characters, the longest name that fits in the
// 32-character face field of a LOGFONT together with its terminator. A null face still creates a
// handle, and it reports an empty name.
TEST(GdiFont, FaceNamesCutOrDefaulted) {
    const std::string longName(40, 'x');
    HFONT cut = createHudFont(-11, longName.c_str());
    HFONT none = createHudFont(-11, nullptr);
    FontDescription d;
    ASSERT_TRUE(platform::describeFont(cut, &d));
    EXPECT_EQ(d.faceName, std::string(31, 'x'));
    ASSERT_NE(none, nullptr);
    ASSERT_TRUE(platform::describeFont(none, &d));
    EXPECT_EQ(d.faceName, "");
    DeleteObject(cut);
    DeleteObject(none);
}

// Each of the two fonts gets its own handle, so deleting one must leave the other describable. A
// second delete of the same handle returns FALSE rather than touching freed state.
TEST(GdiFont, DeleteObjectDeletesFontsOnceAndIgnoresOtherHandles) {
    HFONT a = createHudFont(-15), b = createHudFont(-15);
    EXPECT_NE(a, b);
    EXPECT_EQ(DeleteObject(a), TRUE);
    EXPECT_EQ(DeleteObject(a), FALSE);  // already gone
    FontDescription d;
    EXPECT_FALSE(platform::describeFont(a, &d));
    EXPECT_TRUE(platform::describeFont(b, &d));  // the other font lives on

    // The address of a static byte array stands for a handle that was never created as a font, so
    // DeleteObject must reject it by value.
    static unsigned char notAFont[4];
    EXPECT_EQ(DeleteObject(nullptr), FALSE);
    EXPECT_EQ(DeleteObject(reinterpret_cast<HGDIOBJ>(&notAFont[0])), FALSE);
    EXPECT_EQ(DeleteObject(b), TRUE);

    // a stock object is left as it is, and that is no failure
    HGDIOBJ black = GetStockObject(BLACK_BRUSH);
    ASSERT_NE(black, nullptr);
    // Deleting a stock brush returns TRUE both times. GetStockObject still hands back the same
    // handle afterwards, so the stock object was never actually freed.
    EXPECT_EQ(DeleteObject(black), TRUE);
    EXPECT_EQ(DeleteObject(black), TRUE);
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
}

// ---- glyph atlas ----------------------------------------------------------------------

// The capital height of the atlas's face in font units per em, read from the file itself.
double capHeightPerEm(const GlyphAtlas& atlas) {
    // FT_LOAD_NO_SCALE leaves the metrics in font units, so dividing the H's height by
    // units_per_EM gives a size-free ratio. For example, 1400 units in a 2000-unit em gives 0.7,
    // which is 10.5 rows at 15 pixels per em.
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(library, atlas.fontFile.c_str(), 0, &face), 0);
    FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE);
    double ratio = double(face->glyph->metrics.height) / face->units_per_EM;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ratio;
}

// Rows of a glyph's bitmap that are at least half covered somewhere.
int inkedRows(const GlyphAtlas& atlas, char c) {
    // The coverage array is row-major with a stride of atlas.width, and the glyph's bitmap starts
    // at (g.x, g.y). A value of 128 or more counts as at least half covered. The break counts each
    // row once, however many of its texels are inked.
    const platform::Glyph& g = atlas.glyphs[uint8_t(c)];
    int rows = 0;
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            if (atlas.coverage[size_t(g.y + y) * atlas.width + g.x + x] >= 128) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

struct DpiCase {
    int dpi;
    int pixels;  // MulDiv(11, dpi, 72)
};

// gtest calls this overload to name a failing parameter, so messages read "96 dpi" rather than a
// byte dump of the struct.
void PrintTo(const DpiCase& c, std::ostream* os) {
    *os << c.dpi << " dpi";
}

class HudFontSizes : public ::testing::TestWithParam<DpiCase> {};

TEST_P(HudFontSizes, NegativeHeightIsTheCharacterHeight) {
    const DpiCase c = GetParam();
    // (11 * dpi + 36) / 72 is 11 * dpi / 72 rounded to nearest, as MulDiv rounds. For 96 dpi that
    // is 1092 / 72 = 15. For 72 dpi it is 828 / 72 = 11.
    ASSERT_EQ((11 * c.dpi + 36) / 72, c.pixels);
    FontDescription d;
    d.height = -c.pixels;
    d.faceName = "Tahoma";
    GlyphAtlas atlas;
    ASSERT_TRUE(platform::buildGlyphAtlas(d, &atlas));
    // A negative height is taken as the em size in pixels, so emPixels must equal the requested
    // character height exactly.
    EXPECT_EQ(atlas.emPixels, c.pixels);
    // the capital H stands as tall as the face's cap height at that em size
    EXPECT_NEAR(inkedRows(atlas, 'H'), capHeightPerEm(atlas) * c.pixels, 1.0) << atlas.fontFile;
    // its top lies within the line, below the ascent
    EXPECT_LE(atlas.glyphs['H'].top, atlas.ascent);
    // the cell is taller than the character height by the internal leading
    EXPECT_GT(atlas.lineHeight, c.pixels);
    // The line is taller than the em by the leading, but not twice as tall. These loose bounds
    // hold whichever face fontconfig substitutes.
    EXPECT_LT(atlas.lineHeight, 2 * c.pixels);
}

// The name generator turns each case into a test name suffix such as "96", since gtest names must
// be identifiers.
INSTANTIATE_TEST_SUITE_P(Dpi, HudFontSizes,
                         ::testing::Values(DpiCase{72, 11}, DpiCase{96, 15}, DpiCase{120, 18},
                                           DpiCase{144, 22}),
                         [](const auto& info) { return std::to_string(info.param.dpi); });

// With the same number, the cell height (+22) includes the leading while the character height
// (-22) does not. The cell font's em must therefore come out smaller, and its line height must be
// about 22.
TEST(GlyphAtlas, PositiveHeightIsTheCellHeight) {
    FontDescription cell, character;
    cell.height = 22;
    character.height = -22;
    GlyphAtlas a, b;
    ASSERT_TRUE(platform::buildGlyphAtlas(cell, &a));
    ASSERT_TRUE(platform::buildGlyphAtlas(character, &b));
    EXPECT_NEAR(a.lineHeight, 22, 1);
    EXPECT_LT(a.emPixels, b.emPixels);
}

// At -300 pixels the W is wider than 256 pixels, and it must still lie wholly inside the atlas.
TEST(GlyphAtlas, GlyphsWiderThanTheSmallestAtlasFit) {
    FontDescription d;
    d.height = -300;
    GlyphAtlas atlas;
    ASSERT_TRUE(platform::buildGlyphAtlas(d, &atlas));
    const platform::Glyph& w = atlas.glyphs['W'];
    EXPECT_GT(w.width, 256);
    EXPECT_LE(w.x + w.width, atlas.width);
    EXPECT_LE(w.y + w.height, atlas.height);
}

TEST(GlyphAtlas, PrintableAsciiAndLatin1InDisjointPlaces) {
    FontDescription d;
    d.height = -15;
    d.faceName = "Tahoma";  // not installed: fontconfig's substitute serves
    GlyphAtlas atlas;
    ASSERT_TRUE(platform::buildGlyphAtlas(d, &atlas));
    EXPECT_FALSE(atlas.family.empty());
    // Glyphs exist for 0x20–0x7E and 0xA0–0xFF. Control codes, DEL and 0x80–0x9F have none.
    for (int c = 0; c < 256; ++c) {
        bool printable = (c >= 0x20 && c <= 0x7E) || c >= 0xA0;
        EXPECT_EQ(atlas.glyphs[c].present, printable) << c;
    }
    EXPECT_GT(atlas.glyphs[' '].advance, 0);
    // The space has an advance but an empty bitmap. The checks below skip such glyphs, so they may
    // share a place.
    EXPECT_EQ(atlas.glyphs[' '].width * atlas.glyphs[' '].height, 0);
    for (int c = 0; c < 256; ++c) {
        const platform::Glyph& g = atlas.glyphs[c];
        if (g.width * g.height == 0) continue;
        // Inked glyphs keep at least one texel clear of every atlas edge.
        EXPECT_GE(g.x, 1);
        EXPECT_GE(g.y, 1);
        EXPECT_LE(g.x + g.width, atlas.width - 1);
        EXPECT_LE(g.y + g.height, atlas.height - 1);
        for (int o = c + 1; o < 256; ++o) {
            const platform::Glyph& h = atlas.glyphs[o];
            if (h.width * h.height == 0) continue;
            // The strict comparisons also count edges that meet as not apart, so every pair of
            // inked glyphs needs at least one empty texel between them. The check tests every
            // pair, which is quadratic in 256 codes.
            bool apart = g.x + g.width < h.x || h.x + h.width < g.x || g.y + g.height < h.y ||
                         h.y + h.height < g.y;
            EXPECT_TRUE(apart) << c << " and " << o << " overlap or touch";
        }
    }
    // anti-aliased: partial coverage exists beside full coverage
    bool partial = false, full = false;
    // The comma operator lets one pass set both flags. A value strictly between 0 and 255 is
    // partial coverage.
    for (uint8_t v : atlas.coverage) partial |= v > 0 && v < 255, full |= v == 255;
    EXPECT_TRUE(partial);
    EXPECT_TRUE(full);
}

// ---- the text font on the recording device ------------------------------------------

class TextFontTest : public ::testing::Test {
protected:
    // The fixture builds its own atlas from the same description as the font. It serves as the
    // reference that the font's positions and texture contents are compared against.
    void SetUp() override {
        HFONT gdi = createHudFont(-15);
        ASSERT_EQ(D3DXCreateFont(&device_, gdi, &font_), D3D_OK);
        DeleteObject(gdi);  // the font keeps its own copy of the description
        FontDescription d;
        d.height = -15;
        d.faceName = "Tahoma";
        ASSERT_TRUE(platform::buildGlyphAtlas(d, &atlas_));
    }
    // After the font's last Release and unbindAll, no texture may survive, and the device must be
    // back to the single reference the fixture holds. Otherwise the font leaked or over-released
    // its device or atlas texture.
    void TearDown() override {
        if (font_) {
            EXPECT_EQ(font_->Release(), 0u);
        }
        device_.unbindAll();
        EXPECT_EQ(device_.liveTextures, 0);
        EXPECT_EQ(device_.references(), 1u);
    }

    struct Quad {
        float left, top, right, bottom;  // pixels
        float u0, v0, u1, v1;
        D3DCOLOR color;
    };
    // The quads of a draw, back in pixels of the 800 x 800 viewport.
    std::vector<Quad> quads(const Draw& draw) const {
        // This is the vertex layout of D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1: three floats, a
        // packed colour and two floats, which is 24 bytes and must equal the draw's stride.
        struct V {
            float x, y, z;
            D3DCOLOR color;
            float u, v;
        };
        EXPECT_EQ(draw.stride, sizeof(V));
        EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
        const V* v = reinterpret_cast<const V*>(draw.vertices.data());
        std::vector<Quad> out;
        // A triangle list uses three vertices per primitive and two triangles per quad, so every
        // six vertices make one glyph. Their min and max give its box in clip space and in texture
        // space.
        for (UINT i = 0; i < draw.primitives * 3; i += 6) {
            float xs[2] = {v[i].x, v[i].x}, ys[2] = {v[i].y, v[i].y};
            float us[2] = {v[i].u, v[i].u}, vs[2] = {v[i].v, v[i].v};
            for (UINT k = i; k < i + 6; ++k) {
                xs[0] = std::min(xs[0], v[k].x), xs[1] = std::max(xs[1], v[k].x);
                ys[0] = std::min(ys[0], v[k].y), ys[1] = std::max(ys[1], v[k].y);
                us[0] = std::min(us[0], v[k].u), us[1] = std::max(us[1], v[k].u);
                vs[0] = std::min(vs[0], v[k].v), vs[1] = std::max(vs[1], v[k].v);
                EXPECT_EQ(v[k].color, v[i].color);
                // All six vertices must share one colour and depth 0. Clip x from -1 to 1 maps to
                // 0 to 800 pixels, and y is flipped, so x = -0.9875 becomes 5 pixels and the top
                // comes from the largest y.
                EXPECT_EQ(v[k].z, 0.0f);
            }
            // clip x -1..1 left to right, y 1..-1 top to bottom
            out.push_back({(xs[0] + 1) * 400, (1 - ys[1]) * 400, (xs[1] + 1) * 400,
                           (1 - ys[0]) * 400, us[0], vs[0], us[1], vs[1], v[i].color});
        }
        return out;
    }

    RecordingDevice device_;
    ID3DXFont* font_ = nullptr;
    GlyphAtlas atlas_;
};

// The atlas is uploaded as one A8R8G8B8 level the size of the atlas, with white RGB and coverage
// in alpha. The vertex colour then supplies the text colour.
TEST_F(TextFontTest, AtlasTextureAndShaderPair) {
    ASSERT_EQ(device_.createdTextures, 1);
    RecordingTexture* t = device_.textures[0];
    EXPECT_EQ(t->format(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(t->GetLevelCount(), 1u);
    const auto& level = t->level(0);
    EXPECT_EQ(int(level.width), atlas_.width);
    EXPECT_EQ(int(level.height), atlas_.height);
    // white everywhere, coverage in alpha
    const platform::Glyph& h = atlas_.glyphs['H'];
    for (int y = 0; y < atlas_.height; ++y) {
        for (int x = 0; x < atlas_.width; ++x) {
            uint32_t texel = level.argb(UINT(x), UINT(y));
            // ASSERT inside the loop stops at the first bad texel rather than reporting thousands
            // of them.
            ASSERT_EQ(texel & 0xFFFFFF, 0xFFFFFFu);
            ASSERT_EQ(texel >> 24, atlas_.coverage[size_t(y) * atlas_.width + x]);
        }
    }
    uint32_t inkiest = 0;  // the H is drawn with full coverage somewhere
    for (int y = 0; y < h.height; ++y) {
        for (int x = 0; x < h.width; ++x)
            inkiest = std::max(inkiest, level.argb(UINT(h.x + x), UINT(h.y + y)) >> 24);
    }
    EXPECT_EQ(inkiest, 255u);

    ASSERT_EQ(device_.vertexBlobs.size(), 1u);
    ASSERT_EQ(device_.pixelBlobs.size(), 1u);
    platform::ShaderDescription vs, ps;
    ASSERT_TRUE(platform::decodeShaderBlob(device_.vertexBlobs[0].data(), &vs));
    ASSERT_TRUE(platform::decodeShaderBlob(device_.pixelBlobs[0].data(), &ps));
    EXPECT_EQ(vs.stage, platform::ShaderStage::Vertex);
    // The vertex shader must contain the clip-space conversion snippet. rfind from position 0 is a
    // starts-with test for the version line.
    EXPECT_NE(vs.glsl.find(platform::kDirect3DClipToGl), std::string::npos);
    EXPECT_EQ(vs.glsl.rfind("#version 330 core", 0), 0u);
    ASSERT_EQ(vs.inputs.size(), 3u);
    EXPECT_EQ(vs.inputs[0].usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(vs.inputs[1].usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(vs.inputs[2].usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(ps.stage, platform::ShaderStage::Pixel);
    ASSERT_EQ(ps.samplers.size(), 1u);
    EXPECT_EQ(ps.samplers[0].samplerStage, 0u);
    // The font passes colour and texture coordinates through vertex inputs, so neither shader
    // needs constants.
    EXPECT_TRUE(vs.constantBlock.empty() && ps.constantBlock.empty());
}

TEST_F(TextFontTest, TextTopLeftAtTheRectangleCornerInItsColour) {
    RECT rect{5, 25, 0, 0};
    ASSERT_EQ(font_->Begin(), D3D_OK);
    // DrawTextA returns the height of the text drawn, which for a single line is the atlas's line
    // height.
    EXPECT_EQ(font_->DrawTextA("HH", -1, &rect, DT_SINGLELINE, 0xFF336699), atlas_.lineHeight);
    EXPECT_TRUE(device_.draws.empty());  // batched until End
    ASSERT_EQ(font_->End(), D3D_OK);
    ASSERT_EQ(device_.draws.size(), 1u);
    std::vector<Quad> q = quads(device_.draws[0]);
    ASSERT_EQ(q.size(), 2u);
    const platform::Glyph& h = atlas_.glyphs['H'];
    for (int i = 0; i < 2; ++i) {
        EXPECT_PIXEL_EQ(q[i].left, float(5 + h.left + i * h.advance));
        // The baseline lies at the rectangle's top plus the ascent, and h.top is measured up from
        // the baseline. With ascent 15 and h.top 11, a rectangle top of 25 puts the quad at 29.
        EXPECT_PIXEL_EQ(q[i].top, float(25 + atlas_.ascent - h.top));
        EXPECT_PIXEL_EQ(q[i].right - q[i].left, float(h.width));
        EXPECT_PIXEL_EQ(q[i].bottom - q[i].top, float(h.height));
        // Texture coordinates are normalised, so multiplying by the atlas size recovers the
        // glyph's texel position.
        EXPECT_PIXEL_EQ(q[i].u0 * atlas_.width, float(h.x));
        EXPECT_PIXEL_EQ(q[i].v1 * atlas_.height, float(h.y + h.height));
        EXPECT_EQ(q[i].color, 0xFF336699u);
    }
}

TEST_F(TextFontTest, BatchStatesSetForTheDrawAndRestoredAfter) {
    // the caller's states, as a frame leaves them before the text
    device_.SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device_.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device_.SetFVF(0x50312);
    // The caller's texture comes from a second device, so device_.textures holds only the font's
    // atlas, and textures.back() below refers to it.
    RecordingDevice other;
    IDirect3DTexture9* callerTexture = nullptr;
    other.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &callerTexture, nullptr);
    device_.SetTexture(0, callerTexture);
    // This snapshot of every render state is compared key by key once the batch has ended.
    const auto before = device_.renderStates;

    RECT rect{5, 5, 0, 0};
    font_->Begin();
    font_->DrawTextA("Object Space Bump Mapping", -1, &rect, DT_SINGLELINE, 0xFFFFFFFF);
    font_->End();
    ASSERT_EQ(device_.draws.size(), 1u);
    const Draw& d = device_.draws[0];
    EXPECT_EQ(d.renderStates.at(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
    EXPECT_EQ(d.renderStates.at(D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(d.renderStates.at(D3DRS_DESTBLEND), D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(d.renderStates.at(D3DRS_ZENABLE), D3DZB_FALSE);
    EXPECT_EQ(d.renderStates.at(D3DRS_CULLMODE), D3DCULL_NONE);
    EXPECT_EQ(d.fvf, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    EXPECT_EQ(d.texture, device_.textures.back());
    EXPECT_NE(d.vertexShader, nullptr);
    EXPECT_NE(d.pixelShader, nullptr);
    // Point sampling with glyph quads placed at whole pixels maps texels to pixels one to one.
    EXPECT_EQ(d.samplerStates.at(D3DSAMP_MINFILTER), D3DTEXF_POINT);
    // every letter of the title drawn although right and bottom are 0
    EXPECT_EQ(quads(d).size(), std::string("ObjectSpaceBumpMapping").size());

    // and everything back as it was
    for (const auto& s : before) EXPECT_EQ(device_.renderStates.at(s.first), s.second) << s.first;
    EXPECT_EQ(device_.fvf(), 0x50312u);
    EXPECT_EQ(device_.texture(0), callerTexture);
    EXPECT_EQ(device_.vertexShader(), nullptr);
    EXPECT_EQ(device_.pixelShader(), nullptr);
    EXPECT_EQ(device_.samplerStates.at({0, D3DSAMP_MINFILTER}), D3DTEXF_LINEAR);
    device_.SetTexture(0, nullptr);
    // Release reaching 0 shows that the batch's rebinding of stage 0 added and dropped references
    // evenly.
    EXPECT_EQ(callerTexture->Release(), 0u);  // no reference kept or lost by the batch
}

TEST_F(TextFontTest, FourLinesInOneBatchAndImmediateDrawingOutsideOne) {
    font_->Begin();
    for (int top : {5, 25, 45, 65}) {
        RECT rect{5, top, 0, 0};
        font_->DrawTextA("ab", -1, &rect, DT_SINGLELINE, 0xFFFFFFFF);
    }
    font_->End();
    ASSERT_EQ(device_.draws.size(), 1u);
    std::vector<Quad> q = quads(device_.draws[0]);
    ASSERT_EQ(q.size(), 8u);
    // Two quads per line make q[2] the first glyph of the second line and q[6] that of the fourth.
    // Their tops follow the rectangles, which are 20 pixels apart.
    EXPECT_PIXEL_EQ(q[2].top - q[0].top, 20.0f);  // line tops step by 20, not by the font
    EXPECT_PIXEL_EQ(q[6].top - q[0].top, 60.0f);

    RECT rect{0, 0, 0, 0};
    // Outside Begin/End, DrawTextA draws at once, and a count of 2 takes only "ab" of "abc".
    EXPECT_EQ(font_->DrawTextA("abc", 2, &rect, DT_SINGLELINE, 0x80FF0000), atlas_.lineHeight);
    ASSERT_EQ(device_.draws.size(), 2u);  // drawn at once
    q = quads(device_.draws[1]);
    EXPECT_EQ(q.size(), 2u);  // count 2 of "abc"
    EXPECT_EQ(q[0].color, 0x80FF0000u);

    // End without an open batch fails, as does a nested Begin. An empty Begin/End pair emits no
    // draw.
    EXPECT_EQ(font_->End(), D3DERR_INVALIDCALL);  // no batch open
    EXPECT_EQ(font_->Begin(), D3D_OK);
    EXPECT_EQ(font_->Begin(), D3DERR_INVALIDCALL);
    EXPECT_EQ(font_->End(), D3D_OK);
    EXPECT_EQ(device_.draws.size(), 2u);  // an empty batch draws nothing
}

TEST_F(TextFontTest, RectangleWithAreaClips) {
    const platform::Glyph& h = atlas_.glyphs['H'];
    const int top = 10 + atlas_.ascent - h.top;
    // right edge through the first H, bottom edge through its middle
    RECT rect{10, 10, 10 + h.left + h.width / 2, top + h.height / 2};
    font_->DrawTextA("HH", -1, &rect, DT_SINGLELINE, 0xFFFFFFFF);
    ASSERT_EQ(device_.draws.size(), 1u);
    std::vector<Quad> q = quads(device_.draws[0]);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_PIXEL_EQ(q[0].right, float(rect.right));
    EXPECT_PIXEL_EQ(q[0].bottom, float(rect.bottom));
    // The clipped quad's texture span shrinks with its pixel span, keeping one texel per pixel
    // instead of squeezing the whole glyph.
    EXPECT_PIXEL_EQ((q[0].u1 - q[0].u0) * atlas_.width, q[0].right - q[0].left);

    RECT noClip = rect;
    font_->DrawTextA("HH", -1, &noClip, DT_SINGLELINE | DT_NOCLIP, 0xFFFFFFFF);
    EXPECT_EQ(quads(device_.draws[1]).size(), 2u);
}

TEST_F(TextFontTest, CalcRectMeasuresWithoutDrawing) {
    RECT rect{5, 25, 0, 0};
    // DT_CALCRECT only measures. The right edge becomes left plus the sum of the advances, the
    // bottom becomes top plus the line height, and nothing is drawn.
    EXPECT_EQ(font_->DrawTextA("Hi", -1, &rect, DT_SINGLELINE | DT_CALCRECT, 0xFFFFFFFF),
              atlas_.lineHeight);
    EXPECT_EQ(rect.right, 5 + atlas_.glyphs['H'].advance + atlas_.glyphs['i'].advance);
    EXPECT_EQ(rect.bottom, 25 + atlas_.lineHeight);
    EXPECT_TRUE(device_.draws.empty());
    // Null text draws nothing and returns 0.
    EXPECT_EQ(font_->DrawTextA(nullptr, -1, &rect, 0, 0xFFFFFFFF), 0);
}

TEST(TextFontCreation, FailuresLeaveOutUntouched) {
    RecordingDevice device;
    auto* sentinel = reinterpret_cast<ID3DXFont*>(uintptr_t(0x1234));
    ID3DXFont* font = sentinel;
    static unsigned char notAFont[4];
    HFONT deleted = createHudFont(-15);
    DeleteObject(deleted);
    // The handles tried are null, an address that was never a font, a deleted font and a stock
    // brush that is not a font. Each must fail before any texture is created and leave the out
    // pointer as it was.
    for (HFONT bad : {HFONT(nullptr), reinterpret_cast<HFONT>(&notAFont[0]), deleted,
                      HFONT(GetStockObject(BLACK_BRUSH))}) {
        EXPECT_TRUE(FAILED(D3DXCreateFont(&device, bad, &font)));
        EXPECT_EQ(font, sentinel);
    }
    EXPECT_EQ(device.createdTextures, 0);

    // the device refuses the shaders: nothing is kept
    HFONT gdi = createHudFont(-15);
    // When shader creation fails, whatever was made before it is released. No texture survives,
    // and the device is back to its one reference.
    device.failCreateShader = true;
    EXPECT_TRUE(FAILED(D3DXCreateFont(&device, gdi, &font)));
    EXPECT_EQ(font, sentinel);
    EXPECT_EQ(device.liveTextures, 0);
    EXPECT_EQ(device.references(), 1u);
    device.failCreateShader = false;
    device.failCreateTexture = true;
    EXPECT_TRUE(FAILED(D3DXCreateFont(&device, gdi, &font)));
    EXPECT_EQ(font, sentinel);
    EXPECT_EQ(DeleteObject(gdi), TRUE);
}

TEST(TextFontCreation, HoldsTheDeviceUntilReleased) {
    RecordingDevice device;
    HFONT gdi = createHudFont(-15);
    ID3DXFont* font = nullptr;
    ASSERT_EQ(D3DXCreateFont(&device, gdi, &font), D3D_OK);
    DeleteObject(gdi);
    // The font holds its own reference to the device, so the count is 2 while it lives. The count
    // returns to 1 after the font's last Release.
    EXPECT_EQ(device.references(), 2u);
    EXPECT_EQ(font->AddRef(), 2u);
    EXPECT_EQ(font->Release(), 1u);
    RECT rect{5, 5, 0, 0};
    // After an AddRef and one Release, the font still holds a reference and must keep drawing.
    EXPECT_GT(font->DrawTextA("still drawn", -1, &rect, DT_SINGLELINE, 0xFFFFFFFF), 0);
    EXPECT_EQ(font->Release(), 0u);
    EXPECT_EQ(device.references(), 1u);
    EXPECT_EQ(device.liveTextures, 0);
}

// With no font installed at all nothing can be loaded: the creation fails cleanly. Run in
// a fresh process, since fontconfig reads its configuration once.
TEST(TextFontCreationDeathTest, NoFaceAnywhereFails) {
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // With the threadsafe style, gtest re-runs the test binary for the child, so FONTCONFIG_FILE
    // is set before fontconfig first loads. The config names only an empty directory. _Exit skips
    // destructors, and the exit code is 0 only if creation failed, left the sentinel and made no
    // texture, with 2 when the temporary directory cannot be made.
    EXPECT_EXIT(
        {
            char dir[] = "/tmp/no_fonts_XXXXXX";
            if (mkdtemp(dir) == nullptr) std::_Exit(2);
            const std::string config = std::string(dir) + "/fonts.conf";
            FILE* f = std::fopen(config.c_str(), "w");
            std::fprintf(f,
                         "<?xml version=\"1.0\"?><fontconfig><dir>%s/none</dir>"
                         "<cachedir>%s/cache</cachedir></fontconfig>\n",
                         dir, dir);
            std::fclose(f);
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            RecordingDevice device;
            HFONT gdi = createHudFont(-15);
            auto* sentinel = reinterpret_cast<ID3DXFont*>(uintptr_t(0x1234));
            ID3DXFont* font = sentinel;
            HRESULT hr = D3DXCreateFont(&device, gdi, &font);
            std::system((std::string("rm -rf ") + dir).c_str());
            std::_Exit(FAILED(hr) && font == sentinel && device.createdTextures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
