// MessageBoxA: a modal box through SDL. While it is open, the calling thread runs the modal
// loop that Windows would run: the thread's window messages (key-downs among them) still
// reach their window procedures. Where no display can show a box, the caption and the text
// go to stderr and the answer is OK.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "window/window_internal.h"
#include "window/window_testing.h"

namespace platform {
namespace {

MessageBoxHook g_hook = nullptr;

Uint32 iconFlags(UINT type) {
    switch (type & 0xF0u) {
        case MB_ICONERROR:
            return SDL_MESSAGEBOX_ERROR;
        case MB_ICONWARNING:
            return SDL_MESSAGEBOX_WARNING;
        case MB_ICONINFORMATION:
            return SDL_MESSAGEBOX_INFORMATION;
        default:
            return 0;
    }
}

// Dispatches the thread's waiting messages, keeping WM_QUIT for the program's own loop.
void runModalLoopOnce() {
    pumpEvents();
    MSG msg;
    while (takeMessage(&msg, nullptr, 0, 0, true, true)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

void setMessageBoxHook(MessageBoxHook hook) {
    g_hook = hook;
}

}  // namespace platform

using namespace platform;

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (g_hook != nullptr) return g_hook(owner, text, caption, type);
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "Error";

    SDL_MessageBoxButtonData button{};
    button.flags =
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    button.buttonid = IDOK;
    button.text = "OK";
    SDL_MessageBoxData data{};
    data.flags = iconFlags(type);
    data.window = nullptr;  // owner-less, as the viewer's boxes are
    data.title = caption;
    data.message = text;
    data.numbuttons = 1;
    data.buttons = &button;

    int pressed = IDOK;
    int shown = -1;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // no window exists, so there is nothing to deliver messages to meanwhile
        shown = SDL_ShowMessageBox(&data, &pressed);
    } else {
        // the box waits on a thread of its own while this thread keeps the windows served
        std::atomic<bool> done{false};
        std::thread box([&] {
            shown = SDL_ShowMessageBox(&data, &pressed);
            done = true;
        });
        while (!done) {
            runModalLoopOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        box.join();
    }
    if (shown != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return IDOK;
    }
    return IDOK;
}
