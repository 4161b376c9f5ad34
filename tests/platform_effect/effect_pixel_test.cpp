// Effects drawn on the real device: known triangles through compiled effects, the back
// buffer read back, and the pixels checked where the matrix convention puts them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3dx9_effect.h"
#include "device/device_testing.h"
#include "effect/effect.h"
#include "support/com_ref.h"
#include "support/pixels.h"
#include "support/real_device.h"

namespace {

// Width and height of the back buffer. draw() asserts that the read-back size matches it, and
// pixel() indexes rows of this length, so the clip-space origin falls at pixel (32, 32).
constexpr UINT kSize = 64;

using test_support::colorNear;
using test_support::Ref;

// Layout of a D3DFVF_XYZ vertex: three packed floats, 12 bytes, used as the DrawPrimitiveUP
// stride.
struct Position {
    float x, y, z;
};

// Position followed by one 2D texture coordinate, matching D3DFVF_XYZ | D3DFVF_TEX1 with a 20-byte
// stride.
struct TexturedVertex {
    float x, y, z, u, v;
};

// The viewer's 56-byte tangent-frame vertex.
struct FrameVertex {
    // The fields are filled in this order: position, normal, tangent, binormal, uv. The viewer
    // test gives the normal, tangent and binormal different axes so that the output shows which
    // one was read.
    float position[3], normal[3], tangent[3], binormal[3], uv[2];
};
// Passed to SetFVF together with the FrameVertex stride when the viewer's effect is drawn.
constexpr DWORD kFrameFvf = 0x50312;

// A small triangle about the model-space origin, in front of the eye.
constexpr Position kSmallTriangle[3] = {
    {-0.2f, -0.2f, 0.5f}, {0.0f, 0.2f, 0.5f}, {0.2f, -0.2f, 0.5f}};

// Both parameters have initial values: an identity matWVP and green. Drawing with no Set call
// therefore gives a green triangle in place, and CullMode = NONE means the triangle's winding does
// not matter.
constexpr const char* kColourEffect = R"(
float4x4 matWVP = {1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0, 0, 0, 1};
float4 colour = {0, 1, 0, 1};
float4 VS(float3 p : POSITION) : POSITION { return mul(matWVP, float4(p, 1)); }
float4 PS() : COLOR { return colour; }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); CullMode = NONE; } }
)";

// Each test opens a window and a real device, compiles one effect into effect_, draws once or
// more, and checks pixels_ from the last read-back.
class EffectPixels : public ::testing::Test {
protected:
    // If the window or device fails, ASSERT stops the test here and device_ stays null, which
    // TearDown checks before draining errors.
    void SetUp() override {
        ASSERT_TRUE(real_.openWindow({0, 0, 100, false, "effect test"}));
        ASSERT_EQ(real_.createDevice(test_support::presentParameters(kSize)), D3D_OK);
        device_ = real_.device();
    }

    // The effect is released first, then any GL error left over from the test fails it, and only
    // then is the device closed, so the effect is released while its device still exists.
    void TearDown() override {
        effect_.reset();
        if (device_) {
            EXPECT_EQ(platform::drainGlErrors(device_), 0u);
        }
        real_.close();
    }

    // Compiles under the file name "pixels.fx" with no macros. The error text is copied out of the
    // buffer before the buffer is released, so it can be printed when the status is not D3D_OK.
    void createEffect(const std::string& source) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = platform::createEffect(device_, source.data(), source.size(), "pixels.fx",
                                            nullptr, &effect, &errors);
        std::string messages = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
        if (errors) errors->Release();
        ASSERT_EQ(hr, D3D_OK) << messages;
        effect_.reset(effect);
    }

    // Clears to black and draws the vertices once per pass of the current technique.
    template <typename Vertex, size_t N>
    void draw(const Vertex (&vertices)[N], DWORD fvf) {
        // Clears colour to 0 (black) and depth to 1.0, so every check starts from a blank target
        // regardless of the previous draw.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        // Begin reports the technique's pass count; each pass is applied with Pass(i) before the
        // FVF is set and the draw is issued for that pass.
        UINT passes = 0;
        ASSERT_EQ(effect_->Begin(&passes, 0), D3D_OK);
        for (UINT i = 0; i < passes; ++i) {
            ASSERT_EQ(effect_->Pass(i), D3D_OK);
            ASSERT_EQ(device_->SetFVF(fvf), D3D_OK);
            // N / 3 triangles are drawn: a 3-vertex array draws 1 and the 6-vertex quad draws 2.
            ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, N / 3, vertices, sizeof(Vertex)),
                      D3D_OK);
        }
        ASSERT_EQ(effect_->End(), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        UINT width = 0, height = 0;
        // Fills pixels_ from the back buffer; the next assertions make sure pixel() can index a
        // full 64 x 64 image.
        ASSERT_TRUE(platform::readBackBuffer(device_, &pixels_, &width, &height));
        ASSERT_EQ(width, kSize);
        ASSERT_EQ(height, kSize);
    }

    // Row-major lookup with rows of kSize pixels, counted from the top left; the mask drops the
    // top byte so only RGB is compared. For example, pixel(48, 16) reads index 16 * 64 + 48 =
    // 1072.
    uint32_t pixel(UINT x, UINT y) const { return pixels_[y * kSize + x] & 0x00FFFFFF; }

    // Owns the window and the device; closed in TearDown.
    test_support::RealDevice real_;
    // A non-owning pointer taken from real_.
    IDirect3DDevice9* device_ = nullptr;
    // Reset in TearDown before the device is closed.
    Ref<ID3DXEffect> effect_;
    std::vector<uint32_t> pixels_;
};

// With no Set call, the triangle spans clip x and y -0.2..0.2, which is pixels 25.6..38.4. The
// centre pixel is inside it and a corner pixel is outside.
TEST_F(EffectPixels, InitialValuesDrawWithoutASet) {
    createEffect(kColourEffect);
    draw(kSmallTriangle, D3DFVF_XYZ);
    EXPECT_TRUE(colorNear(pixel(32, 32), 0x00FF00));
    EXPECT_TRUE(colorNear(pixel(4, 4), 0x000000));
}

// The caller hands the transpose of a row-vector matrix (translation in the fourth row);
// mul(matWVP, float4(p, 1)) then moves the triangle by that translation, +y being up.
TEST_F(EffectPixels, TheTransposedMatrixPlacesTheTriangle) {
    // The identity plus a translation of (0.5, 0.5) in the fourth row, with the transpose handed
    // to SetMatrix.
    createEffect(kColourEffect);
    D3DXMATRIX move{};
    for (int i = 0; i < 4; ++i) move.m[i][i] = 1;
    move.m[3][0] = 0.5f;  // right
    move.m[3][1] = 0.5f;  // up
    D3DXMATRIX transposed;
    // Copies move.m[c][r] into transposed.m[r][c], so the translation ends up in column 3 (m[0][3]
    // and m[1][3] = 0.5), where mul(M, v) adds it to x and y.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) transposed.m[r][c] = move.m[c][r];
    ASSERT_EQ(effect_->SetMatrix("matWVP", &transposed), D3D_OK);
    // (1, 0.5, 0, 1) is orange, about 0xFF8000.
    D3DXVECTOR4 orange(1.0f, 0.5f, 0.0f, 1.0f);
    ASSERT_EQ(effect_->SetVector("colour", &orange), D3D_OK);
    draw(kSmallTriangle, D3DFVF_XYZ);

    // clip (0.5, 0.5) is pixel (48, 16) counted from the top left
    EXPECT_TRUE(colorNear(pixel(48, 16), 0xFF8000, 3));
    // The old centre and the other three quadrant centres stay black: the moved triangle covers
    // only about clip 0.3..0.7, so the pixel check shows it moved rather than grew.
    EXPECT_TRUE(colorNear(pixel(32, 32), 0x000000));
    EXPECT_TRUE(colorNear(pixel(16, 48), 0x000000));
    EXPECT_TRUE(colorNear(pixel(48, 48), 0x000000));
    EXPECT_TRUE(colorNear(pixel(16, 16), 0x000000));
}

TEST_F(EffectPixels, TheSamplerReadsTheTextureParameter) {
    createEffect(R"(
texture picture;
sampler pictureSampler = sampler_state { Texture = <picture>; MinFilter = POINT; MagFilter = POINT; MipFilter = NONE; AddressU = CLAMP; AddressV = CLAMP; };
struct VS_OUT { float4 position : POSITION; float2 uv : TEXCOORD0; };
VS_OUT VS(float3 p : POSITION, float2 uv : TEXCOORD0) { VS_OUT o; o.position = float4(p, 1); o.uv = uv; return o; }
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(pictureSampler, uv); }
technique T { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); CullMode = NONE; ZEnable = FALSE; } }
)");
    // 2 x 2 texels: red, green on the first row; blue, white on the second
    IDirect3DTexture9* texture = nullptr;
    // One mip level of 2 x 2 A8R8G8B8 in the managed pool, so it can be locked and written from
    // the CPU.
    ASSERT_EQ(
        device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    Ref<IDirect3DTexture9> owned(texture);
    D3DLOCKED_RECT locked{};
    // Rows are written at locked.Pitch because a row of the locked level may be longer than its 8
    // bytes of texel data (two 32-bit texels).
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texels[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
    for (int row = 0; row < 2; ++row)
        std::memcpy(static_cast<char*>(locked.pBits) + row * locked.Pitch, texels[row], 8);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The sampler picks the texture up through Texture = <picture>, so setting the texture
    // parameter is all the pass needs.
    ASSERT_EQ(effect_->SetTexture("picture", texture), D3D_OK);

    // a quad over the whole picture, uv (0, 0) at the top left
    const TexturedVertex quad[6] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0},  {-1, -1, 0.5f, 0, 1},
                                    {1, 1, 0.5f, 1, 0},  {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
    draw(quad, D3DFVF_XYZ | D3DFVF_TEX1);
    EXPECT_TRUE(colorNear(pixel(16, 16), 0xFF0000));
    EXPECT_TRUE(colorNear(pixel(48, 16), 0x00FF00));
    EXPECT_TRUE(colorNear(pixel(16, 48), 0x0000FF));
    EXPECT_TRUE(colorNear(pixel(48, 48), 0xFFFFFF));
    // End gave stage 0 back its texture: none
    IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    ASSERT_EQ(device_->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
}

// Pass Base draws red, then pass Add draws blue with ONE/ONE blending, so magenta (0xFF00FF) at
// the centre shows that both passes drew.
TEST_F(EffectPixels, EveryPassDrawsAndEndRestoresTheBlendState) {
    createEffect(R"(
float4 VS(float3 p : POSITION) : POSITION { return float4(p, 1); }
float4 Red() : COLOR { return float4(1, 0, 0, 1); }
float4 Blue() : COLOR { return float4(0, 0, 1, 1); }
technique T
{
    pass Base { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Red(); CullMode = NONE; ZEnable = FALSE; }
    pass Add { PixelShader = compile ps_2_0 Blue(); AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE; }
}
)");
    draw(kSmallTriangle, D3DFVF_XYZ);
    EXPECT_TRUE(colorNear(pixel(32, 32), 0xFF00FF));
    // Preset to values the checks reject. After End, blending is back to FALSE and culling to CCW,
    // the D3D9 defaults, since draw() began with flags 0.
    DWORD blend = 7, cull = 0;
    ASSERT_EQ(device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend), D3D_OK);
    ASSERT_EQ(device_->GetRenderState(D3DRS_CULLMODE, &cull), D3D_OK);
    EXPECT_EQ(blend, static_cast<DWORD>(FALSE));
    EXPECT_EQ(cull, D3DCULL_CCW);
}

// The viewer's effect file on the viewer's vertex stream: "Normals" colours by the normal.
TEST_F(EffectPixels, TheViewersTechniquesDrawItsVertexStream) {
    ID3DXEffect* effect = nullptr;
    // Loads the viewer's own effect file from disk, with no macros and no include handler.
    ASSERT_EQ(D3DXCreateEffectFromFileA(device_, VIEWER_EFFECT_FILE, nullptr, nullptr, 0, nullptr,
                                        &effect, nullptr),
              D3D_OK);
    effect_.reset(effect);
    ASSERT_EQ(effect_->SetTechnique("Normals"), D3D_OK);
    D3DXMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1;
    ASSERT_EQ(effect_->SetMatrix("matWVP", &identity), D3D_OK);

    // a triangle in both windings, facing +x: colour = normal * 0.5 + 0.5
    FrameVertex triangle[6] = {};
    // The second triangle is the first with its last two corners swapped, so one of the pair faces
    // the camera whichever way the technique culls.
    const Position corners[6] = {{-0.5f, -0.5f, 0.5f}, {0, 0.5f, 0.5f},     {0.5f, -0.5f, 0.5f},
                                 {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0, 0.5f, 0.5f}};
    for (int i = 0; i < 6; ++i) {
        triangle[i].position[0] = corners[i].x;
        triangle[i].position[1] = corners[i].y;
        triangle[i].position[2] = corners[i].z;
        // With a normal of +x, Normals gives (1, 0.5, 0.5), about 0xFF8080. A tangent (+y) read as
        // the normal would give 0x80FF80, and a binormal (+z) would give 0x8080FF.
        triangle[i].normal[0] = 1;
        triangle[i].tangent[1] = 1;  // TEXCOORD0 and 1 must not be taken for the normal
        triangle[i].binormal[2] = 1;
    }
    draw(triangle, kFrameFvf);
    // Pixel (32, 36) is clip (0, -0.125), which lies inside both triangles of the pair.
    EXPECT_TRUE(colorNear(pixel(32, 36), 0xFF8080, 3));
    EXPECT_TRUE(colorNear(pixel(2, 2), 0x000000));

    // the other two techniques link and draw on the device too, lit from in front
    D3DXVECTOR4 light(10, 0, 0, 1), camera(10, 0, 0, 1);
    ASSERT_EQ(effect_->SetVector("lightPosition", &light), D3D_OK);
    ASSERT_EQ(effect_->SetVector("cameraPosition", &camera), D3D_OK);
    for (const char* technique : {"VuzozoDudizi11", "Gouraud"}) {
        ASSERT_EQ(effect_->SetTechnique(technique), D3D_OK);
        draw(triangle, kFrameFvf);
        // The low byte is blue; anything above 0x10 shows that the technique lit the triangle
        // rather than leaving it black.
        EXPECT_GT(pixel(32, 36) & 0xFF, 0x10u) << technique;
        EXPECT_TRUE(colorNear(pixel(2, 2), 0x000000)) << technique;
        EXPECT_EQ(platform::drainGlErrors(device_), 0u) << technique;
    }
}

}  // namespace
