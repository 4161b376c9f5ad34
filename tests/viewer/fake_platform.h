// Recording test doubles of the Windows, Direct3D 9 and D3DX9 calls the viewer makes. Every
// call appends one line to the event log; the objects they hand out are reference-counted
// fakes that stay alive until reset(), so a test can look at their counts after Release.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "d3d9.h"
#include "d3dx9.h"
#include "win32.h"

namespace fake {

// Handles the fakes hand out.
HWND windowHandle();
HINSTANCE instanceHandle();
HDC screenDc();

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

struct DrawTextCall {
    std::string text;
    INT count;
    RECT rect;
    DWORD format;
    D3DCOLOR color;
};

struct CreateFontCall {
    int height, width, escapement, orientation, weight;
    DWORD italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality,
        pitchAndFamily;
    std::string face;
};

struct CreateWindowCall {
    DWORD exStyle;
    std::string className;
    std::string title;
    DWORD style;
    int x, y, width, height;
    HWND parent;
    HMENU menu;
    HINSTANCE instance;
    void* param;
};

// What the fakes do; reset() restores these defaults (everything succeeds).
struct Config {
    // windows
    bool registerClassFails = false;
    bool createWindowFails = false;
    DWORD tickCount = 0;
    int pixelsPerInch = 96;
    bool createFontFails = false;
    std::function<void()> whileMessageBox;     // runs inside MessageBoxA, as its modal loop
    std::deque<MSG> queue;                     // taken out by PeekMessageA
    std::function<void(int frame)> onPresent;  // runs at the end of every Present
    int maxFrames = 200;                       // a loop still running then is ended

    // Direct3D 9
    bool createD3dFails = false;
    HRESULT displayModeResult = D3D_OK;
    D3DFORMAT displayFormat = D3DFMT_X8R8G8B8;
    HRESULT checkFormatResult = D3D_OK;
    HRESULT capsResult = D3D_OK;
    DWORD vertexProcessingCaps = 0x1FB;
    DWORD vertexShaderVersion = D3DVS_VERSION(3, 0);
    DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
    HRESULT createDeviceResult = D3D_OK;
    HRESULT presentResult = D3D_OK;

    // D3DX9
    HRESULT effectResult = D3D_OK;
    const char* effectErrors = nullptr;  // text of an error buffer handed back, if any
    UINT passes = 1;
    HRESULT beginResult = D3D_OK;
    HRESULT fontResult = D3D_OK;
};

// What the fakes saw, beyond the event log.
struct Record {
    std::vector<std::string> events;
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<DrawTextCall> drawTexts;
    std::vector<CreateFontCall> createFonts;
    std::vector<CreateWindowCall> createWindows;
    std::vector<WNDCLASSEXA> registeredClasses;
    std::vector<std::string> registeredClassNames;
    D3DPRESENT_PARAMETERS presentParameters{};
    HWND focusWindow = nullptr;
    DWORD behaviorFlags = 0;
    std::map<DWORD, D3DMATRIX> transforms;
    std::map<std::string, D3DXVECTOR4> vectors;
    std::map<std::string, D3DXMATRIX> matrices;
    std::map<std::string, IDirect3DBaseTexture9*> textures;
    int frames = 0;
    bool runaway = false;
    int overReleases = 0;  // Release calls on an object whose count was already 0
};

extern Config config;
extern Record record;

// Back to the defaults; frees every fake object.
void reset();
// Appends one formatted line to the event log.
void event(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints the event log to stderr when the process exits, followed by "END", so a death test
// can match what happened before the exit.
void dumpLogAtExit();
// The events that start with one of the prefixes, in order.
std::vector<std::string> eventsStartingWith(std::initializer_list<const char*> prefixes);
// The reference count of a fake object, and the name it has in the log ("texture#1").
LONG refsOf(IUnknown* object);
std::string nameOf(IUnknown* object);
// Every fake object made so far whose name begins with `kind` ("vertexbuffer").
std::vector<IUnknown*> objectsOfKind(const char* kind);

// Puts a key-down for the viewer's window into the queue.
void pushKey(WPARAM key);

}  // namespace fake
