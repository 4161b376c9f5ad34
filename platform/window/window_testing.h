// Test hooks of the window system: lets a test stand in for the message box, which would
// otherwise wait for a person to press its button.
#pragma once

#include "win32.h"

namespace platform {

// Called by MessageBoxA in place of the real box while set; its result is MessageBoxA's.
using MessageBoxHook = int (*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void setMessageBoxHook(MessageBoxHook hook);

}  // namespace platform
