// The Direct3D device drawn for real: known triangles through a small shader pair, the back
// buffer read back, and the pixels checked where Direct3D puts them.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "d3d9.h"
#include "device/device_testing.h"
#include "device/gl_debug.h"
#include "device/shader_blob.h"
#include "support/com_ref.h"
#include "support/pixels.h"
#include "support/real_device.h"
#include "win32.h"

#include "allocation_count.h"

namespace {

using platform::ShaderDescription;
using platform::ShaderInput;
using platform::ShaderStage;

// Width and height in pixels of the back buffer that createDevice makes unless told otherwise, so
// kSize / 2 is the centre pixel 8 and kSize - 2 is pixel 14, inside the last row or column.
// VertexBufferLocksMapTheBufferItself declares a local kSize that hides this one.
constexpr UINT kSize = 16;

// Mesa's EGL unloads its driver at exit, before the leak checker of the sanitizer build runs,
// which then cannot name (nor suppress) what the driver keeps: every loaded library is pinned.
void pinLoadedLibraries() {
    // dl_iterate_phdr visits every loaded object. The unnamed entry, which is the program itself,
    // is skipped. RTLD_NOLOAD loads nothing new; it only takes one more reference on a library
    // that is already loaded, and RTLD_NODELETE keeps it mapped after any later dlclose.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // An empty or null dlpi_name gives dlopen no path to look up, so those entries are
            // passed over.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            // Returning 0 makes dl_iterate_phdr go on to the next object, so every loaded library
            // is visited. A nonzero return would stop the walk after the first one.
            return 0;
        },
        nullptr);
}

// ---- shaders --------------------------------------------------------------------------
// The vertex shader hands one of its inputs to the pixel shader, chosen by register c0.x and
// scaled by c3; c0.y = 1 reads the position as pre-transformed pixels of a c0.z x c0.w buffer.
const char* const kVertexGlsl = R"(#version 330 core
layout(std140) uniform VertexRegisters { vec4 select; vec4 unused[2]; vec4 scale; };
in vec4 inPosition;
in vec3 inNormal;
in vec4 inColor;
in vec4 inTex0;
in vec4 inTex1;
in vec4 inTex2;
out vec4 value;
void main() {
    int s = int(select.x);
    value = s == 0 ? vec4(inNormal, 1.0) : s == 1 ? inColor : s == 2 ? inTex0 : s == 3 ? inTex1 : inTex2;
    value *= scale;
    if (select.y > 0.0)
        gl_Position = vec4(inPosition.x / select.z * 2.0 - 1.0, 1.0 - inPosition.y / select.w * 2.0,
                           inPosition.z, 1.0);
    else
        gl_Position = vec4(inPosition.xyz, 1.0);
)";

// c[2] is pixel register c2. While its w is above zero it tints the interpolated value, as
// ConstantRegistersReachBothStages relies on. At zero the value passes through untouched.
const char* const kColorPixelGlsl = R"(#version 330 core
layout(std140) uniform PixelRegisters { vec4 c[4]; };
in vec4 value;
out vec4 fragColor;
void main() { fragColor = c[2].w > 0.0 ? c[2] * value : value; }
)";

// Samples the texture of sampler stage 3 at uv c0.xy, mip level c0.z.
const char* const kTexturePixelGlsl = R"(#version 330 core
layout(std140) uniform PixelRegisters { vec4 c[1]; };
uniform sampler2D picture;
in vec4 value;
out vec4 fragColor;
void main() { fragColor = textureLod(picture, c[0].xy, c[0].z); }
)";

// Builds the vertex shader blob that every test uses. constantRegisters 4 matches the std140
// block: select, unused[2] and scale are four vec4s, so select is c0 and scale is c3. Each input
// is tied to a Direct3D usage and usage index, so an FVF element reaches the GLSL input of the
// same semantic.
std::vector<DWORD> vertexBlob() {
    ShaderDescription shader;
    shader.stage = ShaderStage::Vertex;
    // kVertexGlsl stops inside main without its closing brace. platform::kDirect3DClipToGl is
    // appended there, followed by the brace, so that text runs at the end of main after
    // gl_Position is set.
    shader.glsl = std::string(kVertexGlsl) + platform::kDirect3DClipToGl + "\n}\n";
    shader.constantBlock = "VertexRegisters";
    shader.constantRegisters = 4;
    shader.inputs = {
        {"inPosition", D3DDECLUSAGE_POSITION, 0}, {"inNormal", D3DDECLUSAGE_NORMAL, 0},
        {"inColor", D3DDECLUSAGE_COLOR, 0},       {"inTex0", D3DDECLUSAGE_TEXCOORD, 0},
        {"inTex1", D3DDECLUSAGE_TEXCOORD, 1},     {"inTex2", D3DDECLUSAGE_TEXCOORD, 2}};
    // The blob is returned by value and is only read by CreateVertexShader through data(), so the
    // vector has to stay alive until that call returns.
    return platform::encodeShaderBlob(shader);
}

// registers must cover the largest register the GLSL reads: 4 for kColorPixelGlsl (c[0] to c[3])
// and 1 for kTexturePixelGlsl. The sampler picture is tied to stage 3, which is why the texture
// test binds its texture with SetTexture(3, ...).
std::vector<DWORD> pixelBlob(const char* glsl, uint32_t registers) {
    ShaderDescription shader;
    shader.stage = ShaderStage::Pixel;
    shader.glsl = glsl;
    shader.constantBlock = "PixelRegisters";
    shader.constantRegisters = registers;
    shader.samplers = {{"picture", 3}};
    return platform::encodeShaderBlob(shader);
}

// ---- helpers ----------------------------------------------------------------------------

using test_support::colorNear;
using test_support::Ref;

// 16 bytes per vertex: three floats of position followed by one packed colour. This is the order
// and size that kColorFvf describes, and sizeof(ColorVertex) is the stride passed with it.
struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// c0.x = 1 makes the vertex shader pass on inColor. c0.y = 0 makes it treat positions as clip
// coordinates rather than pixels.
constexpr float kSelectColor[4] = {1, 0, 0, 0};
// Written to c3 so that value *= scale leaves the colour unchanged.
constexpr float kUnitScale[4] = {1, 1, 1, 1};

class DeviceTest : public ::testing::Test {
protected:
    // Every test gets a window and the Direct3D object from RealDevice. A test that needs a device
    // then calls createDevice itself, so device_ may still be null in TearDown.
    void SetUp() override {
        ASSERT_TRUE(real_.openWindow({0, 0, 200, false, "device test"}));
        window_ = real_.window();
        d3d_ = real_.d3d();
    }

    // The order matters. Libraries are pinned before anything is released. The fixture's shader
    // references go before the device. GL errors are drained while the device still exists. After
    // the device and the Direct3D object are gone, liveGlObjectCount must be zero, meaning every
    // GL object was deleted. The window is closed last.
    void TearDown() override {
        pinLoadedLibraries();
        vertexShader_.reset();
        pixelShader_.reset();
        // BoundObjectsHoldReferencesAsComDoes detaches device_ itself, and tests that never call
        // createDevice leave it null, so the error drain only runs when a device is still held.
        if (device_ != nullptr) {
            EXPECT_EQ(platform::drainGlErrors(device_.get()), 0u);
        }
        device_.reset();
        real_.release();
        EXPECT_EQ(platform::liveGlObjectCount(), 0);
        real_.close();
    }

    // A small device whose back buffer keeps alpha, with the test shaders set.
    void createDevice(D3DFORMAT format = D3DFMT_A8R8G8B8, HWND window = nullptr,
                      UINT size = kSize) {
        // test_support::presentParameters gives a back buffer of size x size in the chosen format.
        // The default A8R8G8B8 keeps alpha, which lets ClearFillsTheViewportOrItsRectangles read
        // 0x80 back.
        D3DPRESENT_PARAMETERS pp = test_support::presentParameters(size, format);
        IDirect3DDevice9* device = nullptr;
        // A null window means the fixture's own window;
        // PresentShowsTheBackBufferUprightInTheWindow passes its shown window instead.
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window != nullptr ? window : window_,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        device_.reset(device);
        // Shaders are created only after device_ holds the new device, because useShaders creates
        // them through device_.
        useShaders(kColorPixelGlsl);
        ASSERT_EQ(device_->SetVertexShaderConstantF(0, kSelectColor, 1), D3D_OK);
        ASSERT_EQ(device_->SetVertexShaderConstantF(3, kUnitScale, 1), D3D_OK);
        // The colour and the depth are cleared to 0 and 1. Pixels no draw touches therefore read
        // 0x00000000, which the orientation, culling and strip tests compare against.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                  D3D_OK);
    }

    // Replaces both shaders on the device. The register count is chosen by comparing the pointer,
    // not the text, so only the kColorPixelGlsl constant itself gets 4 registers. Resetting the
    // Refs releases the fixture's hold on any previous shaders after the device has been given the
    // new ones.
    void useShaders(const char* pixelGlsl) {
        std::vector<DWORD> vs = vertexBlob();
        std::vector<DWORD> ps = pixelBlob(pixelGlsl, pixelGlsl == kColorPixelGlsl ? 4 : 1);
        IDirect3DVertexShader9* vertex = nullptr;
        IDirect3DPixelShader9* pixel = nullptr;
        ASSERT_EQ(device_->CreateVertexShader(vs.data(), &vertex), D3D_OK);
        ASSERT_EQ(device_->CreatePixelShader(ps.data(), &pixel), D3D_OK);
        vertexShader_.reset(vertex);
        pixelShader_.reset(pixel);
        ASSERT_EQ(device_->SetVertexShader(vertex), D3D_OK);
        ASSERT_EQ(device_->SetPixelShader(pixel), D3D_OK);
    }

    // The FVF is set again on every draw because other tests leave different FVFs or
    // pre-transformed layouts behind.
    HRESULT drawTriangle(const ColorVertex (&corners)[3]) {
        device_->SetFVF(kColorFvf);
        return device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, corners, sizeof(ColorVertex));
    }

    // A triangle over the whole clip square at depth z.
    HRESULT drawFullScreen(D3DCOLOR color, float z = 0.5f) {
        // (-1,-1), (-1,3) and (3,-1) form a triangle whose long edge runs through (1,1), so the
        // whole clip square lies inside it. On the screen the corners run clockwise, so the
        // triangle also survives the default D3DCULL_CCW.
        const ColorVertex corners[3] = {{-1, -1, z, color}, {-1, 3, z, color}, {3, -1, z, color}};
        return drawTriangle(corners);
    }

    // The whole back buffer is read on every call, top row first, so rows[y * width + x] is the
    // pixel x pixels from the left and y from the top. When the read fails, width and height stay
    // 0 and the sentinel 0xDEADBEEF comes back instead of an out-of-range index.
    uint32_t pixel(UINT x, UINT y) {
        std::vector<uint32_t> rows;
        UINT width = 0, height = 0;
        EXPECT_TRUE(platform::readBackBuffer(device_.get(), &rows, &width, &height));
        if (x >= width || y >= height) return 0xDEADBEEF;
        return rows[y * width + x];
    }

    // real_ is torn down in two steps, release and then close, so that the GL object count can be
    // checked between them.
    test_support::RealDevice real_;  // the window and the Direct3D object
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    // The Ref fields release their objects when reset. TearDown resets them explicitly so the
    // releases happen in a known order.
    Ref<IDirect3DDevice9> device_;
    Ref<IDirect3DVertexShader9> vertexShader_;
    Ref<IDirect3DPixelShader9> pixelShader_;
};

// ---- the Direct3D object ---------------------------------------------------------------

TEST_F(DeviceTest, Direct3DObjectReportsWhatTheViewerChecks) {
    EXPECT_EQ(Direct3DCreate9(32), nullptr);
    EXPECT_EQ(d3d_->GetAdapterCount(), 1u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    // The display mode's format is then passed as the adapter format to each CheckDeviceFormat
    // call below.
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GT(mode.Width, 0u);
    // D16 is accepted as a depth-stencil format. R5G6B5 is refused for depth, and L8 is refused as
    // a texture format, just as CreateTexture with D3DFMT_L8 is refused in RefusesWhatItCannotDo.
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                      D3DRTYPE_SURFACE, D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                      D3DRTYPE_SURFACE, D3DFMT_R5G6B5),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(
        d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, D3DFMT_L8),
        D3DERR_NOTAVAILABLE);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_NE(caps.VertexProcessingCaps, 0u);
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    // The high word of a shader version token tells the stage: 0xFFFE marks a vertex shader and
    // 0xFFFF a pixel shader. Both must appear along with the minimum 2.0 versions checked above.
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF0000u, 0xFFFE0000u);
    EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF0000u, 0xFFFF0000u);
}

// The viewer's own start-up: a shown 800 x 800 window, its present parameters, its states.
TEST_F(DeviceTest, ViewerStartUpClearsAndPresents) {
    HWND shown = test_support::createTestWindow({0, 0, 800, true, "REZadE3Z9"});
    ASSERT_NE(shown, nullptr);
    // Called without arguments, presentParameters gives this test its own parameters rather than
    // the small kSize buffer, and the viewport read below is expected to come out at 800 x 800.
    D3DPRESENT_PARAMETERS pp = test_support::presentParameters();
    pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, shown, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                 &device),
              D3D_OK);
    device_.reset(device);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    D3DVIEWPORT9 viewport{};
    ASSERT_EQ(device_->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 800u);
    EXPECT_EQ(viewport.Height, 800u);
    // Two frames, so the second Clear, BeginScene, EndScene and Present run on a device that has
    // presented before.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(
            device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00707070, 1.0f, 0),
            D3D_OK);
        EXPECT_EQ(device_->BeginScene(), D3D_OK);
        EXPECT_EQ(device_->EndScene(), D3D_OK);
        EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // an X8R8G8B8 back buffer reads alpha as opaque
    EXPECT_EQ(pixel(0, 0), 0xFF707070u);
    EXPECT_EQ(pixel(799, 799), 0xFF707070u);
    device_.reset();
    DestroyWindow(shown);
}

// What the window shows, looked at through the X server: Present flips the back buffer, whose
// first row is the top row, into GL's bottom-up window and scales it to the client area.
TEST_F(DeviceTest, PresentShowsTheBackBufferUprightInTheWindow) {
    // The test runs only with an X display, and only when SDL_VIDEODRIVER is unset or x11. Any
    // other video driver would leave nothing for the screen capture below to read.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (std::getenv("DISPLAY") == nullptr || (driver != nullptr && std::string(driver) != "x11"))
        GTEST_SKIP() << "needs an X server to look at";
    // a corner of the screen that the other tests' windows leave alone
    constexpr int kLeft = 1040, kTop = 780, kClient = 200;
    HWND shown = test_support::createTestWindow({kLeft, kTop, kClient, true, "present"});
    ASSERT_NE(shown, nullptr);
    // A 64 x 64 back buffer in a 200 x 200 client area, so Present has to scale it by 200 / 64 =
    // 3.125.
    createDevice(D3DFMT_X8R8G8B8, shown, 64);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const ColorVertex upperLeft[3] = {
        {-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, 0, 0.5f, 0xFFFF0000}};
    // Several frames, with the window's messages dispatched after each Present, give the window
    // time to be mapped and painted before the screen is captured.
    for (int frame = 0; frame < 5; ++frame) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        ASSERT_EQ(drawTriangle(upperLeft), D3D_OK);
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

    // the screen's pixels of the client area, through ImageMagick, as a binary PPM
    char command[160];
    // The capture crops exactly the client area from the root window, so screen pixel (0,0) is the
    // client's top-left corner. Any output that does not fit in command is cut off by snprintf.
    std::snprintf(command, sizeof command,
                  "import -window root -crop %dx%d+%d+%d +repage -depth 8 ppm:present_test.ppm",
                  kClient, kClient, kLeft, kTop);
    ASSERT_EQ(std::system(command), 0);
    std::FILE* file = std::fopen("present_test.ppm", "rb");
    ASSERT_NE(file, nullptr);
    int width = 0, height = 0, maxValue = 0;
    // A binary PPM header is P6, width, height and maximum value. Exactly one whitespace byte then
    // separates it from the pixel bytes, and fgetc consumes that byte so fread starts on the first
    // pixel.
    ASSERT_EQ(std::fscanf(file, "P6 %d %d %d", &width, &height, &maxValue), 3);
    std::fgetc(file);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), file), rgb.size());
    std::fclose(file);
    std::remove("present_test.ppm");
    ASSERT_EQ(width, kClient);
    ASSERT_EQ(maxValue, 255);
    // Packs the three 8-bit PPM samples into 0xAARRGGBB with alpha forced to 0xFF, the same layout
    // the expected colours use.
    auto screen = [&](int x, int y) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return 0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    };
    EXPECT_TRUE(colorNear(screen(10, 10), 0xFFFF0000));   // the triangle: top left
    EXPECT_TRUE(colorNear(screen(190, 10), 0xFF0000FF));  // top right
    EXPECT_TRUE(colorNear(screen(10, 190), 0xFF0000FF));  // bottom left
    // In the 64-pixel buffer the red triangle covers x + y < 32. Scaled by 3.125 on the screen
    // that becomes x + y < 100: (40,40) sums to 80 and is red, while (70,70) sums to 140 and is
    // blue.
    EXPECT_TRUE(colorNear(screen(70, 70), 0xFF0000FF));   // past the diagonal, scaled 64 -> 200
    EXPECT_TRUE(colorNear(screen(40, 40), 0xFFFF0000));
    device_.reset();
    DestroyWindow(shown);
}

// ---- clearing -----------------------------------------------------------------------------

TEST_F(DeviceTest, ClearFillsTheViewportOrItsRectangles) {
    createDevice();
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80102030, 1.0f, 0), D3D_OK);
    // Alpha 0x80 comes back unchanged because the default A8R8G8B8 back buffer keeps alpha.
    EXPECT_EQ(pixel(0, 0), 0x80102030u);
    EXPECT_EQ(pixel(kSize - 1, kSize - 1), 0x80102030u);

    // rectangles (x1, y1, x2, y2) from the top-left corner
    const LONG rects[8] = {0, 0, 4, 2, 10, 12, 40, 40};
    // The right and bottom edges are exclusive. Rectangle (0,0,4,2) colours x 0 to 3 and y 0 to 1,
    // so (4,1) and (3,2) keep the earlier colour. Rectangle (10,12,40,40) reaches past the 16 x 16
    // buffer and is clipped, which still colours (15,15).
    EXPECT_EQ(device_->Clear(2, rects, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(pixel(3, 1), 0xFFFF0000u);
    EXPECT_EQ(pixel(4, 1), 0x80102030u);
    EXPECT_EQ(pixel(3, 2), 0x80102030u);
    EXPECT_EQ(pixel(15, 15), 0xFFFF0000u);

    // only the viewport, whatever the scissor state
    D3DVIEWPORT9 viewport{8, 0, 8, 4, 0.0f, 1.0f};
    // X = 8, Y = 0, width 8 and height 4 cover x 8 to 15 and y 0 to 3. The four probes below sit
    // on both sides of each of those edges.
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_EQ(pixel(8, 0), 0xFF00FF00u);
    EXPECT_EQ(pixel(15, 3), 0xFF00FF00u);
    EXPECT_EQ(pixel(7, 0), 0x80102030u);
    EXPECT_EQ(pixel(8, 4), 0x80102030u);

    // A nonzero rectangle count with a null array is refused, and so is a stencil clear. Both
    // calls leave the buffer alone.
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

// ---- orientation, depth and culling ----------------------------------------------------

TEST_F(DeviceTest, ClipSpaceUpperLeftIsThePicturesUpperLeft) {
    createDevice();
    const ColorVertex upperLeft[3] = {
        {-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, 0, 0.5f, 0xFFFF0000}};
    const ColorVertex lowerRight[3] = {
        {1, -1, 0.5f, 0xFF0000FF}, {0, -1, 0.5f, 0xFF0000FF}, {1, 0, 0.5f, 0xFF0000FF}};
    // Culling is turned off so the winding of the two corner triangles does not matter.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(drawTriangle(upperLeft), D3D_OK);
    ASSERT_EQ(drawTriangle(lowerRight), D3D_OK);
    // Clip (-1,1) lands in the first row and column of the read-back, so clip y = +1 is the top
    // row. The clear from createDevice leaves the two untouched corners at 0.
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);                  // first row and column: top left
    EXPECT_EQ(pixel(kSize - 2, 1), 0x00000000u);          // top right stays clear
    EXPECT_EQ(pixel(1, kSize - 2), 0x00000000u);          // bottom left stays clear
    EXPECT_EQ(pixel(kSize - 2, kSize - 2), 0xFF0000FFu);  // bottom right
}

// Culling stays at its default here; drawFullScreen's corners wind clockwise on the screen, so
// they still draw. Each step is checked at the centre pixel against the depth left by the steps
// before it.
TEST_F(DeviceTest, DepthRunsFromZeroToOneWithLessEqual) {
    createDevice();
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    struct Step {
        float z;
        D3DCOLOR color;
        uint32_t expected;
    };
    const Step steps[] = {
        {0.5f, 0xFFFF0000, 0xFFFF0000},   // first: drawn
        {0.7f, 0xFF00FF00, 0xFFFF0000},   // farther: hidden
        {0.3f, 0xFF0000FF, 0xFF0000FF},   // nearer: wins
        {0.3f, 0xFFFFFF00, 0xFFFFFF00},   // equal: passes
        {0.0f, 0xFF00FFFF, 0xFF00FFFF},   // the near plane is z = 0, still inside
        {-0.1f, 0xFFFFFFFF, 0xFF00FFFF},  // in front of the near plane: clipped
    };
    // Tracing the steps: 0.5 is drawn; 0.7 > 0.5 fails; 0.3 passes; an equal 0.3 passes under
    // LESSEQUAL; 0.0 is still inside. Then -0.1 is clipped, so the cyan from z = 0 remains.
    for (const Step& step : steps) {
        ASSERT_EQ(drawFullScreen(step.color, step.z), D3D_OK);
        EXPECT_EQ(pixel(kSize / 2, kSize / 2), step.expected) << "z = " << step.z;
    }
    // far plane: z = 1 passes against a depth cleared to 1
    device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(drawFullScreen(0xFF808080, 1.0f), D3D_OK);
    EXPECT_EQ(pixel(kSize / 2, kSize / 2), 0xFF808080u);
}

TEST_F(DeviceTest, CullModesFollowScreenWinding) {
    createDevice();
    // on the screen: top left, top right, bottom left is clockwise
    const ColorVertex clockwise[3] = {
        {-1, 1, 0.5f, 0xFFFFFFFF}, {3, 1, 0.5f, 0xFFFFFFFF}, {-1, -3, 0.5f, 0xFFFFFFFF}};
    // Swapping the last two corners reverses the winding while covering the same pixels, so only
    // the cull mode decides whether each triangle shows.
    const ColorVertex counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        DWORD cullMode;
        bool clockwiseDrawn;
        bool counterClockwiseDrawn;
    };
    const Case cases[] = {
        {D3DCULL_CCW, true, false},  // Direct3D's default
        {D3DCULL_CW, false, true},
        {D3DCULL_NONE, true, true},
    };
    DWORD initial = 0;
    ASSERT_EQ(device_->GetRenderState(D3DRS_CULLMODE, &initial), D3D_OK);
    EXPECT_EQ(initial, D3DCULL_CCW);
    // The target is cleared to 0 before each triangle and the vertices are white, so any nonzero
    // centre pixel means that triangle was drawn.
    for (const Case& c : cases) {
        device_->SetRenderState(D3DRS_CULLMODE, c.cullMode);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(drawTriangle(clockwise), D3D_OK);
        EXPECT_EQ(pixel(kSize / 2, kSize / 2) != 0, c.clockwiseDrawn) << "cull " << c.cullMode;
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(drawTriangle(counterClockwise), D3D_OK);
        EXPECT_EQ(pixel(kSize / 2, kSize / 2) != 0, c.counterClockwiseDrawn)
            << "cull " << c.cullMode;
    }
}

// ---- vertex layouts ---------------------------------------------------------------------

// Every layout of the model's vertex stream: each element written at its offset reaches the
// shader input of its semantic; an element a layout lacks reads (0, 0, 0, 1).
TEST_F(DeviceTest, VertexLayoutsDeliverEachElementBySemantic) {
    struct Layout {
        DWORD fvf;
        UINT stride;
        int normalAt, diffuseAt, tex0At, tex0Size, tex1At, tex2At;
    };
    // Each stride is the sum of the element sizes: 12 for position, 12 for the normal, 4 for
    // diffuse, 4 per component of tex0, 12 for tex1 and 8 for tex2. For example 12 + 12 + 4 + 8 =
    // 36. A -1 offset means the layout lacks that element, and tex0Size is 2 or 3 components.
    const Layout layouts[] = {
        {0x002, 12, -1, -1, -1, 0, -1, -1},   {0x012, 24, 12, -1, -1, 0, -1, -1},
        {0x042, 16, -1, 12, -1, 0, -1, -1},   {0x052, 28, 12, 24, -1, 0, -1, -1},
        {0x102, 20, -1, -1, 12, 2, -1, -1},   {0x112, 32, 12, -1, 24, 2, -1, -1},
        {0x142, 24, -1, 12, 16, 2, -1, -1},   {0x152, 36, 12, 24, 28, 2, -1, -1},
        {0x50312, 56, 12, -1, 24, 3, 36, 48},  // the tangent frame
    };
    const float normal[3] = {0.2f, 0.4f, 0.6f};
    const D3DCOLOR diffuse = 0x80FF4020;  // bytes 20 40 FF 80: r 1.0, g 0.25, b 0.125, a 0.5
    const float tex0[3] = {0.1f, 0.3f, 0.5f};
    const float tex1[3] = {0.7f, 0.9f, 0.2f};
    const float tex2[2] = {0.6f, 0.8f};
    // Converts floats in the range 0 to 1 to 0xAARRGGBB with rounding. The normal (0.2, 0.4, 0.6)
    // with alpha 1 becomes 0xFF336699, for example.
    auto color = [](float r, float g, float b, float a) {
        auto byte = [](float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); };
        return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
    };
    // A missing input reads (0, 0, 0, 1), which shows as opaque black.
    const uint32_t absent = 0xFF000000;

    createDevice();
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(::testing::Message() << "FVF 0x" << std::hex << layout.fvf);
        // three vertices of a triangle over the whole picture
        const float corners[3][3] = {{-1, -1, 0.5f}, {-1, 3, 0.5f}, {3, -1, 0.5f}};
        // The stream starts zeroed, so bytes that no element of the layout covers stay 0.
        std::vector<uint8_t> stream(3 * layout.stride, 0);
        for (int v = 0; v < 3; ++v) {
            uint8_t* vertex = stream.data() + v * layout.stride;
            std::memcpy(vertex, corners[v], 12);
            if (layout.normalAt >= 0) std::memcpy(vertex + layout.normalAt, normal, 12);
            if (layout.diffuseAt >= 0) std::memcpy(vertex + layout.diffuseAt, &diffuse, 4);
            // tex0 is copied with as many floats as the layout declares: 8 bytes for two
            // components or 12 for three.
            if (layout.tex0At >= 0) std::memcpy(vertex + layout.tex0At, tex0, 4 * layout.tex0Size);
            if (layout.tex1At >= 0) std::memcpy(vertex + layout.tex1At, tex1, 12);
            if (layout.tex2At >= 0) std::memcpy(vertex + layout.tex2At, tex2, 8);
        }
        IDirect3DVertexBuffer9* created = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(static_cast<UINT>(stream.size()),
                                              D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP, layout.fvf,
                                              D3DPOOL_MANAGED, &created, nullptr),
                  D3D_OK);
        Ref<IDirect3DVertexBuffer9> buffer(created);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, stream.data(), stream.size());
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        ASSERT_EQ(device_->SetStreamSource(0, buffer.get(), 0, layout.stride), D3D_OK);
        ASSERT_EQ(device_->SetFVF(layout.fvf), D3D_OK);

        // The entries follow the order of the vertex shader's select chain: 0 normal, 1 colour, 2
        // tex0, 3 tex1, 4 tex2. Only two components of tex2, and of a two-component tex0, reach
        // the shader, so blue reads 0 and alpha reads 1.
        const uint32_t expected[5] = {
            layout.normalAt >= 0 ? color(normal[0], normal[1], normal[2], 1) : absent,
            layout.diffuseAt >= 0 ? diffuse : absent,
            layout.tex0At < 0      ? absent
            : layout.tex0Size == 3 ? color(tex0[0], tex0[1], tex0[2], 1)
                                   : color(tex0[0], tex0[1], 0, 1),
            layout.tex1At >= 0 ? color(tex1[0], tex1[1], tex1[2], 1) : absent,
            layout.tex2At >= 0 ? color(tex2[0], tex2[1], 0, 1) : absent,
        };
        for (int input = 0; input < 5; ++input) {
            const float select[4] = {static_cast<float>(input), 0, 0, 0};
            device_->SetVertexShaderConstantF(0, select, 1);
            // The target is cleared to a colour none of the expected values use, so a draw that
            // does not happen cannot pass by accident.
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x12345678, 1.0f, 0);
            ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
            EXPECT_TRUE(colorNear(pixel(kSize / 2, kSize / 2), expected[input]))
                << "input " << input;
        }
        // The stream is unbound before buffer goes out of scope at the end of the iteration, so
        // the device no longer holds the buffer when its Ref releases it.
        device_->SetStreamSource(0, nullptr, 0, 0);
    }
}

TEST_F(DeviceTest, PreTransformedVerticesArePixelsFromTheTopLeft) {
    createDevice();
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    // the top half of the picture, in pixels
    const float size = static_cast<float>(kSize);
    const Vertex corners[3] = {{0, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                               {2 * size, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                               {0, size / 2, 0.5f, 1, 0xFF00FF00, 0, 0}};
    // c0 = (1, 1, 16, 16): pass the colour on, treat positions as pixels, and use a 16 x 16
    // buffer. A pixel y of 8 becomes clip y 1 - 8 / 16 * 2 = 0, so the triangle spans the top
    // half. The corner at x = 32 keeps its slanted edge out of that half.
    const float select[4] = {1, 1, size, size};
    device_->SetVertexShaderConstantF(0, select, 1);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, corners, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(pixel(1, 1), 0xFF00FF00u);
    // Pixel row 14 lies below the drawn half and keeps createDevice's clear of 0.
    EXPECT_EQ(pixel(1, kSize - 2), 0u);
}

TEST_F(DeviceTest, StripsAndFansDrawTheirPrimitives) {
    createDevice();
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetFVF(kColorFvf);
    const D3DCOLOR red = 0xFFFF0000;
    // a strip of two triangles covering the whole square, a fan of two covering it too
    const ColorVertex strip[4] = {
        {-1, 1, 0.5f, red}, {1, 1, 0.5f, red}, {-1, -1, 0.5f, red}, {1, -1, 0.5f, red}};
    const ColorVertex fan[4] = {
        {-1, 1, 0.5f, red}, {1, 1, 0.5f, red}, {1, -1, 0.5f, red}, {-1, -1, 0.5f, red}};
    // The strip's two triangles are (TL, TR, BL) and (TR, BL, BR). The fan's are (TL, TR, BR) and
    // (TL, BR, BL). Either pair covers the square, so the opposite corners (1,1) and (14,14) must
    // both be red.
    for (D3DPRIMITIVETYPE type : {D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN}) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(type, 2, type == D3DPT_TRIANGLESTRIP ? strip : fan,
                                           sizeof(ColorVertex)),
                  D3D_OK);
        EXPECT_EQ(pixel(1, 1), red) << "type " << type;
        EXPECT_EQ(pixel(kSize - 2, kSize - 2), red) << "type " << type;
    }
}

// ---- constants, blending, masks ----------------------------------------------------------

TEST_F(DeviceTest, ConstantRegistersReachBothStages) {
    createDevice();
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const float vertexScale[4] = {1.0f, 0.5f, 1.0f, 1.0f};  // vertex register c3
    const float pixelTint[4] = {0.2f, 0.4f, 0.6f, 1.0f};    // pixel register c2
    ASSERT_EQ(device_->SetVertexShaderConstantF(3, vertexScale, 1), D3D_OK);
    ASSERT_EQ(device_->SetPixelShaderConstantF(2, pixelTint, 1), D3D_OK);
    // Traced: the white vertex colour times scale c3 gives (1, 0.5, 1, 1). Times tint c2 that
    // gives (0.2, 0.2, 0.6, 1), which is 0xFF333399.
    ASSERT_EQ(drawFullScreen(0xFFFFFFFF), D3D_OK);
    EXPECT_TRUE(colorNear(pixel(kSize / 2, kSize / 2), 0xFF333399));
    // a later change is uploaded for the next draw
    const float white[4] = {1, 1, 1, 1};
    ASSERT_EQ(device_->SetPixelShaderConstantF(2, white, 1), D3D_OK);
    ASSERT_EQ(drawFullScreen(0xFFFFFFFF), D3D_OK);
    // With a white tint only the vertex scale remains: (1, 0.5, 1, 1), and 0.5 * 255 = 127.5
    // rounds to 0x80, giving 0xFFFF80FF. The same state objects are reused, so the new register
    // value has to be sent again before this draw.
    EXPECT_TRUE(colorNear(pixel(kSize / 2, kSize / 2), 0xFFFF80FF));

    // Vertex registers go up to 255: a write starting at 255 is accepted and one starting at 256
    // is refused. A pixel write starting at 255 with a count of 2 ends past 255 and is refused.
    EXPECT_EQ(device_->SetPixelShaderConstantF(255, white, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetVertexShaderConstantF(256, white, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetVertexShaderConstantF(255, white, 1), D3D_OK);
}

TEST_F(DeviceTest, BlendingAndColourWritesFollowTheRenderStates) {
    createDevice();
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ASSERT_EQ(drawFullScreen(0x80FF0000), D3D_OK);  // half-transparent red over blue
    // With source alpha 0x80 (about 0.5), red is 0.5 * 255 ≈ 0x80 and blue is 0.5 * 255 ≈ 0x7F.
    // Alpha blends the same way: 0.5 * 0.5 + 1 * 0.5 ≈ 0.75, about 0xC0. colorNear allows for the
    // rounding.
    EXPECT_TRUE(colorNear(pixel(4, 4), 0xC080007F));

    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Bit 0x2 leaves only the green channel writable. Red, blue and alpha keep the values of the
    // preceding clear, which the mask does not affect.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x2);              // green only
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);  // a clear ignores the mask
    ASSERT_EQ(drawFullScreen(0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(pixel(4, 4), 0xFF00FF00u);
}

// ---- textures -------------------------------------------------------------------------------

TEST_F(DeviceTest, TextureRowZeroIsVZeroAndEachLevelUploads) {
    createDevice();
    // This replaces the colour pixel shader with the texture shader, which reads its uv and mip
    // level from pixel register c0.
    useShaders(kTexturePixelGlsl);
    IDirect3DTexture9* created = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(4, 4, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &created, nullptr),
        D3D_OK);
    Ref<IDirect3DTexture9> texture(created);
    // Zero levels asks for the full chain, so a 4 x 4 texture gets levels of 4, 2 and 1 pixels,
    // and index 3 is refused.
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(texture->GetLevelDesc(3, &desc), D3DERR_INVALIDCALL);

    // level 0: the first row red, the rest blue, alpha bytes 0 (X8R8G8B8 ignores them)
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        // Rows are stepped by locked.Pitch rather than by 4 * width, because the pitch is what the
        // lock reports for its row stride.
        uint32_t* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 4; ++x) row[x] = y == 0 ? 0x00FF0000 : 0x000000FF;
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // level 1: green
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    // Level 1 is 2 pixels of 4 bytes, so its rows are packed 8 bytes apart.
    EXPECT_EQ(locked.Pitch, 8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                0x0000FF00;
    ASSERT_EQ(texture->UnlockRect(1), D3D_OK);

    ASSERT_EQ(device_->SetTexture(3, texture.get()), D3D_OK);
    // A point mip filter makes textureLod take exactly the level in c0.z instead of blending two
    // levels.
    device_->SetSamplerState(3, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct Probe {
        float u, v, level;
        uint32_t expected;
    };
    const Probe probes[] = {
        {0.5f, 0.1f, 0, 0xFFFF0000},  // v near 0: the first row
        {0.5f, 0.9f, 0, 0xFF0000FF},  // v near 1: the last row
        {0.5f, 0.5f, 1, 0xFF00FF00},  // the second level
    };
    for (const Probe& probe : probes) {
        const float where[4] = {probe.u, probe.v, probe.level, 0};
        device_->SetPixelShaderConstantF(0, where, 1);
        // The texture shader ignores the vertex colour, so the 0 passed here does not matter.
        // Every pixel shows the one sampled texel, with alpha reading 0xFF because the format is
        // X8R8G8B8.
        ASSERT_EQ(drawFullScreen(0), D3D_OK);
        EXPECT_EQ(pixel(kSize / 2, kSize / 2), probe.expected)
            << "v " << probe.v << " level " << probe.level;
    }
}

TEST_F(DeviceTest, BoundObjectsHoldReferencesAsComDoes) {
    createDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(48, 0, kColorFvf, D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);

    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    // The count is 1 from CreateTexture, plus 1 from SetTexture, plus 1 from this AddRef. Release
    // then brings it back to 2.
    EXPECT_EQ(texture->AddRef(), 3u);  // creator, device, this call
    EXPECT_EQ(texture->Release(), 2u);
    IDirect3DBaseTexture9* got = nullptr;
    ASSERT_EQ(device_->GetTexture(0, &got), D3D_OK);
    EXPECT_EQ(got, texture);
    EXPECT_EQ(got->Release(), 2u);  // Get added one
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    ASSERT_EQ(device_->GetTexture(0, &got), D3D_OK);
    EXPECT_EQ(got, nullptr);

    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(device_->GetVertexShader(&shader), D3D_OK);
    EXPECT_EQ(shader, vertexShader_.get());
    // GetVertexShader added one reference on top of the fixture's and the device's. Releasing it
    // leaves 2.
    EXPECT_EQ(shader->Release(), 2u);  // the fixture and the device

    // the device's own release drops what it holds bound
    ASSERT_EQ(device_->SetTexture(5, texture), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, buffer, 0, sizeof(ColorVertex)), D3D_OK);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(buffer->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device_.get());
    owner->Release();
    vertexShader_.reset();
    pixelShader_.reset();
    EXPECT_EQ(platform::drainGlErrors(device_.get()), 0u);
    // device_.release() detaches the pointer so the fixture never releases it again, and Release
    // returning 0 shows the texture and the buffer held no reference to the device. The shaders
    // were reset just before, so only the device's own bindings are dropped here.
    EXPECT_EQ(device_.release()->Release(), 0u);
    EXPECT_GT(platform::liveGlObjectCount(), 0);  // the texture and the buffer are still alive
    // Once the device is gone, the buffer has no device to return and refuses the call, while its
    // own reference count still keeps it alive.
    EXPECT_EQ(buffer->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
}

// Locks share one mapping of the GL buffer and keep what was written; no copy of the contents
// is kept beside it, so a filled buffer costs its size in memory once.
TEST_F(DeviceTest, VertexBufferLocksMapTheBufferItself) {
    createDevice();
    // A local 128 MiB size. It hides the file's kSize within this test.
    constexpr UINT kSize = 128u << 20;
    const long pageSize = sysconf(_SC_PAGESIZE);
    // /proc/self/statm lists total pages first and resident pages second. If the file cannot be
    // read the function returns 0, in which case the comparison below still passes.
    auto residentBytes = [pageSize] {
        long pages = 0, resident = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        if (statm) std::fclose(statm);
        return static_cast<double>(resident) * pageSize;
    };
    const double before = residentBytes();
    IDirect3DVertexBuffer9* created = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(kSize, D3DUSAGE_WRITEONLY, kColorFvf, D3DPOOL_MANAGED,
                                          &created, nullptr),
              D3D_OK);
    Ref<IDirect3DVertexBuffer9> buffer(created);
    void* whole = nullptr;
    void* part = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &whole, 0), D3D_OK);
    // A nested lock returns a pointer into the same mapping at the requested offset rather than a
    // separate copy.
    ASSERT_EQ(buffer->Lock(1000, 16, &part, D3DLOCK_READONLY), D3D_OK);  // nested
    EXPECT_EQ(static_cast<uint8_t*>(part), static_cast<uint8_t*>(whole) + 1000);
    std::memset(whole, 0x5A, kSize);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    // Each Lock needs its own Unlock: two succeed, and a third, with nothing left locked, is
    // refused.
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // memset touched every page, so the mapping alone is about 128 MiB resident. The limit of 1.25
    // * 128 MiB = 160 MiB is well below the 256 MiB that a second copy would need.
    EXPECT_LT(residentBytes() - before, 1.25 * kSize);

    ASSERT_EQ(buffer->Lock(kSize - 4, 4, &part, D3DLOCK_READONLY), D3D_OK);
    // The buffer is locked again after the unlocks, and its last four bytes still hold the 0x5A
    // written earlier.
    EXPECT_EQ(std::memcmp(part, "\x5A\x5A\x5A\x5A", 4), 0);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
}

// The frame's calls allocate nothing once the first frame has linked the program.
TEST_F(DeviceTest, FramesAllocateNothing) {
    createDevice();
    IDirect3DVertexBuffer9* created = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(3 * sizeof(ColorVertex), 0, kColorFvf, D3DPOOL_MANAGED,
                                          &created, nullptr),
              D3D_OK);
    Ref<IDirect3DVertexBuffer9> buffer(created);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    const ColorVertex corners[3] = {
        {-1, -1, 0.5f, 0xFFFFFFFF}, {-1, 3, 0.5f, 0xFFFFFFFF}, {3, -1, 0.5f, 0xFFFFFFFF}};
    std::memcpy(data, corners, sizeof corners);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // One frame uses both the buffer path (DrawPrimitive) and the user-pointer path
    // (DrawPrimitiveUP).
    auto frame = [&] {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00707070, 1.0f, 0);
        device_->BeginScene();
        device_->SetVertexShaderConstantF(3, kUnitScale, 1);
        device_->SetStreamSource(0, buffer.get(), 0, sizeof(ColorVertex));
        device_->SetFVF(kColorFvf);
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, corners, sizeof(ColorVertex)),
                  D3D_OK);
        device_->EndScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
    };
    // The first frame runs before counting starts, so the allocations it makes are left out of the
    // count.
    frame();
    g_allocations = 0;
    // Only allocations whose caller lies in the program's own loaded segments are counted, as
    // countedAllocation checks with inThisProgram. Allocations made inside the GL driver's
    // libraries are not counted.
    g_countAllocations = true;
    for (int i = 0; i < 3; ++i) frame();
    g_countAllocations = false;
    EXPECT_EQ(g_allocations, 0);
}

// ---- refusals -----------------------------------------------------------------------------

TEST_F(DeviceTest, RefusesWhatItCannotDo) {
    createDevice();
    IDirect3DVertexBuffer9* buffer = nullptr;
    // A zero size is refused, and the output pointer is left null.
    EXPECT_EQ(device_->CreateVertexBuffer(0, 0, kColorFvf, D3DPOOL_MANAGED, &buffer, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer, nullptr);
    ASSERT_EQ(device_->CreateVertexBuffer(3 * sizeof(ColorVertex), 0, kColorFvf, D3DPOOL_MANAGED,
                                          &buffer, nullptr),
              D3D_OK);
    Ref<IDirect3DVertexBuffer9> owned(buffer);
    void* data = nullptr;
    // The buffer is 48 bytes: offset 40 plus 10 bytes reaches 50. An offset of 8 with size
    // 0xFFFFFFFF goes past 32 bits.
    EXPECT_EQ(buffer->Lock(40, 10, &data, 0), D3DERR_INVALIDCALL);          // past the end
    EXPECT_EQ(buffer->Lock(8, 0xFFFFFFFFu, &data, 0), D3DERR_INVALIDCALL);  // size overflows
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);                        // nothing locked
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 3 * sizeof(ColorVertex));
    EXPECT_EQ(desc.FVF, kColorFvf);

    // drawing: past the end of the buffer, or without both shaders
    device_->SetFVF(kColorFvf);
    device_->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // With a 48-byte buffer of three vertices, starting at vertex 1 needs vertices 1 to 3.
    // 0x80000000 triangles times 3 vertices goes past 32 bits. A stream offset of 4 plus 48 bytes
    // also passes the end.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0x80000000u), D3DERR_INVALIDCALL);
    device_->SetStreamSource(0, buffer, 4, sizeof(ColorVertex));
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device_->SetStreamSource(0, buffer, 0, sizeof(ColorVertex));
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);  // a locked buffer cannot be drawn from
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Taking the pixel shader away makes the next draw fail, because drawing needs both shaders.
    device_->SetPixelShader(nullptr);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device_->SetStreamSource(0, nullptr, 0, 0);

    // shaders: a blob that is none, one of the other stage, GLSL that does not compile
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    // Four arbitrary words, not produced by encodeShaderBlob.
    const DWORD notABlob[4] = {1, 2, 3, 4};
    EXPECT_EQ(device_->CreateVertexShader(notABlob, &vertex), D3DERR_INVALIDCALL);
    std::vector<DWORD> pixelCode = pixelBlob(kColorPixelGlsl, 4);
    EXPECT_EQ(device_->CreateVertexShader(pixelCode.data(), &vertex), D3DERR_INVALIDCALL);
    // The blob itself is well formed, but its GLSL does not compile, so CreatePixelShader refuses
    // it. Both output pointers stay null after the three failed creations.
    std::vector<DWORD> broken = pixelBlob("#version 330 core\nvoid main() { nonsense; }\n", 0);
    EXPECT_EQ(device_->CreatePixelShader(broken.data(), &pixel), D3DERR_INVALIDCALL);
    EXPECT_EQ(vertex, nullptr);
    EXPECT_EQ(pixel, nullptr);

    // textures and states
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_INVALIDCALL);
    // A 4 x 4 chain has three levels, so asking for 4 is refused. A width of 0 is refused too.
    EXPECT_EQ(
        device_->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3DERR_INVALIDCALL);  // a 4 x 4 chain has three levels
    EXPECT_EQ(
        device_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3DERR_INVALIDCALL);
    // Stage 16 is refused for textures and for sampler states.
    EXPECT_EQ(device_->SetTexture(16, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetSamplerState(16, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetFVF(D3DFVF_NORMAL), D3DERR_INVALIDCALL);  // no position
    // Stream 1 is refused, while stream 0 is the one every draw here uses.
    EXPECT_EQ(device_->SetStreamSource(1, buffer, 0, 16), D3DERR_INVALIDCALL);
    // X = 8 plus width 9 makes 17, past the 16-pixel back buffer.
    D3DVIEWPORT9 tooLarge{8, 8, 9, 8, 0.0f, 1.0f};
    EXPECT_EQ(device_->SetViewport(&tooLarge), D3DERR_INVALIDCALL);
    // EndScene without a matching BeginScene is refused, and so is a second BeginScene inside a
    // scene. Only a matched pair succeeds.
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
}

TEST_F(DeviceTest, KeepsStateForTheEffectToSaveAndRestore) {
    createDevice();
    D3DMATRIX world{};
    world._11 = 2.0f;
    world._44 = 1.0f;
    ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    D3DMATRIX got{};
    ASSERT_EQ(device_->GetTransform(D3DTS_WORLD, &got), D3D_OK);
    EXPECT_EQ(got._11, 2.0f);
    ASSERT_EQ(device_->GetTransform(D3DTS_VIEW, &got), D3D_OK);
    // The view transform starts as identity, so _11 reads 1 without ever being set.
    EXPECT_EQ(got._11, 1.0f);  // identity by default
    D3DMATERIAL9 material{};
    material.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    material.Power = 5.0f;
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    D3DMATERIAL9 back{};
    ASSERT_EQ(device_->GetMaterial(&back), D3D_OK);
    // The whole material struct is compared bytewise, so every field, not just Diffuse and Power,
    // has to come back as it was set.
    EXPECT_EQ(std::memcmp(&material, &back, sizeof material), 0);
    DWORD value = 0;
    ASSERT_EQ(device_->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    ASSERT_EQ(device_->GetSamplerState(2, D3DSAMP_ADDRESSU, &value), D3D_OK);
    EXPECT_EQ(value, D3DTADDRESS_CLAMP);
    ASSERT_EQ(device_->GetSamplerState(2, D3DSAMP_MAGFILTER, &value), D3D_OK);
    // Only ADDRESSU was set on stage 2. The other sampler states keep their defaults, such as
    // MAGFILTER = D3DTEXF_POINT.
    EXPECT_EQ(value, D3DTEXF_POINT);
    ASSERT_EQ(device_->GetRenderState(D3DRS_LIGHTING, &value), D3D_OK);
    EXPECT_EQ(value, TRUE);
    ASSERT_EQ(device_->GetFVF(&value), D3D_OK);
    // createDevice never calls SetFVF and this test draws nothing, so the FVF is still its initial
    // 0.
    EXPECT_EQ(value, 0u);
}

}  // namespace
