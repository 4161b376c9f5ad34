// MessageBoxA: a modal box through SDL. SDL's box runs its own event loop and must run on
// the thread of the program's windows, so while it is open the windows' own messages (key-downs
// among them) wait in SDL's queue and arrive after the box has closed. Where no display can show
// a box, the caption and the text go to stderr and the answer is OK.
#include <cstdio>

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
    int shown = SDL_ShowMessageBox(&data, &pressed);
    if (shown != 0) std::fprintf(stderr, "%s: %s\n", caption, text);
    return IDOK;  // the box's only button
}
