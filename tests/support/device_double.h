// Base doubles of the Direct3D interfaces for tests that run without a GPU: every method
// succeeds harmlessly (reads give zeros, nothing is kept), and references are counted as COM
// counts them. A test folder's recording double derives from these and overrides only what it
// records.
#pragma once

#include <cstdint>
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

// Binds object to slot as a real device does: it holds a reference to what is bound and
// drops the one to what was.
template <class T, class U>
void bind(T*& slot, U* object) {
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

// Keeps its bytes in memory; a lock hands out the range asked for (0, 0: the whole buffer).
class NullVertexBuffer : public Counted<IDirect3DVertexBuffer9> {
public:
    NullVertexBuffer(IDirect3DDevice9* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : device_(device),
          bytes_(length),
          desc_{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf} {}

    HRESULT GetDevice(IDirect3DDevice9** device) override {
        *device = device_;
        if (device_ == nullptr) return D3DERR_INVALIDCALL;
        device_->AddRef();
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
        if (locked_ || offset > bytes_.size()) return D3DERR_INVALIDCALL;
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
// makes the null objects above; binding keeps nothing; every read gives zeros.
class NullDevice : public Counted<IDirect3DDevice9, Ownership::HeldByTest> {
public:
    // ---- frame ----
    HRESULT Clear(DWORD, const void*, DWORD, D3DCOLOR, float, DWORD) override { return D3D_OK; }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        *caps = D3DCAPS9{};
        caps->MaxTextureWidth = caps->MaxTextureHeight = 4096;
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
        *viewport = D3DVIEWPORT9{};
        return D3D_OK;
    }

    // ---- fixed state ----
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD* value) override {
        *value = 0;
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX* matrix) override {
        *matrix = D3DMATRIX{};
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT GetMaterial(D3DMATERIAL9* material) override {
        *material = D3DMATERIAL9{};
        return D3D_OK;
    }

    // ---- resources ----
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE*) override {
        *buffer = new NullVertexBuffer(this, length, usage, fvf, pool);
        return D3D_OK;
    }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9** texture,
                          HANDLE*) override {
        *texture = new NullTexture<>(this);
        return D3D_OK;
    }

    // ---- vertex input and drawing ----
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return D3D_OK; }
    HRESULT SetFVF(DWORD) override { return D3D_OK; }
    HRESULT GetFVF(DWORD* fvf) override {
        *fvf = 0;
        return D3D_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3D_OK; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3D_OK; }

    // ---- textures and samplers ----
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9** texture) override {
        *texture = nullptr;
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD* value) override {
        *value = 0;
        return D3D_OK;
    }

    // ---- shaders ----
    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9** shader) override {
        *shader = new NullVertexShader<>;
        return D3D_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return D3D_OK; }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
        *shader = nullptr;
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override { return D3D_OK; }
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9** shader) override {
        *shader = new NullPixelShader<>;
        return D3D_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return D3D_OK; }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
        *shader = nullptr;
        return D3D_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override { return D3D_OK; }
};

}  // namespace test_support
