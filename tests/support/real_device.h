// The real Direct3D device of the platform layer on a window, for tests and benchmarks that
// draw and read pixels back: the window, the Direct3D object and the device, made with the
// viewer's present parameters and released in reverse order.
#pragma once

#include "d3d9.h"
#include "win32.h"

namespace test_support {

// The viewer's present parameters for a size x size back buffer: X8R8G8B8 (or the format
// given), a D16 depth buffer, windowed, discarded on present. They present immediately, so
// that nothing waits for the display.
D3DPRESENT_PARAMETERS presentParameters(UINT size = 800, D3DFORMAT format = D3DFMT_X8R8G8B8);

// Where a window goes, its client size and whether it is shown.
struct WindowPlace {
    int left = 0;
    int top = 0;
    int size = 800;
    bool shown = false;
    const char* title = "test";
};

// A window of the tests' own window class (registered on first use); null when it cannot be
// made. The caller destroys it.
HWND createTestWindow(const WindowPlace& place = {});

class RealDevice {
public:
    RealDevice() = default;
    // Window, Direct3D object and a size x size device of the given format; device() is null
    // when any of them cannot be made.
    explicit RealDevice(UINT size, D3DFORMAT format = D3DFMT_X8R8G8B8,
                        const WindowPlace& place = {});
    ~RealDevice() { close(); }
    RealDevice(const RealDevice&) = delete;
    RealDevice& operator=(const RealDevice&) = delete;

    // The window and the Direct3D object; false when either cannot be made.
    bool openWindow(const WindowPlace& place = {});
    // A device on the own window (or on the one given), with hardware vertex processing;
    // releases the device held before.
    HRESULT createDevice(D3DPRESENT_PARAMETERS parameters, HWND window = nullptr);

    // Releases the device, then the Direct3D object; the window stays.
    void release();
    // Releases everything and destroys the window.
    void close();

    HWND window() const { return window_; }
    IDirect3D9* d3d() const { return d3d_; }
    IDirect3DDevice9* device() const { return device_; }

private:
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

}  // namespace test_support
