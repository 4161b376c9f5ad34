// The Windows user-interface, GDI and kernel subset the viewer is written against,
// implemented over SDL2 (window/). Only what the viewer calls is declared here.
#pragma once

#include <cstdint>

// ---- basic types ----------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t HRESULT;
typedef WORD ATOM;
// Pointer-sized integers, so a message parameter or result can hold a pointer; window.cpp packs
// key bits and the client size into LPARAM, and a sign-extended exit code into WPARAM.
typedef intptr_t LPARAM;
typedef uintptr_t WPARAM;
typedef intptr_t LRESULT;
typedef void* HANDLE;
typedef char* LPSTR;
typedef const char* LPCSTR;

// Opaque handles: each is a pointer to a type of its own so that they cannot be mixed up.
#define PLATFORM_DECLARE_HANDLE(name) \
    struct name##__;                  \
    typedef struct name##__* name
PLATFORM_DECLARE_HANDLE(HWND);
PLATFORM_DECLARE_HANDLE(HINSTANCE);
PLATFORM_DECLARE_HANDLE(HICON);
PLATFORM_DECLARE_HANDLE(HMENU);
PLATFORM_DECLARE_HANDLE(HDC);
PLATFORM_DECLARE_HANDLE(HGDIOBJ);
#undef PLATFORM_DECLARE_HANDLE
// HCURSOR is HICON, and HBRUSH and HFONT are HGDIOBJ, so these convert without a cast; a stock
// object from GetStockObject can go straight into a class's hbrBackground.
typedef HICON HCURSOR;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HFONT;

#define WINAPI
#define CALLBACK
#define TRUE 1
#define FALSE 0

// ---- status codes -------------------------------------------------------------
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)
// Success is judged by sign alone, so SUCCEEDED(S_FALSE) is true, while each E_ code has its top
// bit set and turns negative once cast to the signed HRESULT.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// ---- records --------------------------------------------------------------
struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// RegisterClassExA needs lpszClassName and lpfnWndProc non-null and keeps a copy of the record
// with its name pointer cleared; CreateWindowExA takes the procedure and the icon from that copy.
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};
typedef WNDCLASSEXA WNDCLASSEX;

// ---- constants ----------------------------------------------------------------
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEA(i)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

// Of the style bits, CreateWindowExA reads only WS_THICKFRAME, which makes the window resizable,
// and WS_VISIBLE, without which it is created hidden.
#define WS_OVERLAPPED 0x00000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_VISIBLE 0x10000000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
// WM_KEYDOWN through WM_SYSCHAR form one range, 0x0100 to 0x0106; removing any of them from the
// queue records its modifier keys for TranslateMessage.
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSCOMMAND 0x0112
#define SC_CLOSE 0xF060

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Virtual-key codes. Letters and main-keyboard digits use their ASCII upper-case codes.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
// F1 to F12 run consecutively from 0x70, so VK_F4 is F1 + 3; DefWindowProcA turns WM_SYSKEYDOWN
// with VK_F4 into SC_CLOSE.
#define VK_F1 0x70
#define VK_F4 0x73

#define MB_OK 0x00000000L
// The icon values lie within bits 0xF0, which MessageBoxA masks to choose SDL's icon; any other
// value there gives no icon flag.
#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define IDOK 1

#define BLACK_BRUSH 4
// GetDeviceCaps answers only this index, on the handle GetDC returns, with the display's vertical
// DPI rounded, or 96 when SDL gives none.
#define LOGPIXELSY 90

#define FW_DONTCARE 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

// ---- window class, window and message loop -------------------------------------
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc);
BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance);
// width and height are the outer size: once the window manager's frame is known, the client is
// shrunk so client plus frame equals it; exStyle, parent, menu, instance and param are ignored.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, void* param);
// The procedure receives WM_DESTROY while the window still exists; after that, the window's queued
// messages are dropped.
BOOL WINAPI DestroyWindow(HWND window);
BOOL WINAPI ShowWindow(HWND window, int showCommand);
BOOL WINAPI UpdateWindow(HWND window);
// Polls SDL into the queue first; a 0, 0 filter takes every message, and WM_QUIT is taken whatever
// the filter says.
BOOL WINAPI PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Queues the WM_CHAR or WM_SYSCHAR at the queue's front, with the modifiers of the last key
// message removed rather than any stored in msg.
BOOL WINAPI TranslateMessage(const MSG* msg);
LRESULT WINAPI DispatchMessageA(const MSG* msg);
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int exitCode);
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- resources --------------------------------------------------------------------
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR iconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursorName);
HGDIOBJ WINAPI GetStockObject(int object);

// ---- dialogs, time ----------------------------------------------------------------
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
DWORD WINAPI GetTickCount(void);

// ---- GDI --------------------------------------------------------------------------
HDC WINAPI GetDC(HWND window);
int WINAPI GetDeviceCaps(HDC dc, int index);
int WINAPI ReleaseDC(HWND window, HDC dc);
// Rounds half away from zero on a 64-bit product and gives -1 for a zero denominator or a result
// above INT_MAX: MulDiv(5, 1, 2) is 3, MulDiv(-5, 1, 2) is -3.
int WINAPI MulDiv(int number, int numerator, int denominator);
BOOL WINAPI SetRect(RECT* rect, int left, int top, int right, int bottom);
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR faceName);
BOOL WINAPI DeleteObject(HGDIOBJ object);

// ---- the program's entry --------------------------------------------------------
// Defined by the program; the platform's main() calls it and exits with its result.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);
