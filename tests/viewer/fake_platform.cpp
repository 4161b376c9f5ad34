// The fake platform's log and object registry, and the Windows user-interface, GDI and
// kernel calls of the viewer.
#include "fake_platform.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fake_objects.h"

namespace fake {

// Both globals are replaced wholesale by reset(); record collects what the fakes saw, and config
// drives how they answer.
Config config;
Record record;

namespace {

// Owns every adopted fake object until reset(), so objects released to a count of 0 can still be
// inspected.
std::vector<std::unique_ptr<Tracked>> objects;
// Keeps one counter per kind, so numbering starts at 1 for each kind: the first buffer is buffer#1
// and the second device is device#2.
std::map<std::string, int> kindCounts;

// The fake handles are fixed integers cast to the handle type, with no object behind them.
template <class T>
T handle(uintptr_t value) {
    return reinterpret_cast<T>(value);
}

// Writes the whole event log to stderr, followed by END, once it is registered by dumpLogAtExit.
void dumpLog() {
    for (const std::string& line : record.events) fprintf(stderr, "%s\n", line.c_str());
    fprintf(stderr, "END\n");
}

}  // namespace

HWND windowHandle() {
    return handle<HWND>(0x1000);
}
HINSTANCE instanceHandle() {
    return handle<HINSTANCE>(0x2000);
}
HDC screenDc() {
    return handle<HDC>(0x3000);
}

void adopt(Tracked* object, const char* kind) {
    // The counter is pre-incremented, so the first object of a kind gets 1.
    object->name = std::string(kind) + "#" + std::to_string(++kindCounts[kind]);
    objects.emplace_back(object);
}

// Clears the registry and the counters as well as the configuration and record, so names restart
// at #1 afterwards.
void reset() {
    config = Config();
    record = Record();
    objects.clear();
    kindCounts.clear();
}

void event(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates to 1023 characters, so a longer event is cut rather than overflowing the
    // buffer.
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    record.events.push_back(line);
}

void dumpLogAtExit() {
    atexit(dumpLog);
}

// Keeps log order, and a line that matches several prefixes appears only once. The match is a
// plain prefix match, so "Release" also matches "ReleaseDC".
std::vector<std::string> eventsStartingWith(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& line : record.events) {
        for (const char* prefix : prefixes) {
            if (line.compare(0, strlen(prefix), prefix) == 0) {
                out.push_back(line);
                break;
            }
        }
    }
    return out;
}

LONG refsOf(IUnknown* object) {
    // Objects that are not from the registry, null included, give -1 here and "(none)" from
    // nameOf.
    Tracked* tracked = dynamic_cast<Tracked*>(object);
    return tracked ? tracked->refs() : -1;
}

std::string nameOf(IUnknown* object) {
    Tracked* tracked = dynamic_cast<Tracked*>(object);
    return tracked ? tracked->name : "(none)";
}

std::vector<IUnknown*> objectsOfKind(const char* kind) {
    std::vector<IUnknown*> out;
    for (const auto& object : objects) {
        // The name has to be the kind followed directly by '#', so "buffer" does not match
        // "vertexbuffer#1". The short-circuit keeps the index within a name that is too short.
        if (object->name.compare(0, strlen(kind), kind) == 0 && object->name[strlen(kind)] == '#')
            out.push_back(dynamic_cast<IUnknown*>(object.get()));
    }
    return out;
}

void pushKey(WPARAM key) {
    MSG msg{};
    msg.hwnd = windowHandle();
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    // An lParam of 1 is a repeat count of one.
    msg.lParam = 1;
    config.queue.push_back(msg);
}

}  // namespace fake

using fake::config;
using fake::event;
using fake::record;

// ---- window class, window and message loop ----------------------------------------------

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    event("RegisterClassExA %s", wc->lpszClassName);
    // A configured failure returns 0 before anything is recorded. Otherwise the class is kept so
    // that DispatchMessageA can reach its window procedure.
    if (config.registerClassFails) return 0;
    record.registeredClasses.push_back(*wc);
    record.registeredClassNames.push_back(wc->lpszClassName);
    return 0xC001;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    event("UnregisterClassA %s %p", className, (void*)instance);
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, void* param) {
    event("CreateWindowExA %s", className);
    record.createWindows.push_back({exStyle, className, windowName, style, x, y, width, height,
                                    parent, menu, instance, param});
    // The creation arguments are recorded even when creation is set to fail.
    return config.createWindowFails ? nullptr : fake::windowHandle();
}

BOOL WINAPI DestroyWindow(HWND window) {
    event("DestroyWindow %p", (void*)window);
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    event("ShowWindow %p %d", (void*)window, showCommand);
    return FALSE;
}

BOOL WINAPI UpdateWindow(HWND window) {
    event("UpdateWindow %p", (void*)window);
    return TRUE;
}

BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    // An empty queue returns FALSE; otherwise the front message is copied and removed only when
    // PM_REMOVE is set.
    if (config.queue.empty()) {
        event("PeekMessageA %p %u %u %u: none", (void*)window, filterMin, filterMax, removeFlags);
        return FALSE;
    }
    *msg = config.queue.front();
    if (removeFlags & PM_REMOVE) config.queue.pop_front();
    event("PeekMessageA %p %u %u %u: 0x%04x", (void*)window, filterMin, filterMax, removeFlags,
          msg->message);
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    event("TranslateMessage 0x%04x", msg->message);
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    event("DispatchMessageA 0x%04x", msg->message);
    // Messages with no window, such as the WM_QUIT posted by PostQuitMessage, are not dispatched.
    // The others go to the most recently registered class's procedure, whatever their window.
    if (msg->hwnd == nullptr || record.registeredClasses.empty()) return 0;
    return record.registeredClasses.back().lpfnWndProc(msg->hwnd, msg->message, msg->wParam,
                                                       msg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    event("DefWindowProcA %p 0x%04x %lu %ld", (void*)window, message, (unsigned long)wParam,
          (long)lParam);
    return 0x5A5A;
}

void WINAPI PostQuitMessage(int exitCode) {
    event("PostQuitMessage %d", exitCode);
    MSG msg{};
    // The message has no window, so it is returned by PeekMessageA but never reaches a window
    // procedure.
    msg.message = WM_QUIT;
    msg.wParam = (WPARAM)exitCode;
    config.queue.push_back(msg);
}

// Queues the message without logging it, so it shows only when PeekMessageA takes it.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    config.queue.push_back(msg);
    return TRUE;
}

// ---- resources, dialogs, time -------------------------------------------------------------

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName) {
    event("LoadIconA %p %lu", (void*)instance, (unsigned long)(uintptr_t)iconName);
    // Each icon and cursor handle is offset by its resource id, so distinct ids give distinct
    // handles.
    return reinterpret_cast<HICON>(0x4000 + (uintptr_t)iconName);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    event("LoadCursorA %p %lu", (void*)instance, (unsigned long)(uintptr_t)cursorName);
    return reinterpret_cast<HCURSOR>(0x5000 + (uintptr_t)cursorName);
}

HGDIOBJ WINAPI GetStockObject(int object) {
    event("GetStockObject %d", object);
    return reinterpret_cast<HGDIOBJ>(0x6000 + object);
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    event("MessageBoxA %s %u: %s", caption, type, text);
    record.messageBoxes.push_back({owner, text, caption, type});
    // The hook runs while the box counts as open, letting a test act before IDOK is returned.
    if (config.whileMessageBox) config.whileMessageBox();
    return IDOK;
}

DWORD WINAPI GetTickCount(void) {
    // Time only advances when a test changes tickCount.
    return config.tickCount;
}

// ---- GDI ------------------------------------------------------------------------------------

HDC WINAPI GetDC(HWND window) {
    event("GetDC %p", (void*)window);
    return fake::screenDc();
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    event("GetDeviceCaps %p %d", (void*)dc, index);
    // Only LOGPIXELSY has a configured answer; any other index gives 0.
    return index == LOGPIXELSY ? config.pixelsPerInch : 0;
}

int WINAPI ReleaseDC(HWND window, HDC dc) {
    event("ReleaseDC %p %p", (void*)window, (void*)dc);
    return 1;
}

int WINAPI MulDiv(int number, int numerator, int denominator) {
    // Rounds to nearest: MulDiv(11, 96, 72) is 14.67, which gives 15.
    return (int)std::lround((double)number * numerator / denominator);
}

BOOL WINAPI SetRect(RECT* rect, int left, int top, int right, int bottom) {
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
    return TRUE;
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR faceName) {
    event("CreateFontA %d %s", height, faceName);
    record.createFonts.push_back({height, width, escapement, orientation, weight, italic, underline,
                                  strikeOut, charSet, outPrecision, clipPrecision, quality,
                                  pitchAndFamily, faceName});
    // The arguments are recorded whether or not creation is set to fail. A failure returns a null
    // handle.
    return config.createFontFails ? nullptr : reinterpret_cast<HFONT>(0x7000);
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    event("DeleteObject %p", (void*)object);
    return TRUE;
}
