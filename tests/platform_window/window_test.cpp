// The window system: SDL events in, window messages out, as the viewer's shell receives them.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <cstdlib>
#include <thread>
#include <vector>

#include "win32.h"
#include "window/window_internal.h"
#include "window/window_testing.h"

namespace {

// One record per call the window procedure receives, kept in arrival order so tests can compare
// whole message sequences.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Global because the window procedure is a plain callback with no test object to reach. SetUp
// clears it, and only drain() and the tests clear it again.
std::vector<Received> g_received;
// When true, the procedure passes each message on to DefWindowProcA, so default handling (Alt+F4
// to close to destroy) runs. SetUp resets it to false for each test.
bool g_forwardToDefault = false;

// Records every message, then returns 0 so that nothing happens by default, unless forwarding is
// switched on.
LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_received.push_back({message, wParam, lParam});
    if (g_forwardToDefault) return DefWindowProcA(window, message, wParam, lParam);
    return 0;
}

class WindowTest : public ::testing::Test {
protected:
    // The class is registered anew for every test and unregistered in TearDown. A second
    // registration under the same name returns 0, which the class test checks, so TearDown's
    // unregister is required.
    void SetUp() override {
        g_received.clear();
        g_forwardToDefault = false;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = recordingProc;
        wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(129));
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = GetStockObject(BLACK_BRUSH);
        wc.lpszClassName = "WindowTest";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        // The window is created without WS_VISIBLE, which is why the class test sees ShowWindow
        // report it as hidden.
        window_ = CreateWindowExA(0, "WindowTest", "window test", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                  240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        // Throws away the messages that creating the window queued, so each test sees only what it
        // caused itself.
        drain();
    }

    void TearDown() override {
        // The Alt+F4 test destroys the window itself. After that sdlWindowOf returns null and a
        // second DestroyWindow returns FALSE, so the guard keeps TearDown from destroying it
        // twice.
        if (platform::sdlWindowOf(window_) != nullptr) DestroyWindow(window_);
        // Unregistering fails while a window of the class is still open, so this only succeeds
        // because the window was destroyed first.
        EXPECT_EQ(UnregisterClassA("WindowTest", nullptr), TRUE);
    }

    // Takes every waiting message out of the queue, translates and dispatches it.
    void drain() {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        g_received.clear();
    }

    // Builds an SDL key event aimed at the test window's SDL id; it becomes window messages only
    // when the queue is peeked. The repeat flag shows up as the previous-state bit 30 of the
    // message's lParam.
    void pushKey(Uint32 type, SDL_Keycode key, Uint16 modifiers, bool repeat = false) {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.windowID = SDL_GetWindowID(platform::sdlWindowOf(window_));
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    void pushWindowEvent(Uint8 windowEvent) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(platform::sdlWindowOf(window_));
        event.window.event = windowEvent;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    // Dispatches what is waiting and returns what the window procedure received.
    std::vector<Received> dispatched() {
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // TranslateMessage is what adds WM_CHAR after a WM_KEYDOWN that carries a character;
            // without it the expected sequences would lack their WM_CHAR entries.
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return g_received;
    }

    HWND window_ = nullptr;
};

// For each case the procedure must see WM_KEYDOWN, then WM_CHAR only if the case has a character,
// then WM_KEYUP; only message and wParam are compared. Letters report the upper-case code (0x41
// for a) whatever the modifiers. Caps Lock together with Shift gives lower case, so b with Caps
// and right Shift yields 'b'. Arrows and F keys give no WM_CHAR, while Escape gives 0x1B.
TEST_F(WindowTest, KeyDownsCarryWindowsVirtualKeyCodesAndCharacters) {
    struct Case {
        SDL_Keycode key;
        Uint16 modifiers;
        WPARAM virtualKey;
        WPARAM character;  // 0: no WM_CHAR
    };
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, 0x41, 'a'},
        {SDLK_a, KMOD_LSHIFT, 0x41, 'A'},  // the code has no case
        {SDLK_a, KMOD_CAPS, 0x41, 'A'},
        {SDLK_b, KMOD_CAPS | KMOD_RSHIFT, 0x42, 'b'},
        {SDLK_z, KMOD_NONE, 0x5A, 'z'},
        {SDLK_1, KMOD_NONE, 0x31, '1'},
        {SDLK_3, KMOD_NONE, 0x33, '3'},
        {SDLK_KP_1, KMOD_NONE, 0x61, '1'},  // keypad digits have codes of their own
        {SDLK_KP_0, KMOD_NONE, VK_NUMPAD0, '0'},
        {SDLK_KP_9, KMOD_NONE, VK_NUMPAD9, '9'},
        {SDLK_ESCAPE, KMOD_NONE, VK_ESCAPE, 0x1B},
        {SDLK_UP, KMOD_NONE, VK_UP, 0},
        {SDLK_LEFT, KMOD_NONE, VK_LEFT, 0},
        {SDLK_F1, KMOD_NONE, VK_F1, 0},
        {SDLK_F4, KMOD_NONE, VK_F4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "SDL key " << c.key << " modifiers " << c.modifiers);
        // Needed because dispatched() does not clear, so each case starts with an empty record.
        g_received.clear();
        pushKey(SDL_KEYDOWN, c.key, c.modifiers);
        pushKey(SDL_KEYUP, c.key, c.modifiers);
        std::vector<Received> got = dispatched();
        std::vector<Received> expected = {{WM_KEYDOWN, c.virtualKey, 0}};
        if (c.character != 0) expected.push_back({WM_CHAR, c.character, 0});
        expected.push_back({WM_KEYUP, c.virtualKey, 0});
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].message, expected[i].message) << "message " << i;
            EXPECT_EQ(got[i].wParam, expected[i].wParam) << "message " << i;
        }
    }
}

// A press followed by two auto-repeats, with no key-up, must give three WM_KEYDOWNs with code
// 0x42. Only the first two are checked for the repeat bit.
TEST_F(WindowTest, AutoRepeatDeliversEveryKeyDown) {
    pushKey(SDL_KEYDOWN, SDLK_b, KMOD_NONE);
    pushKey(SDL_KEYDOWN, SDLK_b, KMOD_NONE, true);
    pushKey(SDL_KEYDOWN, SDLK_b, KMOD_NONE, true);
    std::vector<Received> got = dispatched();
    std::vector<Received> downs;
    for (const Received& r : got)
        if (r.message == WM_KEYDOWN) downs.push_back(r);
    ASSERT_EQ(downs.size(), 3u);
    for (const Received& r : downs) EXPECT_EQ(r.wParam, 0x42u);
    // the previous-state bit marks the repeats
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0);
    EXPECT_NE(downs[1].lParam & (1 << 30), 0);
}

// The procedure returns 0 for WM_CLOSE here, so the window stays open and exactly one message
// arrives each time.
TEST_F(WindowTest, CloseButtonSendsCloseToTheProcedure) {
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    std::vector<Received> got = dispatched();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_CLOSE));
    // a quit request from outside closes the window the same way
    g_received.clear();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    got = dispatched();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_CLOSE));
}

// With default handling on, a left-Alt F4 press arrives as WM_SYSKEYDOWN. Default processing turns
// it into WM_SYSCOMMAND, then WM_CLOSE, then WM_DESTROY, all within one dispatch pass. Afterwards
// the window no longer has an SDL window, and DestroyWindow on it fails.
TEST_F(WindowTest, AltF4BecomesCloseAndTheDefaultCloseDestroys) {
    g_forwardToDefault = true;
    pushKey(SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
    std::vector<Received> got = dispatched();
    std::vector<UINT> messages;
    for (const Received& r : got) messages.push_back(r.message);
    EXPECT_EQ(messages, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_F4));
    EXPECT_EQ(platform::sdlWindowOf(window_), nullptr);
    EXPECT_EQ(DestroyWindow(window_), FALSE);
}

// Alt with a letter is still a system key with the letter's code 0x41, but default handling must
// neither close nor destroy the window.
TEST_F(WindowTest, AltLetterIsASystemKeyThatDefaultHandlingIgnores) {
    g_forwardToDefault = true;
    pushKey(SDL_KEYDOWN, SDLK_a, KMOD_LALT);
    std::vector<Received> got = dispatched();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_SYSKEYDOWN));
    EXPECT_EQ(got[0].wParam, 0x41u);
    for (const Received& r : got) EXPECT_NE(r.message, static_cast<UINT>(WM_CLOSE));
    EXPECT_NE(platform::sdlWindowOf(window_), nullptr);
}

// The quit is posted between two key messages. The loop stops as soon as WM_QUIT is taken, and the
// 100-pass cap keeps a missing quit from hanging the test.
TEST_F(WindowTest, PostQuitMessageEndsAPeekMessageLoop) {
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // empty: returns at once
    ASSERT_TRUE(PostMessageA(window_, WM_KEYDOWN, 0x31, 0));
    PostQuitMessage(7);
    ASSERT_TRUE(PostMessageA(window_, WM_KEYDOWN, 0x32, 0));
    int passes = 0;
    msg = MSG{};
    while (msg.message != WM_QUIT && passes < 100) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        ++passes;
    }
    ASSERT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    // WM_QUIT carries the exit code given to PostQuitMessage in wParam.
    EXPECT_EQ(msg.wParam, 7u);
    // what was posted before the quit came first; what came after stays queued
    ASSERT_GE(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].wParam, 0x31u);
    // Exactly one message (0x32) stays queued after the quit: it can be peeked without removal,
    // then removed, and then the queue is empty.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 0x32u);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// Each call here checks a refusal: duplicate name, null name, unknown class for unregister or
// create, and unregistering while a window of the class is open. Each returns 0, FALSE or null.
TEST_F(WindowTest, ClassesAreRegisteredOnceAndWindowsNeedOne) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "WindowTest";
    EXPECT_EQ(RegisterClassExA(&wc), 0);  // already registered
    wc.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    EXPECT_EQ(UnregisterClassA("NoSuchClass", nullptr), FALSE);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(UnregisterClassA("WindowTest", nullptr), FALSE);  // its window is still open
    // ShowWindow returns whether the window was visible before the call: FALSE the first time,
    // TRUE once it has been shown.
    EXPECT_FALSE(ShowWindow(window_, SW_SHOWDEFAULT));          // was hidden
    EXPECT_TRUE(ShowWindow(window_, SW_HIDE));
    EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCEA(129)), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(130)), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
}

// Under X a real box opens; a person (here xdotool) dismisses it with Return. The window's key
// messages of that time are kept and arrive afterwards. A box that SDL cannot show (it needs an X
// core font) falls back to stderr, which must not pass here: the person has to find the box.
TEST_F(WindowTest, MessageBoxShowsARealBoxAndKeepsTheWindowsMessages) {
    // Runs only with an X display and SDL either using its default driver or set explicitly to
    // x11.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (std::getenv("DISPLAY") == nullptr || (driver != nullptr && std::string(driver) != "x11"))
        GTEST_SKIP() << "needs an X server to show the box";
    int personStatus = -1;
    // The dismissing runs on its own thread because MessageBoxA blocks this thread until the box
    // is closed. The script waits up to 100 times 0.1 s for a window named ModalBoxTest and exits
    // 1 if none appears. It then tries up to five times, 0.5 s apart, to focus the box and press
    // Return, and stops once the box is gone.
    std::thread person([&personStatus] {
        personStatus = std::system(
            "for i in $(seq 100); do xwininfo -name ModalBoxTest >/dev/null 2>&1 && break; "
            "sleep 0.1; done; xwininfo -name ModalBoxTest >/dev/null 2>&1 || exit 1; "
            "for i in 1 2 3 4 5; do "
            "W=$(xwininfo -name ModalBoxTest 2>/dev/null | awk '/Window id/{print $4}'); "
            "[ -n \"$W\" ] || break; xdotool windowfocus $W key Return; sleep 0.5; done");
    });
    // Queued before the box opens; the box's modal wait must keep this key, and dispatched() must
    // still deliver it afterwards.
    pushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
    EXPECT_EQ(MessageBoxA(nullptr, "press Return", "ModalBoxTest", MB_ICONWARNING), IDOK);
    person.join();
    EXPECT_EQ(personStatus, 0) << "no box named ModalBoxTest appeared on the display";
    bool keyArrived = false;
    for (const Received& r : dispatched())
        if (r.message == WM_KEYDOWN && r.wParam == 0x41) keyArrived = true;
    EXPECT_TRUE(keyArrived);
}

TEST(WindowIcon, IsASphereOnATransparentGround) {
    uint32_t pixels[platform::kIconSize * platform::kIconSize];
    platform::iconPixels(pixels);
    // The top byte of each 32-bit pixel is alpha.
    EXPECT_EQ(pixels[0] >> 24, 0u);                                 // corner: transparent
    EXPECT_EQ(pixels[16 * platform::kIconSize + 16], 0xFF8080FFu);  // centre: the normal (0, 0, 1)
}

TEST(MessageBox, FallsBackToStderrWithoutADisplay) {
    // The threadsafe style runs the death test in a freshly started child process, so unsetenv
    // there leaves this process's environment alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            int answer =
                MessageBoxA(nullptr, "Error creating Direct3D device", "DIVozIZ9", MB_ICONWARNING);
            std::exit(answer == IDOK ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "DIVozIZ9: Error creating Direct3D device");
}

TEST(MessageBox, TestHookStandsInForTheBox) {
    // Static because the hook lambda captures nothing, so it can only report back through a
    // variable with static storage.
    static UINT seenType = 0;
    platform::setMessageBoxHook([](HWND, LPCSTR, LPCSTR, UINT type) {
        seenType = type;
        return IDOK;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_ICONWARNING), IDOK);
    EXPECT_EQ(seenType, static_cast<UINT>(MB_ICONWARNING));
    // Removes the hook so that later MessageBoxA calls show or print a box again.
    platform::setMessageBoxHook(nullptr);
}

// MulDiv computes number times numerator in 64 bits, divides, and rounds halves away from zero.
// For example, 11*96 = 1056 and 1056/72 = 14.67, giving 15; 5*3/2 = 7.5 gives 8, and -7.5 gives
// -8; 7/3 = 2.33 gives 2 and 8/3 = 2.67 gives 3. A zero denominator, or a result beyond int range,
// gives -1.
TEST(Gdi, MulDivRoundsAsWindowsDoes) {
    struct Case {
        int number, numerator, denominator, expected;
    };
    const Case cases[] = {
        {11, 96, 72, 15},
        {11, 120, 72, 18},
        {11, 144, 72, 22},
        {11, 72, 72, 11},
        {5, 3, 2, 8},
        {-5, 3, 2, -8},
        {5, -3, 2, -8},
        {5, 3, -2, -8},
        {-5, -3, 2, 8},
        {7, 1, 3, 2},
        {8, 1, 3, 3},
        {1, 1, 0, -1},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the product needs 64 bits
        {INT_MAX, 2, 1, -1},                   // the result does not fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(Gdi, ScreenResolutionAndRectangles) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    EXPECT_GT(dpi, 0);
    EXPECT_LT(dpi, 1000);
    // Releasing the screen DC returns 1.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    RECT rect{};
    // SetRect stores the four values as given, without swapping a left edge that exceeds the right
    // one.
    EXPECT_TRUE(SetRect(&rect, 5, 25, 0, 0));
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 25);
    EXPECT_EQ(rect.right, 0);
    EXPECT_FALSE(SetRect(nullptr, 0, 0, 0, 0));
}

TEST(Time, TickCountIsMonotonicMilliseconds) {
    DWORD first = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    DWORD second = GetTickCount();
    // Unsigned subtraction gives the right difference even if the count wraps between the two
    // reads. The bounds from 25 ms to 5 s allow for a coarse tick and for sleep running late.
    DWORD elapsed = second - first;  // wraps as Windows' count does
    EXPECT_GE(elapsed, 25u);
    EXPECT_LT(elapsed, 5000u);
}

}  // namespace
