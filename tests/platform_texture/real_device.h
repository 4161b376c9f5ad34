// A real Direct3D device on a hidden 800 x 800 window, for tests that read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "d3d9.h"
#include "device/device_testing.h"

namespace testing_device {

// Holds a hidden window, the Direct3D object and the device made on it. If a step fails, the
// members after it stay null and device() returns null, so each test asserts on it before drawing.
class RealDevice {
public:
    RealDevice() {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "d3dx_real_device_test";
        // The result is not checked: a second RealDevice in the same process registers the same
        // class name again, and CreateWindowExA still finds the class by that name.
        RegisterClassExA(&wc);
        window_ = CreateWindowExA(0, wc.lpszClassName, "d3dx test", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                  800, nullptr, nullptr, nullptr, nullptr);
        if (window_ == nullptr) return;
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        if (d3d_ == nullptr) return;
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 800;
        // X8R8G8B8 leaves the top byte of each back-buffer pixel without meaning, which is why
        // picture() masks it away.
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_))) {
            // Set back to null so that the destructor and device() never see whatever CreateDevice
            // may have left in it.
            device_ = nullptr;
        }
    }
    ~RealDevice() {
        // Releases in reverse order of creation: first the device, then the Direct3D object that
        // made it, and last the window it presents to.
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        if (window_) DestroyWindow(window_);
    }
    IDirect3DDevice9* device() const { return device_; }

    // The back buffer's RGB (alpha dropped), first row the top one.
    std::vector<uint32_t> picture() {
        std::vector<uint32_t> argb;
        UINT width = 0, height = 0;
        EXPECT_TRUE(platform::readBackBuffer(device_, &argb, &width, &height));
        EXPECT_EQ(width, 800u);
        EXPECT_EQ(height, 800u);
        // For example, 0xFF906030 becomes 0x906030, so pixels can be compared as plain 0xRRGGBB
        // values.
        for (uint32_t& p : argb) p &= 0xFFFFFF;
        return argb;
    }

private:
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

}  // namespace testing_device
