// A base double of the Direct3D object, as the device doubles are: one adapter, a display
// mode of zeros, every format taken, the null device's caps, and that one device handed out
// to every CreateDevice. A test folder's fake derives from it and overrides what it records.
#pragma once

#include "d3d9.h"
#include "device_double.h"

namespace test_support {

template <Ownership kOwnership = Ownership::DeletedAtZero>
class NullDirect3D : public Counted<IDirect3D9, kOwnership> {
public:
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
        *mode = D3DDISPLAYMODE{};
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                              D3DFORMAT) override {
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE type, D3DCAPS9* caps) override {
        HRESULT hr = device_.GetDeviceCaps(caps);
        caps->DeviceType = type;
        return hr;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                         IDirect3DDevice9** device) override {
        return handOut(&device_, device);
    }

private:
    NullDevice device_;
};

}  // namespace test_support
