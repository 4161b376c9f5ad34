// A device double for the stress tests and the fuzz targets: vertex buffers and texture
// levels are the base doubles' heap blocks of exactly the size asked for (so the sanitizers
// see every access past them), every object counts itself, arguments a device refuses are
// refused, and a draw that would read past the bound vertex buffer aborts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// Relative, so that the header serves the fuzz targets without the tests folder on the
// include path.
#include "../support/device_double.h"

namespace stress {

using CountingVertexBuffer = test_support::Live<test_support::NullVertexBuffer<>>;
using CountingTexture = test_support::Live<test_support::MemoryTexture<>>;
using CountingVertexShader = test_support::Live<test_support::NullVertexShader<>>;
using CountingPixelShader = test_support::Live<test_support::NullPixelShader<>>;

class CountingDevice : public test_support::BindingDevice {
public:
    // What is bound goes while the count of live objects still exists.
    ~CountingDevice() override { unbindAll(); }

    // Largest vertex buffer handed out; a longer one is refused as out of memory.
    UINT maxBufferBytes = 64u << 20;
    // Largest texture side handed out.
    static constexpr UINT kMaxTextureSide = 16384;
    // Live buffers, textures and shaders made here.
    int liveObjects = 0;
    // Every CreateVertexBuffer call and the lengths asked for.
    std::vector<UINT> requestedLengths;

    HRESULT SetMaterial(const D3DMATERIAL9* material) override {
        return material ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, HANDLE*) override {
        requestedLengths.push_back(length);
        if (length == 0) return D3DERR_INVALIDCALL;
        if (length > maxBufferBytes) return E_OUTOFMEMORY;
        return make<CountingVertexBuffer>(buffer, this, length, usage, fvf, pool);
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) override {
        if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide)
            return D3DERR_INVALIDCALL;
        return make<CountingTexture>(texture, this, width, height, levels, format, pool);
    }

    // A triangle list that reads past the bound buffer is a fault of the caller.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT startVertex, UINT primitiveCount) override {
        if (primitiveCount == 0) return D3D_OK;
        D3DVERTEXBUFFER_DESC desc{};
        if (stream()) stream()->GetDesc(&desc);
        uint64_t end =
            streamOffset() + (uint64_t(startVertex) + uint64_t(primitiveCount) * 3) * stride();
        if (stream() == nullptr || stride() == 0 || end > desc.Size) {
            fprintf(stderr, "DrawPrimitive(%u, %u) stride %u reads past the %u-byte buffer\n",
                    startVertex, primitiveCount, stride(), desc.Size);
            abort();
        }
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void* data, UINT) override {
        return data ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE, DWORD) override {
        return sampler < kStages ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE, DWORD* value) override {
        *value = 0;
        return sampler < kStages ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        if (function == nullptr || !acceptShader(function)) return D3DERR_INVALIDCALL;
        return make<CountingVertexShader>(shader);
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
        return checkConstants(start, data, count);
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
        if (function == nullptr || !acceptShader(function)) return D3DERR_INVALIDCALL;
        return make<CountingPixelShader>(shader);
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        return checkConstants(start, data, count);
    }

protected:
    // Whether a shader's token stream is one the device takes; every one by default.
    virtual bool acceptShader(const DWORD*) { return true; }

private:
    // A new live object for *out; a heap that cannot hold it is out of memory.
    template <class Made, class Interface, class... Args>
    HRESULT make(Interface** out, Args&&... args) {
        if (out == nullptr) return D3DERR_INVALIDCALL;
        try {
            *out = new Made(&liveObjects, std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return D3D_OK;
    }
    // Reads every constant passed, so that a source shorter than its count shows.
    static HRESULT checkConstants(UINT start, const float* data, UINT count) {
        if (data == nullptr || start > 256 || count > 256 - start) return D3DERR_INVALIDCALL;
        volatile float sink = 0;
        for (UINT i = 0; i < count * 4; ++i) sink = sink + data[i];
        return D3D_OK;
    }
};

}  // namespace stress
