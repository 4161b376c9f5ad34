// A device double for the stress tests and the fuzz targets: vertex buffers and texture
// levels are plain heap blocks of exactly the size asked for (so the sanitizers see every
// access past them), every object counts itself, and a draw that would read past the bound
// vertex buffer aborts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "d3d9.h"

namespace stress {

// Forward declaration of the device class defined further down in this header.
class CountingDevice;

// Reference counting shared by the double's objects; each live object counts in its device.
template <class Interface>
class CountedObject : public Interface {
public:
    // The pointed-to counter is the device's liveObjects. It must outlive the object, since the
    // destructor decrements it.
    explicit CountedObject(int* live) : live_(live) { ++*live_; }
    // An object starts with one reference, which belongs to the caller that created it.
    ULONG AddRef() override { return ++references_; }
    // Deletes the object when the last reference goes, which also decrements the device's live
    // count.
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Protected so the object can only be destroyed through Release.
    ~CountedObject() override { --*live_; }

private:
    int* live_;
    ULONG references_ = 1;
};

class CountingVertexBuffer final : public CountedObject<IDirect3DVertexBuffer9> {
public:
    // The block is exactly length bytes, so any access past it lands outside the allocation. A
    // failed malloc leaves bytes_ null, which valid() reports.
    CountingVertexBuffer(int* live, UINT length, DWORD fvf)
        : CountedObject(live), length_(length), fvf_(fvf), bytes_(malloc(length)) {}
    ~CountingVertexBuffer() override { free(bytes_); }
    bool valid() const { return bytes_ != nullptr; }
    UINT length() const { return length_; }

    HRESULT GetDevice(IDirect3DDevice9** device) override {
        *device = nullptr;
        return D3DERR_INVALIDCALL;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
        // A size of 0 locks from offset to the end. Comparing size with length_ - offset avoids
        // overflowing offset + size: with length 100 and offset 90, a size of 20 exceeds 10 and is
        // refused.
        if (data == nullptr || offset > length_ || (size != 0 && size > length_ - offset))
            return D3DERR_INVALIDCALL;
        *data = static_cast<uint8_t*>(bytes_) + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override {
        *desc = D3DVERTEXBUFFER_DESC{};
        desc->Size = length_;
        desc->FVF = fvf_;
        return D3D_OK;
    }

private:
    UINT length_;
    DWORD fvf_;
    void* bytes_;
};

class CountingTexture final : public CountedObject<IDirect3DTexture9> {
public:
    CountingTexture(int* live, UINT width, UINT height, UINT levels) : CountedObject(live) {
        // levels 0 asks for the whole chain down to 1 x 1
        for (UINT w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
            // Four bytes per pixel, matching the A8R8G8B8 format and the width*4 pitch reported
            // for each level.
            levels_.push_back({w, h, malloc(size_t(w) * h * 4)});
            if ((levels != 0 && levels_.size() == levels) || (w == 1 && h == 1)) break;
        }
    }
    ~CountingTexture() override {
        for (Level& level : levels_) free(level.bytes);
    }
    // False if any level's allocation failed; the creator then releases the texture, which frees
    // whatever did get allocated.
    bool valid() const {
        for (const Level& level : levels_)
            if (!level.bytes) return false;
        return true;
    }

    HRESULT GetDevice(IDirect3DDevice9** device) override {
        *device = nullptr;
        return D3DERR_INVALIDCALL;
    }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= levels_.size()) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{};
        desc->Format = D3DFMT_A8R8G8B8;
        desc->Width = levels_[level].width;
        desc->Height = levels_[level].height;
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
        if (level >= levels_.size()) return D3DERR_INVALIDCALL;
        locked->Pitch = static_cast<INT>(levels_[level].width * 4);
        locked->pBits = levels_[level].bytes;
        return D3D_OK;
    }
    HRESULT UnlockRect(UINT level) override {
        return level < levels_.size() ? D3D_OK : D3DERR_INVALIDCALL;
    }

private:
    struct Level {
        UINT width, height;
        void* bytes;
    };
    std::vector<Level> levels_;
};

struct CountingVertexShader final : CountedObject<IDirect3DVertexShader9> {
    using CountedObject::CountedObject;
};
struct CountingPixelShader final : CountedObject<IDirect3DPixelShader9> {
    using CountedObject::CountedObject;
};

class CountingDevice : public IDirect3DDevice9 {
public:
    ~CountingDevice() override { unbindAll(); }

    // Largest vertex buffer handed out; a longer one is refused as out of memory.
    UINT maxBufferBytes = 64u << 20;
    // Live buffers, textures and shaders made here.
    int liveObjects = 0;
    // Every CreateVertexBuffer call and the lengths asked for.
    std::vector<UINT> requestedLengths;

    // Gives up what the device holds bound, as releasing a real device does.
    void unbindAll() {
        replace(stream_, nullptr);
        for (IDirect3DBaseTexture9*& texture : textures_) replace(texture, nullptr);
        replace(vertexShader_, nullptr);
        replace(pixelShader_, nullptr);
    }

    // The device itself is not reference counted: both calls return 1 and never delete it, so its
    // owner controls its lifetime.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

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
    HRESULT GetViewport(D3DVIEWPORT9*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD* value) override {
        *value = 0;
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetMaterial(const D3DMATERIAL9* material) override {
        return material ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return D3DERR_INVALIDCALL; }

    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD fvf, D3DPOOL,
                               IDirect3DVertexBuffer9** buffer, HANDLE*) override {
        // Recorded before any check, so refused and failed requests appear in the list too.
        requestedLengths.push_back(length);
        if (buffer == nullptr || length == 0) return D3DERR_INVALIDCALL;
        // Lets tests make large buffers fail as out of memory without actually exhausting the
        // heap.
        if (length > maxBufferBytes) return E_OUTOFMEMORY;
        auto* created = new CountingVertexBuffer(&liveObjects, length, fvf);
        if (!created->valid()) {
            // Release drops the only reference, which deletes the buffer and undoes its live
            // count.
            created->Release();
            return E_OUTOFMEMORY;
        }
        *buffer = created;
        return D3D_OK;
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT, D3DPOOL,
                          IDirect3DTexture9** texture, HANDLE*) override {
        // Zero or oversized sides are refused before anything is allocated; levels is not limited
        // here.
        if (texture == nullptr || width == 0 || height == 0 || width > 16384 || height > 16384)
            return D3DERR_INVALIDCALL;
        auto* created = new CountingTexture(&liveObjects, width, height, levels);
        if (!created->valid()) {
            created->Release();
            return E_OUTOFMEMORY;
        }
        *texture = created;
        return D3D_OK;
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* data, UINT offset,
                            UINT stride) override {
        // Only stream 0 at offset 0 is accepted. The cast assumes buffers made by this device,
        // because DrawPrimitive relies on length().
        if (stream != 0 || offset != 0) return D3DERR_INVALIDCALL;
        replace(stream_, static_cast<CountingVertexBuffer*>(data));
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
    // A triangle list that reads past the bound buffer is a fault of the caller.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT startVertex, UINT primitiveCount) override {
        // Treats every primitive as three vertices of stride_ bytes; for example, start 0, two
        // primitives and stride 24 need 144 bytes of buffer. The sum is done in 64 bits so large
        // counts cannot wrap round to a small value.
        if (primitiveCount == 0) return D3D_OK;
        uint64_t end = (uint64_t(startVertex) + uint64_t(primitiveCount) * 3) * stride_;
        // No buffer bound, or a zero stride, aborts just like an overrun, so a draw without a
        // bound stream is caught as well.
        if (stream_ == nullptr || stride_ == 0 || end > stream_->length()) {
            fprintf(stderr, "DrawPrimitive(%u, %u) stride %u reads past the %u-byte buffer\n",
                    startVertex, primitiveCount, stride_, stream_ ? stream_->length() : 0);
            abort();
        }
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void* data, UINT) override {
        return data ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        if (stage >= 16) return D3DERR_INVALIDCALL;
        // Takes a reference on the new texture and drops the one on the old, so the device keeps
        // each bound texture alive until it is replaced or unbindAll runs.
        replace(textures_[stage], texture);
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        if (stage >= 16) return D3DERR_INVALIDCALL;
        *texture = textures_[stage];
        // The caller receives its own reference, as with the other getters, and must release it.
        if (*texture) (*texture)->AddRef();
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE, DWORD) override {
        return sampler < 16 ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE, DWORD* value) override {
        *value = 0;
        return sampler < 16 ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        // A subclass decides through acceptShader which token streams are refused.
        if (function == nullptr || shader == nullptr || !acceptShader(function))
            return D3DERR_INVALIDCALL;
        *shader = new CountingVertexShader(&liveObjects);
        return D3D_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
        replace(vertexShader_, shader);
        return D3D_OK;
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
        *shader = vertexShader_;
        if (*shader) (*shader)->AddRef();
        return D3D_OK;
    }
    // Shader constants are checked as float4 registers; see checkConstants.
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
        return checkConstants(start, data, count);
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
        if (function == nullptr || shader == nullptr || !acceptShader(function))
            return D3DERR_INVALIDCALL;
        *shader = new CountingPixelShader(&liveObjects);
        return D3D_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        replace(pixelShader_, shader);
        return D3D_OK;
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
        *shader = pixelShader_;
        if (*shader) (*shader)->AddRef();
        return D3D_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        return checkConstants(start, data, count);
    }

protected:
    // Whether a shader's token stream is one the device takes; every one by default.
    virtual bool acceptShader(const DWORD*) { return true; }

private:
    template <class T>
    static void replace(T*& slot, std::common_type_t<T*> object) {
        if (object) object->AddRef();
        if (slot) slot->Release();
        slot = object;
    }
    // Reads every constant passed, so that a source shorter than its count shows.
    static HRESULT checkConstants(UINT start, const float* data, UINT count) {
        // Limits the range to 256 registers: start 250 with count 7 is refused because 7 > 6.
        if (data == nullptr || start > 256 || count > 256 - start) return D3DERR_INVALIDCALL;
        // Each register is four floats, so count*4 values are read. The volatile sink keeps the
        // compiler from dropping the reads, so a source array shorter than its count shows up as
        // an overrun.
        volatile float sink = 0;
        for (UINT i = 0; i < count * 4; ++i) sink = sink + data[i];
        return D3D_OK;
    }

    // Holds one reference to each bound object; unbindAll and the destructor give these references
    // up.
    CountingVertexBuffer* stream_ = nullptr;
    UINT stride_ = 0;
    DWORD fvf_ = 0;
    // One slot per texture stage; SetTexture and GetTexture refuse any stage of 16 or more.
    IDirect3DBaseTexture9* textures_[16] = {};
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
};

}  // namespace stress
