// The Direct3D object: the one adapter, its display mode, formats and capabilities, and
// device creation.
#include <new>

#include "device/com_object.h"
#include "device/device.h"
#include "window/window_internal.h"

namespace platform {
namespace {

// Capability bits, with Direct3D 9's values.
constexpr DWORD kDevCapsHwTransformAndLight = 0x00010000;
constexpr DWORD kDevCapsDrawPrimitives2Ex = 0x00008000;
constexpr DWORD kDevCapsHwRasterization = 0x00080000;
constexpr DWORD kMiscCapsMaskZ = 0x00000002;
constexpr DWORD kMiscCapsCullNone = 0x00000010;
constexpr DWORD kMiscCapsCullCw = 0x00000020;
constexpr DWORD kMiscCapsCullCcw = 0x00000040;
constexpr DWORD kMiscCapsColorWriteEnable = 0x00000080;
constexpr DWORD kMiscCapsBlendOp = 0x00000800;
constexpr DWORD kVertexProcessingTexGen = 0x00000001;
constexpr DWORD kVertexProcessingLocalViewer = 0x00000020;

// The single adapter of this layer, which accepts only D3DADAPTER_DEFAULT and D3DDEVTYPE_HAL.
class Direct3D final : public ComObject<IDirect3D9> {
public:
    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != D3DADAPTER_DEFAULT || mode == nullptr) return D3DERR_INVALIDCALL;
        SDL_DisplayMode desktop{};
        // SDL returns nonzero on failure; the mode is that of display 0.
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return D3DERR_NOTAVAILABLE;
        mode->Width = static_cast<UINT>(desktop.w);
        mode->Height = static_cast<UINT>(desktop.h);
        mode->RefreshRate = static_cast<UINT>(desktop.refresh_rate);
        // The desktop format is reported as X8R8G8B8 whatever SDL says, which matches the only
        // adapter format CheckDeviceFormat accepts.
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                              DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override {
        if (adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        if (adapterFormat != D3DFMT_X8R8G8B8) return D3DERR_NOTAVAILABLE;
        bool colour = checkFormat == D3DFMT_X8R8G8B8 || checkFormat == D3DFMT_A8R8G8B8;
        bool depth = checkFormat == D3DFMT_D16 || checkFormat == D3DFMT_D24X8 ||
                     checkFormat == D3DFMT_D24S8 || checkFormat == D3DFMT_D32;
        // Depth-stencil usage is accepted only for surfaces in one of the four depth formats.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return depth && resourceType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
        // Render targets and automatic mipmaps are refused for every format.
        if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP)) return D3DERR_NOTAVAILABLE;
        // Otherwise textures and surfaces take only the two 32-bit colour formats: A8R8G8B8 with
        // usage 0 on a texture succeeds, but the same format with D3DUSAGE_RENDERTARGET does not.
        if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_SURFACE)
            return colour ? D3D_OK : D3DERR_NOTAVAILABLE;
        return D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override {
        if (adapter != D3DADAPTER_DEFAULT || caps == nullptr) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        // before a device there is no GL context to ask: the device's own limit, which every
        // GL 3.3 part (of Direct3D 10's class, 8192 and up) and Mesa's renderers reach
        *caps = deviceCaps(adapter, kMaxTextureSize);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** returnedDeviceInterface) override {
        if (returnedDeviceInterface == nullptr) return D3DERR_INVALIDCALL;
        *returnedDeviceInterface = nullptr;
        // The output is already null, so every failure below leaves the caller with null.
        if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        Device* device = nullptr;
        HRESULT result = Device::create(focusWindow, parameters, &device);
        // The device is handed out only when Device::create succeeds.
        if (SUCCEEDED(result)) *returnedDeviceInterface = device;
        return result;
    }

private:
    // A private destructor stops code outside the class from deleting an instance or making one on
    // the stack.
    ~Direct3D() override = default;
};

}  // namespace

D3DCAPS9 deviceCaps(UINT adapter, UINT maxTextureSize) {
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = adapter;
    caps.DevCaps =
        kDevCapsHwTransformAndLight | kDevCapsDrawPrimitives2Ex | kDevCapsHwRasterization;
    caps.PrimitiveMiscCaps = kMiscCapsMaskZ | kMiscCapsCullNone | kMiscCapsCullCw |
                             kMiscCapsCullCcw | kMiscCapsColorWriteEnable | kMiscCapsBlendOp;
    caps.MaxTextureWidth = maxTextureSize;
    caps.MaxTextureHeight = maxTextureSize;
    // Limits that match the device code: one stream, as SetStreamSource takes only stream 0, one
    // texture per sampler stage, and as many vertex constants as setConstants accepts.
    caps.MaxPrimitiveCount = 0x00FFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 2048;
    caps.MaxSimultaneousTextures = kSamplerStageCount;
    caps.VertexProcessingCaps = kVertexProcessingTexGen | kVertexProcessingLocalViewer;
    // GL 3.3 runs everything shader model 3.0 asks for
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    // setConstants refuses any register at or beyond kConstantRegisterCount.
    caps.MaxVertexShaderConst = kConstantRegisterCount;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    return caps;
}

}  // namespace platform

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    // A wrong SDK version or a video subsystem that fails to start yields null.
    if (sdkVersion != D3D_SDK_VERSION || !platform::initVideo()) return nullptr;
    // The nothrow new gives null instead of throwing when allocation fails.
    return new (std::nothrow) platform::Direct3D();
}
