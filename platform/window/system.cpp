// Resources, stock objects, the tick count and the GDI calls of the screen's device context.
#include <time.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "window/window_internal.h"

namespace platform {
namespace {

// Handles that only need to be told apart: each is the address of a byte of its own.
unsigned char g_icon129;
unsigned char g_arrowCursor;
unsigned char g_stockObjects[20];
unsigned char g_screenDc;

constexpr int kDefaultDpi = 96;
constexpr WORD kIconResource = 129;
constexpr WORD kArrowCursor = 32512;
constexpr int kLastStockObject = 19;

WORD resourceId(LPCSTR name) {
    uintptr_t value = reinterpret_cast<uintptr_t>(name);
    return value <= 0xFFFF ? static_cast<WORD>(value) : 0;
}

}  // namespace
}  // namespace platform

using namespace platform;

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR iconName) {
    // the program's one icon resource; named resources do not exist
    return resourceId(iconName) == kIconResource ? reinterpret_cast<HICON>(&g_icon129) : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    // SDL's default cursor is the system arrow, so the handle only needs to exist
    if (instance != nullptr || resourceId(cursorName) != kArrowCursor) return nullptr;
    return reinterpret_cast<HCURSOR>(&g_arrowCursor);
}

HGDIOBJ WINAPI GetStockObject(int object) {
    if (object < 0 || object > kLastStockObject) return nullptr;
    return reinterpret_cast<HGDIOBJ>(&g_stockObjects[object]);
}

DWORD WINAPI GetTickCount(void) {
    // milliseconds since the system started, suspend included; wraps at 2^32 as on Windows
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

HDC WINAPI GetDC(HWND) {
    return reinterpret_cast<HDC>(&g_screenDc);
}

int WINAPI ReleaseDC(HWND, HDC dc) {
    return dc == reinterpret_cast<HDC>(&g_screenDc) ? 1 : 0;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    if (dc != reinterpret_cast<HDC>(&g_screenDc) || index != LOGPIXELSY) return 0;
    float vertical = 0.0f;
    if (!initVideo() || SDL_GetDisplayDPI(0, nullptr, nullptr, &vertical) != 0 ||
        !(vertical > 0.0f))
        return kDefaultDpi;
    return static_cast<int>(std::lround(vertical));
}

int WINAPI MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // rounded half away from zero, with a 64-bit product, as Windows does
    int64_t product = static_cast<int64_t>(number) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    uint64_t magnitude =
        product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
    uint64_t divisor = denominator < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(denominator))
                                       : static_cast<uint64_t>(denominator);
    uint64_t quotient = (magnitude + divisor / 2) / divisor;
    if (quotient > static_cast<uint64_t>(std::numeric_limits<int>::max())) return -1;
    return negative ? -static_cast<int>(quotient) : static_cast<int>(quotient);
}

BOOL WINAPI SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (rect == nullptr) return FALSE;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
    return TRUE;
}
