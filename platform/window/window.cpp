// Window classes, top-level windows and the thread's message queue, over SDL2.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "window/window_internal.h"

namespace platform {
namespace {

struct WindowClass {
    std::string name;
    WNDCLASSEXA record;
    ATOM atom;
};

struct Window {
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    WNDPROC procedure = nullptr;
    std::string className;
    bool clientFitted = false;  // the outer size has been made 800 x 800 by shrinking the client
    int outerWidth = 0;
    int outerHeight = 0;
};

std::vector<WindowClass> g_classes;
std::vector<std::unique_ptr<Window>> g_windows;
// A queued message and the modifier keys held when it was made: TranslateMessage reads the
// keyboard state as of the last key message taken out of the queue, as on Windows.
struct QueuedMessage {
    MSG msg;
    SDL_Keymod modifiers;
};
std::deque<QueuedMessage> g_queue;
SDL_Keymod g_keyModifiers = KMOD_NONE;
ATOM g_nextAtom = 0xC000;

HWND handleOf(Window* window) {
    return reinterpret_cast<HWND>(window);
}

Window* windowOf(HWND handle) {
    for (const auto& window : g_windows)
        if (handleOf(window.get()) == handle) return window.get();
    return nullptr;
}

Window* windowOfSdlId(Uint32 id) {
    for (const auto& window : g_windows)
        if (window->sdlId == id) return window.get();
    // events pushed without a window (or for one that has gone) go to the newest window
    return g_windows.empty() ? nullptr : g_windows.back().get();
}

WindowClass* classOf(LPCSTR name) {
    if (name == nullptr) return nullptr;
    for (WindowClass& wc : g_classes)
        if (wc.name == name) return &wc;
    return nullptr;
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
          SDL_Keymod modifiers = KMOD_NONE) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    g_queue.push_back({msg, modifiers});
}

// Shrinks the client so that client plus the window manager's frame is the outer size that
// was asked for. The frame is known only once the window manager has framed the window.
void fitClientToOuterSize(Window* window) {
    if (window->clientFitted) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) != 0) return;
    if (top + bottom + left + right == 0) return;
    int width = std::max(1, window->outerWidth - left - right);
    int height = std::max(1, window->outerHeight - top - bottom);
    SDL_SetWindowSize(window->sdl, width, height);
    window->clientFitted = true;
}

void setWindowIcon(SDL_Window* window, HICON icon) {
    if (icon == nullptr || icon != LoadIconA(nullptr, MAKEINTRESOURCEA(129))) return;
    static uint32_t pixels[kIconSize * kIconSize];
    iconPixels(pixels);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels, kIconSize, kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// lParam of a key message: repeat count 1, the scan code, the context (Alt) bit, the
// previous-state bit for auto-repeat and the transition bit for key-up.
LPARAM keyLParam(const SDL_KeyboardEvent& key, bool alt) {
    uint32_t bits = 1u | ((static_cast<uint32_t>(key.keysym.scancode) & 0xFFu) << 16);
    if (alt) bits |= 1u << 29;
    if (key.type == SDL_KEYUP)
        bits |= (1u << 30) | (1u << 31);
    else if (key.repeat)
        bits |= 1u << 30;
    return static_cast<LPARAM>(bits);
}

void translateEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            Window* window = windowOfSdlId(event.key.windowID);
            UINT virtualKey = virtualKeyOf(event.key.keysym.sym);
            if (window == nullptr || virtualKey == 0) return;
            bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 || virtualKey == VK_MENU;
            UINT message = event.type == SDL_KEYDOWN ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                     : (alt ? WM_SYSKEYUP : WM_KEYUP);
            post(handleOf(window), message, virtualKey, keyLParam(event.key, alt),
                 static_cast<SDL_Keymod>(event.key.keysym.mod));
            return;
        }
        case SDL_WINDOWEVENT: {
            Window* window = windowOfSdlId(event.window.windowID);
            if (window == nullptr) return;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                post(handleOf(window), WM_CLOSE, 0, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                uint32_t size = (static_cast<uint32_t>(event.window.data1) & 0xFFFFu) |
                                (static_cast<uint32_t>(event.window.data2) << 16);
                post(handleOf(window), WM_SIZE, 0, static_cast<LPARAM>(size));
            } else if (event.window.event == SDL_WINDOWEVENT_SHOWN) {
                fitClientToOuterSize(window);
            }
            return;
        }
        case SDL_QUIT:
            // a quit request from outside (a signal, a pushed event): every window is asked to
            // close
            for (const auto& window : g_windows) post(handleOf(window.get()), WM_CLOSE, 0, 0);
            return;
        default:
            return;
    }
}

bool matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

}  // namespace

bool initVideo() {
    static bool up = false;
    if (up) return true;
    // the window's close button reaches its procedure as WM_CLOSE; SDL must not add a quit
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_StopTextInput();
    up = true;
    return true;
}

SDL_Window* sdlWindowOf(HWND handle) {
    Window* window = windowOf(handle);
    return window == nullptr ? nullptr : window->sdl;
}

void pumpEvents() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) translateEvent(event);
}

bool takeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove,
                 bool skipQuit) {
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        const MSG& queued = it->msg;
        if (skipQuit && queued.message == WM_QUIT) continue;
        // WM_QUIT is taken whatever the filter says
        if (!matches(queued, window, filterMin, filterMax) && queued.message != WM_QUIT) continue;
        *msg = queued;
        if (remove) {
            if (queued.message >= WM_KEYDOWN && queued.message <= WM_SYSCHAR)
                g_keyModifiers = it->modifiers;
            g_queue.erase(it);
        }
        return true;
    }
    return false;
}

}  // namespace platform

using namespace platform;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || wc->lpfnWndProc == nullptr) return 0;
    if (classOf(wc->lpszClassName) != nullptr) return 0;
    WindowClass entry{wc->lpszClassName, *wc, g_nextAtom++};
    entry.record.lpszClassName = nullptr;  // the record must not keep the caller's text
    g_classes.push_back(entry);
    return g_classes.back().atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
    WindowClass* wc = classOf(className);
    if (wc == nullptr) return FALSE;
    // as on Windows, a class with windows still open stays registered
    for (const auto& window : g_windows)
        if (window->className == className) return FALSE;
    g_classes.erase(g_classes.begin() + (wc - g_classes.data()));
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND, HMENU, HINSTANCE, void*) {
    WindowClass* wc = classOf(className);
    if (wc == nullptr || width <= 0 || height <= 0 || !initVideo()) return nullptr;

    // create the SDL window, ready for OpenGL from the start
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the device draws into a framebuffer of its own
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    flags |= (style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    SDL_Window* sdl =
        SDL_CreateWindow(windowName != nullptr ? windowName : "", x, y, width, height, flags);
    if (sdl == nullptr) return nullptr;

    auto window = std::make_unique<Window>();
    window->sdl = sdl;
    window->sdlId = SDL_GetWindowID(sdl);
    window->procedure = wc->record.lpfnWndProc;
    window->className = wc->name;
    window->outerWidth = width;
    window->outerHeight = height;
    setWindowIcon(sdl, wc->record.hIcon);
    // a window without a frame (no window manager, offscreen) keeps the whole size as client
    fitClientToOuterSize(window.get());
    g_windows.push_back(std::move(window));
    return handleOf(g_windows.back().get());
}

BOOL WINAPI DestroyWindow(HWND handle) {
    Window* window = windowOf(handle);
    if (window == nullptr) return FALSE;
    window->procedure(handle, WM_DESTROY, 0, 0);
    window = windowOf(handle);  // the procedure may have destroyed it already
    if (window == nullptr) return TRUE;
    SDL_DestroyWindow(window->sdl);
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                                 [handle](const QueuedMessage& q) { return q.msg.hwnd == handle; }),
                  g_queue.end());
    g_windows.erase(std::find_if(g_windows.begin(), g_windows.end(),
                                 [window](const auto& w) { return w.get() == window; }));
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND handle, int showCommand) {
    Window* window = windowOf(handle);
    if (window == nullptr) return FALSE;
    BOOL wasVisible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    if (showCommand == SW_HIDE) {
        SDL_HideWindow(window->sdl);
    } else {
        SDL_ShowWindow(window->sdl);
        fitClientToOuterSize(window);
    }
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND handle) {
    return windowOf(handle) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) return FALSE;
    pumpEvents();
    return takeMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false)
               ? TRUE
               : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    char character = characterOf(static_cast<UINT>(msg->wParam), g_keyModifiers);
    if (character == 0) return FALSE;
    // the character message comes next, ahead of anything queued after the key
    MSG charMsg = *msg;
    charMsg.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    charMsg.wParam = static_cast<unsigned char>(character);
    g_queue.push_front({charMsg, g_keyModifiers});
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    Window* window = windowOf(msg->hwnd);
    if (window == nullptr) return 0;
    return window->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM) {
    Window* window = windowOf(handle);
    if (window == nullptr) return 0;
    switch (message) {
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4)  // Alt+F4: the system menu's Close
                return window->procedure(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0u) == SC_CLOSE) return window->procedure(handle, WM_CLOSE, 0, 0);
            return 0;
        case WM_CLOSE:
            DestroyWindow(handle);
            return 0;
        default:
            return 0;
    }
}

void WINAPI PostQuitMessage(int exitCode) {
    post(nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(exitCode)), 0);
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && windowOf(window) == nullptr) return FALSE;
    post(window, message, wParam, lParam);
    return TRUE;
}
