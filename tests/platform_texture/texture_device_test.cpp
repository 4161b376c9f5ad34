// The loader on the real device: the texture has the whole chain, and what it holds reaches
// the screen with the file's top row at v = 0.
#include "d3dx9_texture.h"

#include <gtest/gtest.h>

#include "device/shader_blob.h"
#include "image_files.h"
#include "support/pixels.h"
#include "support/real_device.h"

namespace {

using test_support::RealDevice;

// Draws the texture over the whole viewport, texel for pixel when it is 800 x 800.
void drawFullScreen(IDirect3DDevice9* device, IDirect3DTexture9* texture) {
    // Builds a GLSL vertex and pixel shader and encodes each as a blob for CreateVertexShader and
    // CreatePixelShader. The vertex shader passes the position and texture coordinate through,
    // with kDirect3DClipToGl appended to the body of main.
    platform::ShaderDescription vs;
    vs.stage = platform::ShaderStage::Vertex;
    vs.glsl = std::string(
                  "#version 330 core\n"
                  "layout(location = 0) in vec3 position;\n"
                  "layout(location = 4) in vec2 texcoord;\n"
                  "out vec2 uv;\n"
                  "void main() { gl_Position = vec4(position, 1.0); uv = texcoord; ") +
              platform::kDirect3DClipToGl + " }\n";
    // Ties each GLSL input to a declaration usage. This matches the D3DFVF_XYZ | D3DFVF_TEX1
    // layout of Vertex that is set below.
    vs.inputs = {{"position", D3DDECLUSAGE_POSITION, 0}, {"texcoord", D3DDECLUSAGE_TEXCOORD, 0}};
    platform::ShaderDescription ps;
    ps.stage = platform::ShaderStage::Pixel;
    ps.glsl =
        "#version 330 core\nuniform sampler2D image;\nin vec2 uv;\nout vec4 color;\n"
        "void main() { color = texture(image, uv); }\n";
    // The sampler "image" reads stage 0, which is where SetTexture(0, texture) puts the loaded
    // texture.
    ps.samplers = {{"image", 0}};
    IDirect3DVertexShader9* v = nullptr;
    IDirect3DPixelShader9* p = nullptr;
    // An ASSERT failing here returns only from drawFullScreen. The calling test goes on, and its
    // picture checks then fail.
    ASSERT_EQ(device->CreateVertexShader(platform::encodeShaderBlob(vs).data(), &v), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(platform::encodeShaderBlob(ps).data(), &p), D3D_OK);
    struct Vertex {
        float x, y, z, u, v;
    };
    // Two triangles cover the whole clip space. The top vertices (y = 1) carry v = 0, so the
    // texture's first row lands on the screen's top row.
    const Vertex quad[6] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0},  {-1, -1, 0, 0, 1},
                            {1, 1, 0, 1, 0},  {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1}};
    // Depth and culling are turned off so that the quad always draws. Point filtering with no mip
    // filter gives each pixel exactly one level-0 texel, so exact colour comparisons hold.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetTexture(0, texture);
    device->SetVertexShader(v);
    device->SetPixelShader(p);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    // Unbinding before the Release calls leaves the device holding none of these objects.
    device->SetTexture(0, nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    v->Release();
    p->Release();
}

TEST(TextureOnDevice, PngReachesTheScreenTopRowFirst) {
    RealDevice real(800);
    ASSERT_NE(real.device(), nullptr);
    // 800 x 800: a coloured top-left quarter, a different bottom row
    std::vector<uint8_t> bgra(800 * 800 * 4, 0);
    for (size_t y = 0; y < 800; ++y) {
        for (size_t x = 0; x < 800; ++x) {
            uint8_t* t = &bgra[(y * 800 + x) * 4];
            bool quarter = x < 400 && y < 400;
            t[0] = quarter ? 0x30 : 0x10, t[1] = quarter ? 0x60 : 0x20,
            t[2] = quarter ? 0x90 : 0x30;
            if (y == 799) t[0] = 0xFF, t[1] = 0, t[2] = 0;
            t[3] = 255;
        }
    }
    std::vector<uint8_t> png = image_files::encodePng(800, 800, bgra);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemory(real.device(), png.data(), UINT(png.size()), &texture),
        D3D_OK);
    // The levels halve, rounding down: 800, 400, 200, 100, 50, 25, 12, 6, 3, 1 makes ten levels,
    // so level 9 is the 1-wide one checked below.
    EXPECT_EQ(texture->GetLevelCount(), 10u);  // 800, 400, ..., 3, 1
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(9, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    // Clearing to 0 first means that any pixel the quad missed reads as black and fails its check.
    real.device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    drawFullScreen(real.device(), texture);
    std::vector<uint32_t> picture = test_support::rgbPicture(real.device());
    // The index is y * 800 + x. (399, 399) is the last pixel inside the quarter and (400, 400) is
    // the first outside it. Row 799 being blue shows that the file's last row ends up at the
    // bottom.
    EXPECT_EQ(picture[0], 0x906030u);
    EXPECT_EQ(picture[399 * 800 + 399], 0x906030u);
    EXPECT_EQ(picture[400 * 800 + 400], 0x302010u);
    EXPECT_EQ(picture[799 * 800 + 10], 0x0000FFu);
    texture->Release();
    // No OpenGL error may be left pending after the load and the draw.
    EXPECT_EQ(platform::drainGlErrors(real.device()), 0u);
}

// A level locked again holds what the last unlock left in it, whole or in part; a level
// never written reads as zeros.
TEST(TextureOnDevice, LockingAgainReadsWhatWasWritten) {
    RealDevice real(64);
    ASSERT_NE(real.device(), nullptr);
    IDirect3DTexture9* texture = nullptr;
    // Four by three texels with two levels, so level 1 is 2 x 1.
    ASSERT_EQ(real.device()->CreateTexture(4, 3, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                           nullptr),
              D3D_OK);
    auto word = [](const D3DLOCKED_RECT& locked, int x, int y) -> uint32_t& {
        return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                           y * locked.Pitch)[x];
    };
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(word(locked, x, y), 0u);
            // Each texel gets its own value. For example, (3, 2) gets 0x01020304 * 12 =
            // 0x0C183C30. The check just above it shows that a fresh level reads as zeros.
            word(locked, x, y) = 0x01020304u * uint32_t(1 + x + 4 * y);
        }
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    // a read-only lock, then a part, then the whole again
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(word(locked, 3, 2), 0x01020304u * 12);
    // Written under a read-only lock, so the full read further down still expects the value of 12
    // at (3, 2).
    word(locked, 3, 2) = 0;  // not written back
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // This rectangle covers texels x 1..2 and y 1..2. pBits then points at texel (1, 1), while
    // word() still steps rows by the level's Pitch.
    const RECT part = {1, 1, 3, 3};
    ASSERT_EQ(texture->LockRect(0, &locked, &part, 0), D3D_OK);
    EXPECT_EQ(word(locked, 0, 0), 0x01020304u * 6);  // texel (1, 1)
    word(locked, 1, 1) = 0xAABBCCDDu;                // texel (2, 2)
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint32_t expected =
                x == 2 && y == 2 ? 0xAABBCCDDu : 0x01020304u * uint32_t(1 + x + 4 * y);
            EXPECT_EQ(word(locked, x, y), expected) << x << ", " << y;
        }
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Level 1 was never locked for writing, so its texels still read as zero.
    EXPECT_EQ(word(locked, 1, 0), 0u);
    ASSERT_EQ(texture->UnlockRect(1), D3D_OK);
    // The test held the only reference, so the count falls to 0.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(platform::drainGlErrors(real.device()), 0u);
}

// The device reports the largest texture it makes; the loader refuses a larger image.
TEST(TextureOnDevice, CapsBoundTheTexturesItMakesAndImagesAreReducedToThem) {
    RealDevice real(64);
    ASSERT_NE(real.device(), nullptr);
    D3DCAPS9 caps{};
    ASSERT_EQ(real.device()->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_LE(caps.MaxTextureWidth, 4096u);
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
    EXPECT_EQ(caps.MaxTextureHeight, caps.MaxTextureWidth);
    IDirect3DTexture9* texture = nullptr;
    // A texture exactly MaxTextureWidth wide is accepted, and one texel wider is refused with
    // D3DERR_INVALIDCALL.
    ASSERT_EQ(real.device()->CreateTexture(caps.MaxTextureWidth, 1, 1, 0, D3DFMT_A8R8G8B8,
                                           D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    texture->Release();
    EXPECT_EQ(real.device()->CreateTexture(caps.MaxTextureWidth + 1, 1, 1, 0, D3DFMT_A8R8G8B8,
                                           D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);

    // an image wider than the device takes is halved to fit, rounding down as mip levels do
    image_files::Expected unused;
    // The image is one texel wider than the device allows and two rows high. The Expected output
    // is not needed here.
    std::vector<uint8_t> wide = image_files::makeBmp({"bgr24", 24, 0, 40, false, {}, false},
                                                     caps.MaxTextureWidth + 1, 2, &unused);
    texture = nullptr;
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemory(real.device(), wide.data(), UINT(wide.size()), &texture),
        D3D_OK);
    D3DSURFACE_DESC level{};
    ASSERT_EQ(texture->GetLevelDesc(0, &level), D3D_OK);
    // For example, with a maximum of 4096, a width of 4097 halved and rounded down gives 2048,
    // which is 4096 / 2. The height is expected to stay 2.
    EXPECT_EQ(level.Width, caps.MaxTextureWidth / 2);
    EXPECT_EQ(level.Height, 2u);
    texture->Release();
    EXPECT_EQ(platform::drainGlErrors(real.device()), 0u);
}

}  // namespace
