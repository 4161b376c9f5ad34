// Start-up, model replacement, fatal errors and the release of everything.
#include <string>
#include <vector>

#include "viewer_fixture.h"

using fake::config;
using fake::record;
using ::testing::ElementsAre;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

using StartupTest = ViewerTest;

// Start-up order: Direct3D object, display mode, depth format check, caps, device, five render
// states, then the first model's map and vertex buffer, the effect, and a GDI font whose handle
// 0x7000 goes to D3DXCreateFont and is deleted right after.
TEST_F(StartupTest, SetsUpDeviceModelEffectAndFontInOrder) {
    g_window = fake::windowHandle();
    InitGraphics();

    // The vertex buffer is 336 bytes: the square's 2 triangles as 6 vertices of the 56-byte stride
    // seen in the scene tests.
    std::vector<std::string> expected = {
        "Direct3DCreate9 31",
        "GetAdapterDisplayMode 0",
        "CheckDeviceFormat 0 1 22 2 1 80",
        "GetDeviceCaps 0 1",
        "CreateDevice 0 1 0x1000 0x40",
        "SetRenderState 137 0",
        "SetRenderState 22 1",
        "SetRenderState 7 1",
        "SetRenderState 23 4",
        "SetRenderState 8 3",
        "D3DXCreateTextureFromFileA device#1 ./data/dragon.bmp: texture#1",
        "CreateVertexBuffer 336 0x28 0x50312 1: vertexbuffer#1",
        "Lock vertexbuffer#1 0 0 0",
        "Unlock vertexbuffer#1",
        "D3DXCreateEffectFromFileA device#1 ryv.fx defines=(nil) include=(nil) flags=0 "
        "pool=(nil)",
        "GetDC (nil)",
        "GetDeviceCaps 0x3000 90",
        "ReleaseDC (nil) 0x3000",
        "CreateFontA -15 Tahoma",
        "D3DXCreateFont device#1 0x7000",
        "DeleteObject 0x7000",
    };
    EXPECT_EQ(record.events, expected);
    EXPECT_TRUE(record.messageBoxes.empty());
    // The device gets the viewer window as its focus window, while the present parameters leave
    // hDeviceWindow null.
    EXPECT_EQ(record.focusWindow, fake::windowHandle());

    ASSERT_NE(g_model, nullptr);
    EXPECT_EQ(g_model->numPositions, 4u);
    EXPECT_EQ(g_model->numTriangles, 2u);
    EXPECT_EQ(fake::nameOf(g_d3d), "d3d#1");
    EXPECT_EQ(fake::nameOf(g_device), "device#1");
    EXPECT_EQ(fake::nameOf(g_normalMap), "texture#1");
    EXPECT_EQ(fake::nameOf(g_effect), "effect#1");
    EXPECT_EQ(fake::nameOf(g_font), "font#1");
}

TEST_F(StartupTest, PresentParametersAskForAWindowed800By800BufferWithDepth16) {
    g_window = fake::windowHandle();
    InitGraphics();

    // Windowed, 800 by 800, with a 16-bit depth buffer; with a null device window Direct3D
    // presents to the focus window, and the zero counts and rate leave Direct3D's defaults in
    // place.
    const D3DPRESENT_PARAMETERS& p = record.presentParameters;
    EXPECT_EQ(p.BackBufferWidth, 800u);
    EXPECT_EQ(p.BackBufferHeight, 800u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(p.BackBufferCount, 0u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(p.MultiSampleQuality, 0u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, nullptr);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
}

TEST_F(StartupTest, DepthFormatCheckIsMadeForTheDisplayModesFormat) {
    // The third CheckDeviceFormat number changes from 22 to 23 with the display format, so the
    // adapter format tested is the one GetAdapterDisplayMode reported.
    config.displayFormat = D3DFMT_R5G6B5;
    g_window = fake::windowHandle();
    InitGraphics();
    EXPECT_THAT(fake::eventsStartingWith({"CheckDeviceFormat"}),
                ElementsAre("CheckDeviceFormat 0 1 23 2 1 80"));
}

TEST_F(StartupTest, VertexProcessingFollowsTheCapsBeingNonZero) {
    struct Case {
        DWORD caps;
        DWORD behavior;
    };
    const Case cases[] = {
        {0, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {1, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {0x80000000u, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {0x1FB, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    };
    for (const Case& c : cases) {
        // Each case starts from clean fakes and releases its objects, since a start-up per case
        // would otherwise add to the previous case's objects and log.
        fake::reset();
        config.vertexProcessingCaps = c.caps;
        startViewer();
        // Any nonzero caps value, even a single high bit, selects hardware vertex processing; only
        // 0 selects software.
        EXPECT_EQ(record.behaviorFlags, c.behavior) << "caps 0x" << std::hex << c.caps;
        ReleaseResources();
    }
}

TEST_F(StartupTest, DepthCheckFailsOnlyOnNotAvailable) {
    // Every result except D3DERR_NOTAVAILABLE, failures included, lets start-up go on without a
    // box.
    const HRESULT passing[] = {D3D_OK, S_FALSE, D3DERR_INVALIDCALL, E_FAIL,
                               D3DERR_WRONGTEXTUREFORMAT};
    for (HRESULT result : passing) {
        fake::reset();
        config.checkFormatResult = result;
        startViewer();
        EXPECT_NE(g_device, nullptr) << std::hex << result;
        EXPECT_TRUE(record.messageBoxes.empty());
        ReleaseResources();
    }
}

// Each fatal step: its box (caption DIVozIZ9, warning icon), then the release of what exists
// (only the Direct3D object, or nothing at the first step), then exit code 1.
struct FatalCase {
    const char* name;
    // Runs inside the child process and sets the one config field that makes this step fail.
    void (*configure)();
    // Regular expression searched in the child's stderr, hence the escaped parentheses; it closes
    // with the END that dumpLogAtExit prints last.
    const char* expectedTail;
};

// Lets gtest show a parameter by its case name in test names and failure messages.
void PrintTo(const FatalCase& c, std::ostream* out) {
    *out << c.name;
}

class FatalStartupTest : public ViewerTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalStartupTest, ShowsItsMessageReleasesWhatExistsAndExitsWithOne) {
    // The block runs in a child process: the config change, the exit-time dump and start-up all
    // happen there, and the parent checks only exit code 1 and the logged tail.
    EXPECT_EXIT(
        {
            GetParam().configure();
            fake::dumpLogAtExit();
            g_window = fake::windowHandle();
            InitGraphics();
        },
        ExitedWithCode(1), GetParam().expectedTail);
}

// Each instance is named after its case; NoDirect3D expects no Release because nothing exists yet,
// while every later step releases only d3d#1.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, FatalStartupTest,
    ::testing::Values(
        FatalCase{"NoDirect3D", [] { config.createD3dFails = true; },
                  "Direct3DCreate9 31\nMessageBoxA DIVozIZ9 48: Error creating Direct3D "
                  "Object\nEND"},
        FatalCase{"NoDisplayMode", [] { config.displayModeResult = E_FAIL; },
                  "MessageBoxA DIVozIZ9 48: Error getting Adapter Display Mode\nRelease "
                  "d3d#1\nEND"},
        FatalCase{"NoDepth16", [] { config.checkFormatResult = D3DERR_NOTAVAILABLE; },
                  "MessageBoxA DIVozIZ9 48: Desired Z-Buffer Format \\(16Bit\\) not "
                  "available\nRelease d3d#1\nEND"},
        FatalCase{"NoCaps", [] { config.capsResult = D3DERR_INVALIDCALL; },
                  "GetDeviceCaps 0 1\nMessageBoxA DIVozIZ9 48: Error reading Device "
                  "Caps\nRelease d3d#1\nEND"},
        FatalCase{"NoDevice", [] { config.createDeviceResult = D3DERR_NOTAVAILABLE; },
                  "CreateDevice 0 1 0x1000 0x40\nMessageBoxA DIVozIZ9 48: Error creating "
                  "Direct3D device\nRelease d3d#1\nEND"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return info.param.name; });

// The fatal box's modal loop delivers key-downs while no device exists: A and B load nothing.
TEST_F(StartupTest, ModelKeysDuringAFatalBoxLoadNothing) {
    EXPECT_EXIT(
        {
            config.createDeviceResult = E_FAIL;
            config.whileMessageBox = [] {
                // With no device yet, these keys must leave the end of the log at the box followed
                // by the single release of d3d#1.
                ViewerWindowProc(fake::windowHandle(), WM_KEYDOWN, 'A', 1);
                ViewerWindowProc(fake::windowHandle(), WM_KEYDOWN, 'B', 1);
            };
            fake::dumpLogAtExit();
            g_window = fake::windowHandle();
            InitGraphics();
        },
        ExitedWithCode(1), "Error creating Direct3D device\nRelease d3d#1\nEND");
}

TEST_F(StartupTest, FatalErrorWithoutMessageSaysErrorOccured) {
    // The ^ requires the box to be the first thing logged, and NULL text gets the default message.
    EXPECT_EXIT(
        {
            fake::dumpLogAtExit();
            ShowFatalError(NULL);
        },
        ExitedWithCode(1), "^MessageBoxA DIVozIZ9 48: Error occured !\nEND");
}

// Shader versions below 1.1 end the process with code 1 right after the first model has been
// built: no box, no release, no effect.
TEST_F(StartupTest, ShaderVersionsBelowOnePointOneExitWithoutAWord) {
    struct Case {
        DWORD pixel;
        DWORD vertex;
    };
    const Case failing[] = {
        {D3DPS_VERSION(1, 0), D3DVS_VERSION(2, 0)},
        {0, D3DVS_VERSION(2, 0)},
        {D3DPS_VERSION(2, 0), D3DVS_VERSION(1, 0)},
        {D3DPS_VERSION(2, 0), 0},
        {0, 0},
    };
    // Each case runs in its own child, so config changes made inside the block never reach the
    // parent or the next case; the .* spans the model's texture, buffer and lock events.
    for (const Case& c : failing) {
        EXPECT_EXIT(
            {
                config.pixelShaderVersion = c.pixel;
                config.vertexShaderVersion = c.vertex;
                fake::dumpLogAtExit();
                g_window = fake::windowHandle();
                InitGraphics();
            },
            ExitedWithCode(1), "SetRenderState 8 3\n.*Unlock vertexbuffer#1\nEND")
            << std::hex << c.pixel << " " << c.vertex;
    }
}

TEST_F(StartupTest, ShaderVersionOnePointOneAndLaterPass) {
    struct Case {
        DWORD pixel;
        DWORD vertex;
    };
    // The first raw values equal D3DPS_VERSION(1, 1) and D3DVS_VERSION(1, 1), the lowest versions
    // accepted.
    const Case passing[] = {
        {0xFFFF0101u, 0xFFFE0101u},
        {D3DPS_VERSION(2, 0), D3DVS_VERSION(2, 0)},
        {D3DPS_VERSION(3, 0), D3DVS_VERSION(1, 1)},
    };
    for (const Case& c : passing) {
        fake::reset();
        config.pixelShaderVersion = c.pixel;
        config.vertexShaderVersion = c.vertex;
        startViewer();
        EXPECT_NE(g_effect, nullptr) << std::hex << c.pixel << " " << c.vertex;
        EXPECT_NE(g_font, nullptr);
        ReleaseResources();
    }
}

TEST_F(StartupTest, ReleasesEverythingOnceInOrder) {
    startViewer();
    // Captured before the release so that their counts can be read afterwards through refsOf.
    std::vector<IUnknown*> made = {g_normalMap,           g_font,   g_effect,
                                   g_model->vertexBuffer, g_device, g_d3d};
    ReleaseResources();

    // Each object is released exactly once, the map first and the Direct3D object last, and no
    // count drops below zero.
    EXPECT_THAT(record.events,
                ElementsAre("Release texture#1", "Release font#1", "Release effect#1",
                            "Release vertexbuffer#1", "Release device#1", "Release d3d#1"));
    for (IUnknown* object : made) EXPECT_EQ(fake::refsOf(object), 0) << fake::nameOf(object);
    EXPECT_EQ(record.overReleases, 0);
}

TEST_F(StartupTest, ReleaseSkipsWhatIsMissing) {
    // With effect, font, map and model file all missing, only the device and the Direct3D object
    // exist to release.
    config.effectResult = E_FAIL;
    config.fontResult = E_FAIL;
    remove("data/dragon.bmp");
    remove("data/dragon.obj");
    startViewer();
    ReleaseResources();
    EXPECT_THAT(record.events, ElementsAre("Release device#1", "Release d3d#1"));
}

TEST_F(StartupTest, ReloadsReplaceModelAndMapExactlyOnceEach) {
    startViewer();
    IDirect3DDevice9* device = g_device;
    ID3DXEffect* effect = g_effect;

    // Each reload must release the old buffer, then the old map, then load the new map and create
    // and lock the new buffer; numbering continues from the previous objects.
    struct Step {
        const char* name;
        uint32_t positions;
        uint32_t triangles;
        const char* events[5];
    };
    // Buffer sizes are triangles times 3 vertices times 56 bytes: the bunny's 3 triangles give 504
    // and the dragon's 2 give 336.
    const Step steps[] = {
        {"bunny",
         5,
         3,
         {"Release vertexbuffer#1", "Release texture#1",
          "D3DXCreateTextureFromFileA device#1 ./data/bunny.bmp: texture#2",
          "CreateVertexBuffer 504 0x28 0x50312 1: vertexbuffer#2", "Lock vertexbuffer#2 0 0 0"}},
        {"dragon",
         4,
         2,
         {"Release vertexbuffer#2", "Release texture#2",
          "D3DXCreateTextureFromFileA device#1 ./data/dragon.bmp: texture#3",
          "CreateVertexBuffer 336 0x28 0x50312 1: vertexbuffer#3", "Lock vertexbuffer#3 0 0 0"}},
        {"bunny",
         5,
         3,
         {"Release vertexbuffer#3", "Release texture#3",
          "D3DXCreateTextureFromFileA device#1 ./data/bunny.bmp: texture#4",
          "CreateVertexBuffer 504 0x28 0x50312 1: vertexbuffer#4", "Lock vertexbuffer#4 0 0 0"}},
    };
    for (const Step& step : steps) {
        record.events.clear();
        LoadModelByName(step.name);
        ASSERT_GE(record.events.size(), 5u) << step.name;
        for (int i = 0; i < 5; i++) EXPECT_EQ(record.events[i], step.events[i]) << step.name;
        EXPECT_EQ(g_model->numPositions, step.positions);
        EXPECT_EQ(g_model->numTriangles, step.triangles);
        // Reloading keeps the same device and effect objects.
        EXPECT_EQ(g_device, device);
        EXPECT_EQ(g_effect, effect);
    }
    // every replaced map and buffer is at 0, the current ones at 1
    for (IUnknown* texture : fake::objectsOfKind("texture"))
        EXPECT_EQ(fake::refsOf(texture), texture == g_normalMap ? 1 : 0) << fake::nameOf(texture);
    // Only the current buffer keeps a reference; the three replaced ones are at 0.
    for (IUnknown* buffer : fake::objectsOfKind("vertexbuffer"))
        EXPECT_EQ(fake::refsOf(buffer), buffer == g_model->vertexBuffer ? 1 : 0);
    EXPECT_EQ(fake::refsOf(g_device), 1);
    EXPECT_EQ(fake::refsOf(g_effect), 1);
    EXPECT_EQ(record.overReleases, 0);
}

TEST_F(StartupTest, MissingNormalMapLeavesTheModelWithoutOneAndSaysNothing) {
    remove("data/bunny.bmp");
    startViewer();
    // The map load fails quietly: g_normalMap ends up null while the geometry still loads.
    LoadModelByName("bunny");
    EXPECT_EQ(g_normalMap, nullptr);
    EXPECT_EQ(g_model->numTriangles, 3u);
    EXPECT_NE(g_model->vertexBuffer, nullptr);
    EXPECT_TRUE(record.messageBoxes.empty());
}

TEST_F(StartupTest, MissingModelFileLeavesAnEmptyModelAndSaysNothing) {
    remove("data/bunny.obj");
    startViewer();
    // The map loads regardless of the model file, so texture#2 exists.
    LoadModelByName("bunny");
    ASSERT_NE(g_model, nullptr);
    EXPECT_EQ(g_model->numPositions, 0u);
    EXPECT_EQ(g_model->numTriangles, 0u);
    EXPECT_EQ(fake::nameOf(g_normalMap), "texture#2");
    EXPECT_TRUE(record.messageBoxes.empty());
    // nothing of it is drawn, and a frame still goes through
    record.events.clear();
    RenderFrame();
    EXPECT_TRUE(fake::eventsStartingWith({"DrawPrimitive"}).empty());
    // at() throws instead of reading past the end if fewer than four lines were drawn.
    EXPECT_EQ(record.drawTexts.at(3).text, "vertices: 0, triangles: 0");
}

TEST_F(StartupTest, ModelNamesAreBoundedByThePathBuffer) {
    startViewer();
    // 500 characters: both paths fit the 512-byte buffer whole
    std::string name(500, 'n');
    // "./data/" (7) plus 500 plus ".bmp" (4) is 511 characters, which leaves room for the
    // terminator in 512 bytes.
    LoadModelByName(name.c_str());
    std::vector<std::string> loads = fake::eventsStartingWith({"D3DXCreateTextureFromFileA"});
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_THAT(loads[0], HasSubstr("./data/" + name + ".bmp: missing"));

    // longer: cut at 511 characters, never written past
    record.events.clear();
    std::string longer(600, 'x');
    LoadModelByName(longer.c_str());
    loads = fake::eventsStartingWith({"D3DXCreateTextureFromFileA"});
    ASSERT_EQ(loads.size(), 1u);
    // 7 + 600 = 607 characters are cut to 511, so the path keeps 504 x's and loses its extension;
    // no such file exists, so the model stays empty.
    std::string expectedPath = ("./data/" + longer).substr(0, 511);
    EXPECT_THAT(loads[0], HasSubstr(" " + expectedPath + ": missing"));
    EXPECT_EQ(g_model->numPositions, 0u);
}
