/*
 * Opens a window of its own class, a Direct3D object and a hardware device on that window, for
 * tests that need the real platform. The class is registered once per process, and the window uses
 * the default procedure, so it reacts to nothing. RealDevice builds its parts in the order window,
 * Direct3D object, device, and release() and close() undo them in reverse. openWindow() must
 * succeed before createDevice() can, since createDevice() needs the Direct3D object.
 */
#include "real_device.h"

namespace test_support {

namespace {

constexpr const char* kWindowClass = "TestSupportWindow";

bool registerWindowClass() {
    // A function-local static is initialized only once, so registration runs on the first call
    // alone; a failed registration is remembered and never retried.
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = kWindowClass;
        return RegisterClassExA(&wc) != 0;
    }();
    return registered;
}

}  // namespace

D3DPRESENT_PARAMETERS presentParameters(UINT size, D3DFORMAT format) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = size;
    pp.BackBufferHeight = size;
    pp.BackBufferFormat = format;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

HWND createTestWindow(const WindowPlace& place) {
    if (!registerWindowClass()) return nullptr;
    DWORD style = WS_OVERLAPPEDWINDOW | (place.shown ? WS_VISIBLE : 0);
    return CreateWindowExA(0, kWindowClass, place.title, style, place.left, place.top, place.size,
                           place.size, nullptr, nullptr, nullptr, nullptr);
}

RealDevice::RealDevice(UINT size, D3DFORMAT format, const WindowPlace& place) {
    if (openWindow(place)) createDevice(presentParameters(size, format));
}

bool RealDevice::openWindow(const WindowPlace& place) {
    close();
    window_ = createTestWindow(place);
    if (window_ == nullptr) return false;
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    return d3d_ != nullptr;
}

// CreateDevice takes the parameters through a non-const pointer, so taking them by value leaves
// the caller's copy as it was.
HRESULT RealDevice::createDevice(D3DPRESENT_PARAMETERS parameters, HWND window) {
    if (device_ != nullptr) device_->Release();
    device_ = nullptr;
    if (d3d_ == nullptr) return D3DERR_INVALIDCALL;
    HRESULT hr =
        d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window != nullptr ? window : window_,
                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device_);
    // Resetting here means a failed call never leaves behind whatever CreateDevice wrote into the
    // out pointer.
    if (FAILED(hr)) device_ = nullptr;
    return hr;
}

void RealDevice::release() {
    if (device_ != nullptr) device_->Release();
    if (d3d_ != nullptr) d3d_->Release();
    device_ = nullptr;
    d3d_ = nullptr;
}

void RealDevice::close() {
    release();
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
}

}  // namespace test_support
