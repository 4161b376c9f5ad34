// Recording doubles of the Direct3D 9 objects and the D3DX9 effect, font, buffer and
// texture loader.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fake_objects.h"

using fake::config;
using fake::Counted;
using fake::event;
using fake::record;

namespace {

struct FakeVertexBuffer : Counted<IDirect3DVertexBuffer9> {
    std::vector<unsigned char> bytes;
    DWORD fvf = 0;
    bool locked = false;

    HRESULT GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        event("Lock %s %u %u %u", name.c_str(), offset, size, flags);
        if (locked || offset != 0 || size != 0) return D3DERR_INVALIDCALL;
        locked = true;
        *data = bytes.data();
        return D3D_OK;
    }
    HRESULT Unlock() override {
        event("Unlock %s", name.c_str());
        locked = false;
        return D3D_OK;
    }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override {
        memset(desc, 0, sizeof(*desc));
        desc->Size = (UINT)bytes.size();
        desc->FVF = fvf;
        return D3D_OK;
    }
};

struct FakeTexture : Counted<IDirect3DTexture9> {
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }
};

HRESULT unexpected(const char* call) {
    event("unexpected %s", call);
    return D3DERR_INVALIDCALL;
}

struct FakeDevice : Counted<IDirect3DDevice9> {
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override {
        event("Clear %u %p 0x%x 0x%08x %g %u", count, rects, flags, color, z, stencil);
        return D3D_OK;
    }
    HRESULT BeginScene() override {
        event("BeginScene");
        return D3D_OK;
    }
    HRESULT EndScene() override {
        event("EndScene");
        return D3D_OK;
    }
    HRESULT Present(const RECT* source, const RECT* dest, HWND window,
                    const RGNDATA* dirty) override {
        event("Present %p %p %p %p", (const void*)source, (const void*)dest, (void*)window,
              (const void*)dirty);
        int frame = record.frames++;
        if (config.onPresent) config.onPresent(frame);
        if (record.frames >= config.maxFrames && !record.runaway) {
            record.runaway = true;
            PostQuitMessage(0);
        }
        return config.presentResult;
    }
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return unexpected("device GetDeviceCaps"); }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return unexpected("SetViewport"); }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return unexpected("GetViewport"); }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        event("SetRenderState %u %u", state, value);
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override {
        return unexpected("GetRenderState");
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        event("SetTransform %u", state);
        record.transforms[state] = *matrix;
        return D3D_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override {
        return unexpected("GetTransform");
    }
    HRESULT SetMaterial(const D3DMATERIAL9*) override {
        event("SetMaterial");
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return unexpected("GetMaterial"); }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override {
        if (length == 0 || buffer == nullptr || shared != nullptr) {
            event("CreateVertexBuffer %u 0x%x 0x%x %u: refused", length, usage, fvf, pool);
            return D3DERR_INVALIDCALL;
        }
        FakeVertexBuffer* created = new FakeVertexBuffer();
        fake::adopt(created, "vertexbuffer");
        created->bytes.resize(length);
        created->fvf = fvf;
        event("CreateVertexBuffer %u 0x%x 0x%x %u: %s", length, usage, fvf, pool,
              created->name.c_str());
        *buffer = created;
        return D3D_OK;
    }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**,
                          HANDLE*) override {
        return unexpected("CreateTexture");
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                            UINT stride) override {
        event("SetStreamSource %u %s %u %u", stream, fake::nameOf(data).c_str(), offset, stride);
        return D3D_OK;
    }
    HRESULT SetFVF(DWORD fvf) override {
        event("SetFVF 0x%x", fvf);
        return D3D_OK;
    }
    HRESULT GetFVF(DWORD*) override { return unexpected("GetFVF"); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        event("DrawPrimitive %u %u %u", type, start, count);
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override {
        return unexpected("DrawPrimitiveUP");
    }

    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override {
        return unexpected("device SetTexture");
    }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return unexpected("GetTexture"); }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override {
        return unexpected("SetSamplerState");
    }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override {
        return unexpected("GetSamplerState");
    }

    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override {
        return unexpected("CreateVertexShader");
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override {
        return unexpected("SetVertexShader");
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9**) override {
        return unexpected("GetVertexShader");
    }
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override {
        return unexpected("SetVertexShaderConstantF");
    }
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override {
        return unexpected("CreatePixelShader");
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return unexpected("SetPixelShader"); }
    HRESULT GetPixelShader(IDirect3DPixelShader9**) override {
        return unexpected("GetPixelShader");
    }
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override {
        return unexpected("SetPixelShaderConstantF");
    }
};

struct FakeDirect3D : Counted<IDirect3D9> {
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        event("GetAdapterDisplayMode %u", adapter);
        if (FAILED(config.displayModeResult)) return config.displayModeResult;
        mode->Width = 1280;
        mode->Height = 1024;
        mode->RefreshRate = 60;
        mode->Format = config.displayFormat;
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
        event("CheckDeviceFormat %u %u %u %u %u %u", adapter, type, adapterFormat, usage,
              resourceType, checkFormat);
        return config.checkFormatResult;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        event("GetDeviceCaps %u %u", adapter, type);
        if (FAILED(config.capsResult)) return config.capsResult;
        memset(caps, 0, sizeof(*caps));
        caps->DeviceType = type;
        caps->VertexProcessingCaps = config.vertexProcessingCaps;
        caps->VertexShaderVersion = config.vertexShaderVersion;
        caps->PixelShaderVersion = config.pixelShaderVersion;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behavior,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        event("CreateDevice %u %u %p 0x%x", adapter, type, (void*)focusWindow, behavior);
        record.focusWindow = focusWindow;
        record.behaviorFlags = behavior;
        record.presentParameters = *parameters;
        if (FAILED(config.createDeviceResult)) return config.createDeviceResult;
        FakeDevice* created = new FakeDevice();
        fake::adopt(created, "device");
        *device = created;
        return D3D_OK;
    }
};

struct FakeBuffer : Counted<ID3DXBuffer> {
    std::vector<char> text;
    void* GetBufferPointer() override {
        event("GetBufferPointer %s", name.c_str());
        return text.data();
    }
    DWORD GetBufferSize() override { return (DWORD)text.size(); }
};

struct FakeEffect : Counted<ID3DXEffect> {
    D3DXHANDLE technique = nullptr;

    HRESULT SetTechnique(D3DXHANDLE name) override {
        event("effect SetTechnique %s", name);
        technique = name;
        return D3D_OK;
    }
    D3DXHANDLE GetCurrentTechnique() override { return technique; }
    HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override {
        event("effect SetVector %s", parameter);
        record.vectors[parameter] = *vector;
        return D3D_OK;
    }
    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override {
        event("effect SetMatrix %s", parameter);
        record.matrices[parameter] = *matrix;
        return D3D_OK;
    }
    HRESULT SetFloat(D3DXHANDLE parameter, float) override {
        event("effect SetFloat %s", parameter);
        return D3D_OK;
    }
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
        event("effect SetTexture %s %s", parameter,
              texture ? fake::nameOf(texture).c_str() : "(none)");
        record.textures[parameter] = texture;
        return D3D_OK;
    }
    HRESULT Begin(UINT* passes, DWORD flags) override {
        event("effect Begin 0x%x", flags);
        if (FAILED(config.beginResult)) return config.beginResult;
        *passes = config.passes;
        return D3D_OK;
    }
    HRESULT Pass(UINT pass) override {
        event("effect Pass %u", pass);
        return D3D_OK;
    }
    HRESULT End() override {
        event("effect End");
        return D3D_OK;
    }
};

struct FakeFont : Counted<ID3DXFont> {
    HRESULT Begin() override {
        event("font Begin");
        return D3D_OK;
    }
    INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override {
        event("font DrawTextA %s", text);
        record.drawTexts.push_back({text, count, *rect, format, color});
        return 15;
    }
    HRESULT End() override {
        event("font End");
        return D3D_OK;
    }
};

}  // namespace

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    event("Direct3DCreate9 %u", sdkVersion);
    if (config.createD3dFails || sdkVersion != D3D_SDK_VERSION) return nullptr;
    FakeDirect3D* created = new FakeDirect3D();
    fake::adopt(created, "d3d");
    return created;
}

HRESULT WINAPI D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile,
                                         const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                         DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                         LPD3DXBUFFER* errors) {
    event("D3DXCreateEffectFromFileA %s %s defines=%p include=%p flags=%u pool=%p",
          fake::nameOf(device).c_str(), srcFile, (const void*)defines, (void*)include, flags,
          (void*)pool);
    if (errors && config.effectErrors) {
        FakeBuffer* buffer = new FakeBuffer();
        fake::adopt(buffer, "buffer");
        buffer->text.assign(config.effectErrors,
                            config.effectErrors + strlen(config.effectErrors) + 1);
        *errors = buffer;
    }
    if (FAILED(config.effectResult)) return config.effectResult;
    FakeEffect* created = new FakeEffect();
    fake::adopt(created, "effect");
    *effect = created;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateFont(LPDIRECT3DDEVICE9 device, HFONT font, LPD3DXFONT* out) {
    event("D3DXCreateFont %s %p", fake::nameOf(device).c_str(), (void*)font);
    if (FAILED(config.fontResult)) return config.fontResult;
    FakeFont* created = new FakeFont();
    fake::adopt(created, "font");
    *out = created;
    return D3D_OK;
}

// Succeeds when the file can be opened; its content is not looked at.
HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile,
                                          LPDIRECT3DTEXTURE9* texture) {
    FILE* file = fopen(srcFile, "rb");
    if (file == nullptr) {
        event("D3DXCreateTextureFromFileA %s %s: missing", fake::nameOf(device).c_str(), srcFile);
        return D3DERR_INVALIDCALL;
    }
    fclose(file);
    FakeTexture* created = new FakeTexture();
    fake::adopt(created, "texture");
    event("D3DXCreateTextureFromFileA %s %s: %s", fake::nameOf(device).c_str(), srcFile,
          created->name.c_str());
    *texture = created;
    return D3D_OK;
}
