// Base doubles of the Direct3D interfaces for tests that run without a GPU: every method
// succeeds harmlessly (reads give zeros, nothing is kept), and references are counted as COM
// counts them; a memory texture and a binding device keep what a real one keeps. A test
// folder's recording or counting double derives from these and overrides only what it records
// or counts.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "d3d9.h"

namespace test_support {

// Who frees a counted object: COM's rule (Release at zero deletes), or the test that owns it
// (a stack or fixture object, whose count may reach zero and is then only read).
enum class Ownership { DeletedAtZero, HeldByTest };

template <class Interface, Ownership kOwnership = Ownership::DeletedAtZero>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (kOwnership == Ownership::DeletedAtZero && left == 0) delete this;
        return left;
    }
    ULONG references() const { return references_; }

private:
    ULONG references_ = 1;
};

// Counts itself in *live while it exists.
template <class Base>
class Live : public Base {
public:
    template <class... Args>
    explicit Live(int* live, Args&&... args) : Base(std::forward<Args>(args)...), live_(live) {
        ++*live_;
    }
    ~Live() override { --*live_; }

private:
    int* live_;
};

// Binds object to slot as a real device does: it holds a reference to what is bound and
// drops the one to what was.
template <class T>
void bind(T*& slot, std::common_type_t<T*> object) {
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

// Hands out what is bound, with a reference for the caller.
template <class T, class U>
HRESULT handOut(T* bound, U** out) {
    *out = bound;
    if (bound) bound->AddRef();
    return D3D_OK;
}

// Hands out its device, if it has one; one level of no size, which cannot be locked.
template <Ownership kOwnership = Ownership::DeletedAtZero>
class NullTexture : public Counted<IDirect3DTexture9, kOwnership> {
public:
    explicit NullTexture(IDirect3DDevice9* device = nullptr) : device_(device) {}

    HRESULT GetDevice(IDirect3DDevice9** device) override {
        *device = device_;
        if (device_ == nullptr) return D3DERR_INVALIDCALL;
        device_->AddRef();
        return D3D_OK;
    }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level != 0) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{};
        return D3D_OK;
    }
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }

private:
    IDirect3DDevice9* device_;
};

// Keeps its levels in memory, 4 bytes a texel; 0 levels asks for the chain down to 1 x 1.
// Each level is one heap block of exactly its rows, each byte `fill` until written, so the
// sanitizers see an access past it; rows `padding` bytes longer than their texels make a
// wrong pitch show. A lock hands out one whole level, one lock a level at a time.
template <Ownership kOwnership = Ownership::DeletedAtZero>
class MemoryTexture : public NullTexture<kOwnership> {
public:
    struct Level {
        UINT width;
        UINT height;
        INT pitch;
        std::vector<uint8_t> bytes;
        bool locked;

        // The B, G, R, A bytes of one texel.
        const uint8_t* texel(UINT x, UINT y) const {
            return &bytes[size_t(y) * pitch + size_t(x) * 4];
        }
        uint32_t argb(UINT x, UINT y) const {
            const uint8_t* t = texel(x, y);
            return uint32_t(t[0]) | (uint32_t(t[1]) << 8) | (uint32_t(t[2]) << 16) |
                   (uint32_t(t[3]) << 24);
        }
    };

    MemoryTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, D3DFORMAT format,
                  D3DPOOL pool, UINT padding = 0, uint8_t fill = 0)
        : NullTexture<kOwnership>(device), format_(format), pool_(pool) {
        for (UINT w = width, h = height;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
            INT pitch = INT(w * 4 + padding);
            levels_.push_back({w, h, pitch, std::vector<uint8_t>(size_t(pitch) * h, fill), false});
            if (levels_.size() == levels || (w <= 1 && h <= 1)) break;
        }
    }

    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= levels_.size()) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{format_, D3DRTYPE_TEXTURE,     0,
                                pool_,   levels_[level].width, levels_[level].height};
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
        if (level >= levels_.size() || locked == nullptr || rect != nullptr ||
            levels_[level].locked) {
            return D3DERR_INVALIDCALL;
        }
        levels_[level].locked = true;
        locked->Pitch = levels_[level].pitch;
        locked->pBits = levels_[level].bytes.data();
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override {
        if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
        levels_[level].locked = false;
        return D3D_OK;
    }

    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    // The bytes of level i, for a test to read back.
    const Level& level(UINT i) const { return levels_.at(i); }

private:
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::vector<Level> levels_;
};

// Keeps its bytes in memory, each `fill` until written: one heap block of exactly the length
// asked for, so the sanitizers see an access past it. A lock hands out the range asked for
// (0, 0: the whole buffer), one at a time.
template <Ownership kOwnership = Ownership::DeletedAtZero>
class NullVertexBuffer : public Counted<IDirect3DVertexBuffer9, kOwnership> {
public:
    NullVertexBuffer(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                     uint8_t fill = 0)
        : device_(device),
          bytes_(length, fill),
          desc_{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf} {}

    HRESULT GetDevice(IDirect3DDevice9** device) override {
        *device = device_;
        if (device_ == nullptr) return D3DERR_INVALIDCALL;
        device_->AddRef();
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
        if (data == nullptr || locked_ || offset > bytes_.size()) return D3DERR_INVALIDCALL;
        if (size == 0) size = UINT(bytes_.size() - offset);
        if (size > bytes_.size() - offset) return D3DERR_INVALIDCALL;
        locked_ = true;
        *data = bytes_.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        if (!locked_) return D3DERR_INVALIDCALL;
        locked_ = false;
        return D3D_OK;
    }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override {
        *desc = desc_;
        return D3D_OK;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    IDirect3DDevice9* device_;
    std::vector<uint8_t> bytes_;
    D3DVERTEXBUFFER_DESC desc_;
    bool locked_ = false;
};

template <Ownership kOwnership = Ownership::DeletedAtZero>
using NullVertexShader = Counted<IDirect3DVertexShader9, kOwnership>;
template <Ownership kOwnership = Ownership::DeletedAtZero>
using NullPixelShader = Counted<IDirect3DPixelShader9, kOwnership>;

// The device is the test's own object; its count is checked, never used to free it. Creation
// makes the null objects above; binding keeps nothing; every read gives zeros. Each call
// answers what unhandled() answers for it, so that a strict double can refuse and log every
// call it does not handle itself.
class NullDevice : public Counted<IDirect3DDevice9, Ownership::HeldByTest> {
public:
    // ---- frame ----
    HRESULT Clear(DWORD, const void*, DWORD, D3DCOLOR, float, DWORD) override {
        return unhandled("Clear");
    }
    HRESULT BeginScene() override { return unhandled("BeginScene"); }
    HRESULT EndScene() override { return unhandled("EndScene"); }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        return unhandled("Present");
    }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        *caps = D3DCAPS9{};
        caps->MaxTextureWidth = caps->MaxTextureHeight = 4096;
        return unhandled("GetDeviceCaps");
    }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return unhandled("SetViewport"); }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
        *viewport = D3DVIEWPORT9{};
        return unhandled("GetViewport");
    }

    // ---- fixed state ----
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override {
        return unhandled("SetRenderState");
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD* value) override {
        *value = 0;
        return unhandled("GetRenderState");
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override {
        return unhandled("SetTransform");
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX* matrix) override {
        *matrix = D3DMATRIX{};
        return unhandled("GetTransform");
    }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return unhandled("SetMaterial"); }
    HRESULT GetMaterial(D3DMATERIAL9* material) override {
        *material = D3DMATERIAL9{};
        return unhandled("GetMaterial");
    }

    // ---- resources ----
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE*) override {
        HRESULT hr = unhandled("CreateVertexBuffer");
        if (SUCCEEDED(hr)) *buffer = new NullVertexBuffer<>(this, length, usage, fvf, pool);
        return hr;
    }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9** texture,
                          HANDLE*) override {
        HRESULT hr = unhandled("CreateTexture");
        if (SUCCEEDED(hr)) *texture = new NullTexture<>(this);
        return hr;
    }

    // ---- vertex input and drawing ----
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override {
        return unhandled("SetStreamSource");
    }
    HRESULT SetFVF(DWORD) override { return unhandled("SetFVF"); }
    HRESULT GetFVF(DWORD* fvf) override {
        *fvf = 0;
        return unhandled("GetFVF");
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override {
        return unhandled("DrawPrimitive");
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override {
        return unhandled("DrawPrimitiveUP");
    }

    // ---- textures and samplers ----
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return unhandled("SetTexture"); }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9** texture) override {
        *texture = nullptr;
        return unhandled("GetTexture");
    }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override {
        return unhandled("SetSamplerState");
    }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD* value) override {
        *value = 0;
        return unhandled("GetSamplerState");
    }

    // ---- shaders ----
    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9** shader) override {
        HRESULT hr = unhandled("CreateVertexShader");
        if (SUCCEEDED(hr)) *shader = new NullVertexShader<>;
        return hr;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override {
        return unhandled("SetVertexShader");
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
        *shader = nullptr;
        return unhandled("GetVertexShader");
    }
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override {
        return unhandled("SetVertexShaderConstantF");
    }
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9** shader) override {
        HRESULT hr = unhandled("CreatePixelShader");
        if (SUCCEEDED(hr)) *shader = new NullPixelShader<>;
        return hr;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return unhandled("SetPixelShader"); }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
        *shader = nullptr;
        return unhandled("GetPixelShader");
    }
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override {
        return unhandled("SetPixelShaderConstantF");
    }

protected:
    // What a call the double does not handle answers, named as the interface names it:
    // success here.
    virtual HRESULT unhandled(const char* /*call*/) { return D3D_OK; }
};

// Keeps what is bound as a real device does, with a reference held until it is replaced,
// unbindAll() is called or the device ends, and hands it out again: stream 0, the FVF, the
// texture stages and the two shaders.
class BindingDevice : public NullDevice {
public:
    static constexpr DWORD kStages = 16;

    ~BindingDevice() override { unbindAll(); }

    // Gives up what is bound, as releasing a real device does.
    void unbindAll() {
        bind(stream_, nullptr);
        for (IDirect3DBaseTexture9*& texture : textures_) bind(texture, nullptr);
        bind(vertexShader_, nullptr);
        bind(pixelShader_, nullptr);
    }

    IDirect3DVertexBuffer9* stream() const { return stream_; }
    UINT streamOffset() const { return streamOffset_; }
    UINT stride() const { return stride_; }
    DWORD fvf() const { return fvf_; }
    IDirect3DBaseTexture9* texture(DWORD stage) const {
        assert(stage < kStages);
        return textures_[stage];
    }
    IDirect3DVertexShader9* vertexShader() const { return vertexShader_; }
    IDirect3DPixelShader9* pixelShader() const { return pixelShader_; }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                            UINT stride) override {
        if (stream != 0) return D3DERR_INVALIDCALL;
        bind(stream_, data);
        streamOffset_ = offset;
        stride_ = stride;
        return D3D_OK;
    }
    HRESULT SetFVF(DWORD fvf) override {
        fvf_ = fvf;
        return D3D_OK;
    }
    HRESULT GetFVF(DWORD* fvf) override {
        *fvf = fvf_;
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        if (stage >= kStages) return D3DERR_INVALIDCALL;
        bind(textures_[stage], texture);
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        if (stage >= kStages) return D3DERR_INVALIDCALL;
        return handOut(textures_[stage], texture);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
        bind(vertexShader_, shader);
        return D3D_OK;
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
        return handOut(vertexShader_, shader);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        bind(pixelShader_, shader);
        return D3D_OK;
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
        return handOut(pixelShader_, shader);
    }

private:
    IDirect3DVertexBuffer9* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT stride_ = 0;
    DWORD fvf_ = 0;
    IDirect3DBaseTexture9* textures_[kStages] = {};
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
};

}  // namespace test_support
