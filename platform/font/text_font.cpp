// ID3DXFont over the device: a glyph atlas texture, text laid out into textured quads, and
// a batch drawn between Begin and End with the device states it needs, restored afterwards.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "d3dx9_font.h"
#include "device/shader_blob.h"
#include "font/gdi_font.h"
#include "font/glyph_atlas.h"

namespace platform {
namespace {

// One corner of a glyph quad: position (back-buffer pixels when laid out, clip space once
// the batch is drawn; z 0), colour, atlas coordinates.
struct TextVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
// Matches TextVertex field by field: three floats of position, one packed colour and one pair of
// texture coordinates. The struct and this mask must change together, because DrawPrimitiveUP
// reads the vertices with this layout and the struct's stride.
constexpr DWORD kTextFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The position arrives in clip space already (computed on the CPU from the viewport), so the
// shaders read no constants and leave every constant register of the caller as it was.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec4 color;
layout(location = 4) in vec2 texcoord;
out vec4 vColor;
out vec2 vTexcoord;
void main() {
    gl_Position = vec4(position, 1.0);
    vColor = color;
    vTexcoord = texcoord;
    )";
// Only the alpha of the atlas texel is used, multiplied into the vertex alpha. The atlas texels
// are white, so the glyph's colour comes from the vertex and its shape from the coverage.
constexpr const char* kPixelShader = R"(#version 330 core
uniform sampler2D glyphs;
in vec4 vColor;
in vec2 vTexcoord;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor.rgb, vColor.a * texture(glyphs, vTexcoord).a);
}
)";

// Render states the batch sets, each restored at its end.
constexpr struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
} kTextRenderStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},
};
// Sampler states of stage 0: the atlas is drawn texel for pixel.
constexpr struct {
    D3DSAMPLERSTATETYPE type;
    DWORD value;
} kTextSamplerStates[] = {
    {D3DSAMP_MINFILTER, D3DTEXF_POINT},    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {D3DSAMP_MIPFILTER, D3DTEXF_NONE},     {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
};
// Both counts size SavedState's arrays, so a state added to either table is also saved and
// restored with no other change.
constexpr size_t kRenderStateCount = sizeof kTextRenderStates / sizeof kTextRenderStates[0];
constexpr size_t kSamplerStateCount = sizeof kTextSamplerStates / sizeof kTextSamplerStates[0];

// Releases a held reference and clears the pointer, so a second call on the same member does
// nothing.
template <class T>
void releaseAndClear(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The device state a batch changes, read before and put back after.
struct SavedState {
    DWORD renderStates[kRenderStateCount] = {};
    DWORD samplerStates[kSamplerStateCount] = {};
    DWORD fvf = 0;
    IDirect3DBaseTexture9* texture = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;

    // The D3D9 Get calls for the texture and shaders return referenced interfaces, and restore
    // gives those references back once it has set them again.
    void save(IDirect3DDevice9* device) {
        for (size_t i = 0; i < kRenderStateCount; ++i) {
            device->GetRenderState(kTextRenderStates[i].state, &renderStates[i]);
        }
        for (size_t i = 0; i < kSamplerStateCount; ++i) {
            device->GetSamplerState(0, kTextSamplerStates[i].type, &samplerStates[i]);
        }
        device->GetFVF(&fvf);
        device->GetTexture(0, &texture);
        device->GetVertexShader(&vertexShader);
        device->GetPixelShader(&pixelShader);
    }
    void restore(IDirect3DDevice9* device) {
        for (size_t i = 0; i < kRenderStateCount; ++i) {
            device->SetRenderState(kTextRenderStates[i].state, renderStates[i]);
        }
        for (size_t i = 0; i < kSamplerStateCount; ++i) {
            device->SetSamplerState(0, kTextSamplerStates[i].type, samplerStates[i]);
        }
        device->SetFVF(fvf);
        device->SetTexture(0, texture);
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixelShader);
        // Released only after being set back on the device, so the objects the caller had bound
        // before the batch stay alive.
        releaseAndClear(texture);
        releaseAndClear(vertexShader);
        releaseAndClear(pixelShader);
    }
};

// Reference counted by hand. The count starts at 1 for the creator, and the last Release deletes
// the object through the private destructor.
class TextFont : public ID3DXFont {
public:
    TextFont(IDirect3DDevice9* device, GlyphAtlas atlas)
        : device_(device), atlas_(std::move(atlas)) {
        // Balanced by the Release in the destructor, so the device outlives the font.
        device_->AddRef();
    }

    HRESULT create() {
        // atlas texture: white, coverage in alpha
        HRESULT hr = device_->CreateTexture(UINT(atlas_.width), UINT(atlas_.height), 1, 0,
                                            D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr);
        if (FAILED(hr)) return hr;
        D3DLOCKED_RECT locked;
        hr = texture_->LockRect(0, &locked, nullptr, 0);
        if (FAILED(hr)) return hr;
        // Copied row by row because the locked pitch may be wider than width times 4. Each texel
        // becomes white with the coverage byte as alpha.
        for (int y = 0; y < atlas_.height; ++y) {
            uint8_t* row = static_cast<uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch;
            for (int x = 0; x < atlas_.width; ++x) {
                row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
                row[4 * x + 3] = atlas_.coverage[size_t(y) * atlas_.width + x];
            }
        }
        hr = texture_->UnlockRect(0);
        if (FAILED(hr)) return hr;
        // Assigning an empty vector frees the buffer, which clear would keep. After this, layout
        // and textWidth use only the glyph table and the metrics.
        atlas_.coverage = std::vector<uint8_t>();  // the texture has it now

        // shader pair
        ShaderDescription vs;
        vs.stage = ShaderStage::Vertex;
        // The vertex shader's source is left open so that kDirect3DClipToGl goes inside main,
        // before the closing brace appended here.
        vs.glsl = std::string(kVertexShader) + kDirect3DClipToGl + "\n}\n";
        vs.inputs = {{"position", D3DDECLUSAGE_POSITION, 0},
                     {"color", D3DDECLUSAGE_COLOR, 0},
                     {"texcoord", D3DDECLUSAGE_TEXCOORD, 0}};
        hr = device_->CreateVertexShader(encodeShaderBlob(vs).data(), &vertexShader_);
        if (FAILED(hr)) return hr;
        ShaderDescription ps;
        ps.stage = ShaderStage::Pixel;
        ps.glsl = kPixelShader;
        ps.samplers = {{"glyphs", 0}};
        // On failure here or in any step above, the caller releases the font, and the destructor
        // releases whatever was already created.
        return device_->CreatePixelShader(encodeShaderBlob(ps).data(), &pixelShader_);
    }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // Between Begin and End, DrawTextA only adds quads, and End draws them all with one round of
    // state changes. A nested Begin fails.
    HRESULT Begin() override {
        if (inBatch_) return D3DERR_INVALIDCALL;
        inBatch_ = true;
        vertices_.clear();
        return D3D_OK;
    }

    INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override {
        if (text == nullptr) return 0;
        // A negative count reads up to the terminator; otherwise exactly count bytes are read.
        size_t length = count < 0 ? std::strlen(text) : size_t(count);
        RECT where = rect ? *rect : RECT{0, 0, 0, 0};

        // Measuring only: the width is the sum of the advances and the height is one line. Nothing
        // is laid out.
        if (format & DT_CALCRECT) {
            if (rect == nullptr) return 0;
            rect->right = rect->left + textWidth(text, length);
            rect->bottom = rect->top + atlas_.lineHeight;
            return atlas_.lineHeight;
        }
        // a rectangle with no area (right or bottom of 0 at a positive corner) clips nothing
        bool clip = !(format & DT_NOCLIP) && where.right > where.left && where.bottom > where.top;
        try {
            // An allocation failure while vertices_ grows becomes the 0 that reports nothing
            // drawn.
            layout(text, length, where, clip, color);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        // Outside a Begin/End pair, each call draws its own text at once.
        if (!inBatch_ && FAILED(flush())) return 0;
        return atlas_.lineHeight;
    }

    HRESULT End() override {
        if (!inBatch_) return D3DERR_INVALIDCALL;
        inBatch_ = false;
        return flush();
    }

private:
    ~TextFont() override {
        releaseAndClear(pixelShader_);
        releaseAndClear(vertexShader_);
        releaseAndClear(texture_);
        device_->Release();
    }

    int textWidth(const char* text, size_t length) const {
        int width = 0;
        for (size_t i = 0; i < length; ++i) width += atlas_.glyphs[uint8_t(text[i])].advance;
        return width;
    }

    // One quad per visible glyph, pen moving along the baseline at ascent below the top.
    void layout(const char* text, size_t length, const RECT& rect, bool clip, D3DCOLOR color) {
        const float atlasWidth = float(atlas_.width), atlasHeight = float(atlas_.height);
        int penX = rect.left;
        const int baseline = rect.top + atlas_.ascent;
        for (size_t i = 0; i < length; ++i) {
            const Glyph& g = atlas_.glyphs[uint8_t(text[i])];
            if (!g.present) continue;
            // For example, with the pen at 10, a baseline of 20 (top 8 plus ascent 12), and a
            // glyph with left 1, top 9 and size 6 by 11, the quad runs from (11, 11) to (17, 22).
            int x0 = penX + g.left, y0 = baseline - g.top;
            int x1 = x0 + g.width, y1 = y0 + g.height;
            int u0 = g.x, v0 = g.y;
            // The pen advances before clipping and before the empty test, so a clipped glyph still
            // takes up its width.
            penX += g.advance;
            if (clip) {
                // cut the quad to the rectangle; texels keep their pixels
                int cx0 = std::max<int>(x0, rect.left), cy0 = std::max<int>(y0, rect.top);
                int cx1 = std::min<int>(x1, rect.right), cy1 = std::min<int>(y1, rect.bottom);
                // Shifting the atlas origin by the amount cut keeps texels one to one with pixels.
                // A quad starting at x 5, cut to a left edge of 8, starts 3 texels further into
                // its glyph.
                u0 += cx0 - x0, v0 += cy0 - y0;
                x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
            }
            // No quad is added for glyphs wholly outside the rectangle or with zero width or
            // height.
            if (x1 <= x0 || y1 <= y0) continue;
            float ua = u0 / atlasWidth, va = v0 / atlasHeight;
            float ub = (u0 + x1 - x0) / atlasWidth, vb = (v0 + y1 - y0) / atlasHeight;
            TextVertex a{float(x0), float(y0), 0, color, ua, va};
            TextVertex b{float(x1), float(y0), 0, color, ub, va};
            TextVertex c{float(x0), float(y1), 0, color, ua, vb};
            TextVertex d{float(x1), float(y1), 0, color, ub, vb};
            // Each quad is two triangles, a-b-c and b-d-c, so flush draws size / 3 triangles.
            vertices_.insert(vertices_.end(), {a, b, c, b, d, c});
        }
    }

    // Draws what has been laid out, with the batch's states, then puts the device back.
    HRESULT flush() {
        if (vertices_.empty()) return D3D_OK;
        // pixel positions to clip space of the viewport
        D3DVIEWPORT9 viewport;
        // A zero-sized viewport would divide by zero below, so the batch is dropped instead.
        if (FAILED(device_->GetViewport(&viewport)) || viewport.Width == 0 ||
            viewport.Height == 0) {
            vertices_.clear();
            return D3DERR_INVALIDCALL;
        }
        for (TextVertex& v : vertices_) {
            // For example, in an 800 by 600 viewport, x 400 maps to 0 and y 0 maps to 1, the top
            // of clip space. Pixel y grows downward and clip y grows upward.
            v.x = 2.0f * v.x / float(viewport.Width) - 1.0f;
            v.y = 1.0f - 2.0f * v.y / float(viewport.Height);
        }

        // Saved before anything is set, so restore puts back exactly the caller's states, texture
        // and shaders.
        SavedState saved;
        saved.save(device_);
        for (const auto& s : kTextRenderStates) device_->SetRenderState(s.state, s.value);
        for (const auto& s : kTextSamplerStates) device_->SetSamplerState(0, s.type, s.value);
        device_->SetFVF(kTextFvf);
        device_->SetTexture(0, texture_);
        device_->SetVertexShader(vertexShader_);
        device_->SetPixelShader(pixelShader_);
        HRESULT hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices_.size() / 3),
                                              vertices_.data(), sizeof(TextVertex));
        saved.restore(device_);
        // Cleared whether or not the draw succeeded, so the next batch starts empty.
        vertices_.clear();
        return hr;
    }

    IDirect3DDevice9* device_;
    GlyphAtlas atlas_;
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    std::vector<TextVertex> vertices_;
    bool inBatch_ = false;
    ULONG references_ = 1;
};

}  // namespace
}  // namespace platform

// A missing device or output, or a font describeFont rejects, is an invalid call. A face that
// can't be built is E_FAIL, and running out of memory is E_OUTOFMEMORY.
HRESULT WINAPI D3DXCreateFont(LPDIRECT3DDEVICE9 device, HFONT font, LPD3DXFONT* out) {
    if (device == nullptr || out == nullptr) return D3DERR_INVALIDCALL;
    platform::FontDescription description;
    if (!platform::describeFont(font, &description)) return D3DERR_INVALIDCALL;
    try {
        platform::GlyphAtlas atlas;
        if (!platform::buildGlyphAtlas(description, &atlas)) return E_FAIL;
        auto* textFont = new platform::TextFont(device, std::move(atlas));
        HRESULT hr = textFont->create();
        if (FAILED(hr)) {
            // Release rather than delete, since the destructor is private and the count is 1 here.
            textFont->Release();
            return hr;
        }
        *out = textFont;
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
