// Recording doubles of the Direct3D 9 objects, over the shared base doubles, and of the D3DX9
// effect, font, buffer and texture loader.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fake_objects.h"
#include "support/direct3d_double.h"

using fake::config;
using fake::Counted;
using fake::event;
using fake::record;
using test_support::Ownership;

namespace {

// Each method logs its call before doing anything else, so a refused call still shows in the event
// log.
struct FakeVertexBuffer : fake::Logged<test_support::NullVertexBuffer<Ownership::HeldByTest>> {
    using Logged::Logged;

    // The whole buffer only.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        event("Lock %s %u %u %u", name.c_str(), offset, size, flags);
        // Only a lock of the whole buffer is accepted, meaning an offset and size of 0. A partial
        // lock such as offset 0, size 64 is logged and then refused with D3DERR_INVALIDCALL.
        if (offset != 0 || size != 0) return D3DERR_INVALIDCALL;
        return Logged::Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override {
        event("Unlock %s", name.c_str());
        return Logged::Unlock();
    }
};

using FakeTexture = fake::Logged<test_support::NullTexture<Ownership::HeldByTest>>;

// Only the calls the viewer is expected to make are overridden, and each one logs its arguments.
// Every other device method ends up in unhandled.
struct FakeDevice : fake::Logged<test_support::NullDevice> {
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
        // frames is read before it is incremented, so onPresent gets the zero-based index of this
        // present. When the count reaches maxFrames, a quit message is posted once, guarded by
        // runaway. With maxFrames 3, the third Present (frame 2) brings frames to 3 and posts the
        // quit message.
        int frame = record.frames++;
        if (config.onPresent) config.onPresent(frame);
        if (record.frames >= config.maxFrames && !record.runaway) {
            record.runaway = true;
            PostQuitMessage(0);
        }
        // The result comes from the configuration, so tests can make Present fail after it has
        // been counted.
        return config.presentResult;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        event("SetRenderState %u %u", state, value);
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        event("SetTransform %u", state);
        // Only the last matrix set for each transform state is kept.
        record.transforms[state] = *matrix;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9*) override {
        event("SetMaterial");
        return D3D_OK;
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE* shared) override {
        // A zero length, a null out pointer or a shared handle is refused before any object is
        // made, and the refusal is logged.
        if (length == 0 || buffer == nullptr || shared != nullptr) {
            event("CreateVertexBuffer %u 0x%x 0x%x %u: refused", length, usage, fvf, pool);
            return D3DERR_INVALIDCALL;
        }
        FakeVertexBuffer* created = new FakeVertexBuffer(this, length, usage, fvf, pool);
        // The buffer is adopted before the log line is written, so the line can carry its registry
        // name.
        fake::adopt(created, "vertexbuffer");
        event("CreateVertexBuffer %u 0x%x 0x%x %u: %s", length, usage, fvf, pool,
              created->name.c_str());
        *buffer = created;
        return D3D_OK;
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
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
        event("DrawPrimitive %u %u %u", type, start, count);
        return D3D_OK;
    }

protected:
    // The rest the viewer must not call.
    HRESULT unhandled(const char* call) override {
        event("unexpected device %s", call);
        return D3DERR_INVALIDCALL;
    }
};

struct FakeDirect3D : fake::Logged<test_support::NullDirect3D<Ownership::HeldByTest>> {
    // A failing configured result returns before the mode is written. Otherwise the mode is always
    // 1280x1024 at 60 Hz, with only the format taken from the configuration.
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
        // The base double fills in the caps first, and then only the three fields the viewer
        // checks are overwritten from the configuration.
        HRESULT hr = Logged::GetDeviceCaps(adapter, type, caps);
        caps->VertexProcessingCaps = config.vertexProcessingCaps;
        caps->VertexShaderVersion = config.vertexShaderVersion;
        caps->PixelShaderVersion = config.pixelShaderVersion;
        return hr;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behavior,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        event("CreateDevice %u %u %p 0x%x", adapter, type, (void*)focusWindow, behavior);
        // The arguments are recorded before the configured failure is checked, so tests can
        // inspect the present parameters of a refused device as well.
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

// Holds the error text of an effect compile, together with its terminating NUL.
struct FakeBuffer : Counted<ID3DXBuffer> {
    std::vector<char> text;
    void* GetBufferPointer() override {
        // Reads are logged so that tests can tell whether the text was ever looked at.
        event("GetBufferPointer %s", name.c_str());
        return text.data();
    }
    // The size counts the NUL as well: a text "ab" gives 3.
    DWORD GetBufferSize() override { return (DWORD)text.size(); }
};

// Keeps the current technique and records the last vector, matrix and texture set for each
// parameter handle. SetFloat's value is not recorded.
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
        // A failing configured Begin returns before the pass count is written.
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
        // Each draw is recorded with its text, count, rectangle, format and color, and a fixed
        // value is returned.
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
    // Returns null when failure is configured or when the caller's SDK version differs from the
    // header's D3D_SDK_VERSION.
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
    // The error buffer is made before the result is checked, so the configured text comes back on
    // success as well as on failure, and only when the caller asked for a buffer.
    if (errors && config.effectErrors) {
        FakeBuffer* buffer = new FakeBuffer();
        fake::adopt(buffer, "buffer");
        buffer->text.assign(config.effectErrors,
                            config.effectErrors + strlen(config.effectErrors) + 1);
        *errors = buffer;
    }
    // On failure no effect is made and the effect out pointer is left untouched.
    if (FAILED(config.effectResult)) return config.effectResult;
    FakeEffect* created = new FakeEffect();
    fake::adopt(created, "effect");
    *effect = created;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateFont(LPDIRECT3DDEVICE9 device, HFONT font, LPD3DXFONT* out) {
    // The call is logged before the configured result is checked, so a failed creation still shows
    // in the log.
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
    // The path is opened as given, relative to the current directory. A missing file is logged and
    // refused.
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
