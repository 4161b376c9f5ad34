// What the rest of the platform layer needs from the window system.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "win32.h"

namespace platform {

// The SDL window behind a window handle; null when the handle names no live window. Every
// window is created with SDL_WINDOW_OPENGL, ready for an OpenGL 3.3 core context.
SDL_Window* sdlWindowOf(HWND window);

// Brings up SDL's video subsystem once per process; false when no video driver works.
bool initVideo();

// Icon resource 129 as 32 x 32 ARGB pixels, rows top to bottom.
constexpr int kIconSize = 32;
void iconPixels(uint32_t argb[kIconSize * kIconSize]);

// Keyboard translation (keyboard.cpp).
// The Windows virtual-key code of an SDL key, or 0 when it has none.
UINT virtualKeyOf(SDL_Keycode key);
// The character that a key-down of virtualKey gives with these modifiers, or 0 when none.
char characterOf(UINT virtualKey, SDL_Keymod modifiers);

}  // namespace platform

namespace platform {

// The thread's message queue (window.cpp).
// Moves every waiting SDL event into the queue as window messages; never blocks.
void pumpEvents();
// Takes the first queued message that matches the filter (window null: any; range 0..0:
// all), leaving it queued unless remove; leaves WM_QUIT alone when skipQuit.
bool takeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove, bool skipQuit);

}  // namespace platform
