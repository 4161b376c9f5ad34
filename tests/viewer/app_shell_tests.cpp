// The entry, the message loop and the window procedure's keyboard commands.
#include "viewer_fixture.h"

using fake::config;
using fake::record;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using AppShellTest = ViewerTest;

namespace {

// WinMain takes a non-const command line, hence the writable array. The show command is passed
// through so that a test can check what ShowWindow receives.
int runWinMain(int showCommand = SW_SHOWDEFAULT) {
    char commandLine[] = "ignored";
    return WinMain(fake::instanceHandle(), reinterpret_cast<HINSTANCE>(0x9), commandLine,
                   showCommand);
}

}  // namespace

TEST_F(AppShellTest, ClassThatCannotBeRegisteredEndsWithEFail) {
    config.registerClassFails = true;
    EXPECT_EQ(runWinMain(), E_FAIL);
    // This is the same code written as a signed decimal, checked on a second run, so a failed
    // registration ends the same way when WinMain runs again.
    EXPECT_EQ(runWinMain(), -2147467259);
    EXPECT_TRUE(record.createWindows.empty());
    EXPECT_TRUE(record.messageBoxes.empty());
    // With no class there is no graphics set-up and nothing to unregister.
    EXPECT_TRUE(fake::eventsStartingWith({"Direct3DCreate9", "UnregisterClassA"}).empty());
}

TEST_F(AppShellTest, WindowThatCannotBeCreatedEndsWithEFail) {
    config.createWindowFails = true;
    EXPECT_EQ(runWinMain(), E_FAIL);
    EXPECT_EQ(g_window, nullptr);
    EXPECT_TRUE(record.messageBoxes.empty());
    EXPECT_TRUE(
        fake::eventsStartingWith({"ShowWindow", "Direct3DCreate9", "UnregisterClassA"}).empty());
}

TEST_F(AppShellTest, RegistersTheClassAndOpensTheWindowAsFixed) {
    // Esc after the first present ends the loop, so WinMain returns and the records checked below
    // are complete.
    config.onPresent = [](int) { fake::pushKey(VK_ESCAPE); };
    runWinMain(SW_SHOWNORMAL);

    ASSERT_EQ(record.registeredClasses.size(), 1u);
    const WNDCLASSEXA& wc = record.registeredClasses[0];
    EXPECT_EQ(wc.cbSize, sizeof(WNDCLASSEXA));
    EXPECT_EQ(wc.style, 3u);
    EXPECT_EQ(wc.lpfnWndProc, &ViewerWindowProc);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
    EXPECT_EQ(wc.hInstance, fake::instanceHandle());
    EXPECT_EQ(wc.hIcon, LoadIconA(fake::instanceHandle(), MAKEINTRESOURCE(129)));
    EXPECT_EQ(wc.hCursor, LoadCursorA(NULL, IDC_ARROW));
    EXPECT_EQ(wc.hbrBackground, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(wc.lpszMenuName, nullptr);
    EXPECT_EQ(record.registeredClassNames[0], "REZadE3Z9");
    EXPECT_EQ(wc.hIconSm, nullptr);

    ASSERT_EQ(record.createWindows.size(), 1u);
    const fake::CreateWindowCall& w = record.createWindows[0];
    EXPECT_EQ(w.exStyle, 0u);
    EXPECT_EQ(w.className, "REZadE3Z9");
    EXPECT_EQ(w.title, "REZadE3Z9");
    EXPECT_EQ(w.style, (DWORD)(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 800);
    EXPECT_EQ(w.parent, nullptr);
    EXPECT_EQ(w.menu, nullptr);
    EXPECT_EQ(w.instance, fake::instanceHandle());
    EXPECT_EQ(w.param, nullptr);
    EXPECT_EQ(record.focusWindow, fake::windowHandle());

    // shown and updated before any graphics exist
    std::vector<std::string> start = fake::eventsStartingWith(
        {"LoadIconA", "LoadCursorA", "GetStockObject", "RegisterClassExA", "CreateWindowExA",
         "ShowWindow", "UpdateWindow", "Direct3DCreate9"});
    // Only the first eight matching events are compared: the class is set up, the window is
    // created, shown and updated, and only then is Direct3D created.
    EXPECT_THAT(std::vector<std::string>(start.begin(), start.begin() + 8),
                ElementsAre("LoadIconA 0x2000 129", "LoadCursorA (nil) 32512", "GetStockObject 4",
                            "RegisterClassExA REZadE3Z9", "CreateWindowExA REZadE3Z9",
                            "ShowWindow 0x1000 1", "UpdateWindow 0x1000", "Direct3DCreate9 31"));
}

// Keys between frames: 2, then B, then Esc. Each key shows from the next frame on; after the
// quit message no frame is drawn, everything is released once and the class unregistered.
TEST_F(AppShellTest, RunsFramesAndKeysUntilEscThenCleansUpAndReturnsZero) {
    // This is called after each present with the frame index. Frames 0, 1 and 2 push 2, B and Esc,
    // and the bound keeps any later call inside the array.
    config.onPresent = [](int frame) {
        const WPARAM keys[] = {'2', 'B', VK_ESCAPE};
        if (frame < 3) fake::pushKey(keys[frame]);
    };
    EXPECT_EQ(runWinMain(), 0);
    EXPECT_FALSE(record.runaway);
    EXPECT_EQ(record.frames, 3);

    // Only text drawn at or below row 45 is kept, which drops the lines at the top. Each frame
    // adds a mode line and a count line, so frame 0 shows the start, frame 1 the mode set by 2,
    // and frame 2 the model loaded by B.
    std::vector<std::string> lines;
    for (const fake::DrawTextCall& call : record.drawTexts) {
        if (call.rect.top >= 45) lines.push_back(call.text);
    }
    EXPECT_THAT(lines, ElementsAre("render mode: normal mapper", "vertices: 4, triangles: 2",
                                   "render mode: gouraud shading", "vertices: 4, triangles: 2",
                                   "render mode: gouraud shading", "vertices: 5, triangles: 3"));

    // the loop peeks without filter and removes; every message is translated, then
    // dispatched, the quit message too
    for (const std::string& peek : fake::eventsStartingWith({"PeekMessageA"}))
        EXPECT_EQ(peek.compare(0, 24, "PeekMessageA (nil) 0 0 1"), 0) << peek;
    // Filtering to these kinds keeps the end of the run readable: the last present, the Esc
    // key-down that posts quit, the quit message still translated and dispatched, then one release
    // of the Direct3D object and the unregistering.
    std::vector<std::string> tail =
        fake::eventsStartingWith({"PeekMessageA", "TranslateMessage", "DispatchMessageA",
                                  "PostQuitMessage", "Present", "Release d3d", "UnregisterClassA"});
    ASSERT_GE(tail.size(), 10u);
    std::vector<std::string> last(tail.end() - 10, tail.end());
    EXPECT_THAT(
        last, ElementsAre("Present (nil) (nil) (nil) (nil)", "PeekMessageA (nil) 0 0 1: 0x0100",
                          "TranslateMessage 0x0100", "DispatchMessageA 0x0100", "PostQuitMessage 0",
                          "PeekMessageA (nil) 0 0 1: 0x0012", "TranslateMessage 0x0012",
                          "DispatchMessageA 0x0012", "Release d3d#1",
                          "UnregisterClassA REZadE3Z9 0x2000"));
    EXPECT_EQ(record.events.back(), "UnregisterClassA REZadE3Z9 0x2000");
    // The device and the Direct3D object are each released exactly once.
    EXPECT_EQ(fake::eventsStartingWith({"Release device", "Release d3d"}).size(), 2u);
    // Every texture and vertex buffer the fakes handed out ends with no references left.
    for (IUnknown* object : fake::objectsOfKind("texture")) EXPECT_EQ(fake::refsOf(object), 0);
    for (IUnknown* object : fake::objectsOfKind("vertexbuffer")) EXPECT_EQ(fake::refsOf(object), 0);
    EXPECT_EQ(record.overReleases, 0);
    // The viewer never destroys the window.
    EXPECT_TRUE(fake::eventsStartingWith({"DestroyWindow"}).empty());
}

TEST_F(AppShellTest, CloseAndDestroyEndTheLoopWithZeroAndLeaveTheWindow) {
    const UINT messages[] = {WM_CLOSE, WM_DESTROY};
    for (UINT message : messages) {
        // Each message gets a run of its own, starting from fresh fake state.
        fake::reset();
        config.onPresent = [message](int frame) {
            if (frame == 0) PostMessageA(fake::windowHandle(), message, 0, 0);
        };
        EXPECT_EQ(runWinMain(), 0) << message;
        // The message is posted during the first present and taken by the next peek, so no second
        // frame is drawn.
        EXPECT_EQ(record.frames, 1) << message;
        EXPECT_FALSE(record.runaway);
        // Neither message reaches the default procedure, which would destroy the window on
        // WM_CLOSE.
        EXPECT_TRUE(fake::eventsStartingWith({"DestroyWindow", "DefWindowProcA"}).empty());
        EXPECT_EQ(record.events.back(), "UnregisterClassA REZadE3Z9 0x2000");
    }
}

TEST_F(AppShellTest, DigitKeysSetTheRenderModeAndOtherKeysDoNothing) {
    struct Case {
        WPARAM key;
        int modeAfter;  // starting from mode 1
    };
    const Case cases[] = {
        {'1', 0}, {'2', 1}, {'3', 2}, {VK_NUMPAD0 + 1, 1}, {VK_NUMPAD0 + 2, 1}, {VK_NUMPAD0 + 3, 1},
        {'4', 1}, {'0', 1}, {'C', 1}, {VK_LEFT, 1},        {VK_F1, 1},          {VK_SPACE, 1},
    };
    for (const Case& c : cases) {
        // Each key starts from mode 1 with an empty record, so a key that does nothing leaves 1
        // and calls nothing.
        record.events.clear();
        g_renderMode = 1;
        EXPECT_EQ(ViewerWindowProc(fake::windowHandle(), WM_KEYDOWN, c.key, 1), 0) << c.key;
        // Only the top-row digits 1 to 3 change the mode, to 0, 1 and 2; numpad digits, other
        // digits and other keys leave it as it was.
        EXPECT_EQ(g_renderMode, c.modeAfter) << "key 0x" << std::hex << c.key;
        EXPECT_THAT(record.events, IsEmpty()) << c.key;
    }
}

TEST_F(AppShellTest, EscCloseAndDestroyPostQuitZero) {
    struct Case {
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {{WM_KEYDOWN, VK_ESCAPE}, {WM_CLOSE, 0}, {WM_DESTROY, 0}};
    for (const Case& c : cases) {
        record.events.clear();
        // The queue is emptied so that the single entry checked below is the one this message
        // posted.
        config.queue.clear();
        EXPECT_EQ(ViewerWindowProc(fake::windowHandle(), c.message, c.wParam, 0), 0);
        EXPECT_THAT(record.events, ElementsAre("PostQuitMessage 0")) << c.message;
        ASSERT_EQ(config.queue.size(), 1u);
        EXPECT_EQ(config.queue.front().message, (UINT)WM_QUIT);
        EXPECT_EQ(config.queue.front().wParam, 0u);
    }
}

TEST_F(AppShellTest, OtherMessagesGoToTheDefaultProcedureUnchanged) {
    const UINT messages[] = {WM_PAINT, WM_SYSKEYDOWN, WM_CHAR, WM_SIZE, WM_KEYUP};
    for (UINT message : messages) {
        record.events.clear();
        // Each message goes on with wParam 0x41 and lParam 0x1234 as given, which the event shows
        // in decimal as 65 and 4660. The procedure returns whatever the default procedure
        // answered.
        EXPECT_EQ(ViewerWindowProc(fake::windowHandle(), message, 0x41, 0x1234), 0x5A5A);
        char expected[64];
        snprintf(expected, sizeof(expected), "DefWindowProcA 0x1000 0x%04x 65 4660", message);
        EXPECT_THAT(record.events, ElementsAre(expected));
    }
}

TEST_F(AppShellTest, ModelKeysLoadByNameOnceTheDeviceExists) {
    // while a set-up box is open there is no device: A and B are ignored
    EXPECT_EQ(ViewerWindowProc(fake::windowHandle(), WM_KEYDOWN, 'A', 1), 0);
    EXPECT_EQ(ViewerWindowProc(fake::windowHandle(), WM_KEYDOWN, 'B', 1), 0);
    EXPECT_THAT(record.events, IsEmpty());
    EXPECT_EQ(g_model, nullptr);

    startViewer();
    const struct {
        WPARAM key;
        const char* map;
        uint32_t triangles;
    } cases[] = {
        {'B', "./data/bunny.bmp", 3}, {'A', "./data/dragon.bmp", 2}, {'A', "./data/dragon.bmp", 2}};
    // Each press loads its map exactly once, even A pressed a second time after A, and the model's
    // triangle count follows the key: 3 for B, 2 for A.
    for (const auto& c : cases) {
        record.events.clear();
        EXPECT_EQ(ViewerWindowProc(fake::windowHandle(), WM_KEYDOWN, c.key, 1), 0);
        std::vector<std::string> loads = fake::eventsStartingWith({"D3DXCreateTextureFromFileA"});
        ASSERT_EQ(loads.size(), 1u);
        // The event only has to contain the map path.
        EXPECT_NE(loads[0].find(c.map), std::string::npos) << loads[0];
        EXPECT_EQ(g_model->numTriangles, c.triangles);
    }
}
