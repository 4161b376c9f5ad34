// A recording double of IDirect3DDevice9 and IDirect3DTexture9 for the loader and font tests:
// textures are the base's memory textures (with padded rows, so a wrong pitch shows), and
// count their unlocks; states and shader blobs are kept and can be read back, draws are
// recorded with their vertices. Binding, and what it does not record, is the base double's.
#pragma once

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "d3d9.h"
#include "support/device_double.h"

namespace testing_device {

using test_support::Counted;

// The base's memory texture, its rows padded by 12 bytes and every byte 0xCD until written, so
// that a wrong pitch or a texel left out shows. It counts its live textures and each level's
// unlocks, and refuses to lock level failLockAtLevel.
class RecordingTexture : public test_support::Live<test_support::MemoryTexture<>> {
public:
    RecordingTexture(int* live, IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                     D3DFORMAT format, D3DPOOL pool)
        : Live(live, device, width, height, levels, format, pool, 12, 0xCD) {
        unlocks_.assign(GetLevelCount(), 0);
    }

    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        if (level == failLockAtLevel) return D3DERR_INVALIDCALL;
        return Live::LockRect(level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override {
        HRESULT hr = Live::UnlockRect(level);
        if (SUCCEEDED(hr)) ++unlocks_[level];
        return hr;
    }

    int unlocks(UINT level) const { return unlocks_.at(level); }
    UINT failLockAtLevel = ~0u;

private:
    std::vector<int> unlocks_;
};

// Keeps its blob: word 2 is the blob's length in words.
template <class Interface>
class RecordingShaderOf : public Counted<Interface> {
public:
    explicit RecordingShaderOf(const DWORD* tokens) : tokens_(tokens, tokens + tokens[2]) {}
    const std::vector<DWORD>& tokens() const { return tokens_; }

private:
    std::vector<DWORD> tokens_;
};
using RecordingShader = RecordingShaderOf<IDirect3DVertexShader9>;
using RecordingPixelShader = RecordingShaderOf<IDirect3DPixelShader9>;

struct Draw {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    UINT stride;
    DWORD fvf;
    std::vector<uint8_t> vertices;
    IDirect3DBaseTexture9* texture;
    std::map<D3DRENDERSTATETYPE, DWORD> renderStates;
    std::map<D3DSAMPLERSTATETYPE, DWORD> samplerStates;  // of stage 0
    IDirect3DVertexShader9* vertexShader;
    IDirect3DPixelShader9* pixelShader;
    std::vector<float> vertexConstants;  // c0..c7
    std::vector<float> pixelConstants;
};

class RecordingDevice : public test_support::BindingDevice {
public:
    // What is bound goes while the count of live textures still exists.
    ~RecordingDevice() override { unbindAll(); }

    // ---- knobs and records ----
    bool failCreateTexture = false;
    UINT failLockAtLevel = ~0u;
    bool failCreateShader = false;
    int liveTextures = 0;
    int createdTextures = 0;
    UINT lastLevelsRequested = ~0u;
    DWORD lastUsage = ~0u;
    std::vector<RecordingTexture*> textures;  // every one created, in order (may be freed)
    std::vector<Draw> draws;
    std::map<D3DRENDERSTATETYPE, DWORD> renderStates;
    std::map<std::pair<DWORD, D3DSAMPLERSTATETYPE>, DWORD> samplerStates;
    float vertexConstants[256 * 4] = {};
    float pixelConstants[256 * 4] = {};
    D3DVIEWPORT9 viewport{0, 0, 800, 800, 0.0f, 1.0f};
    std::vector<std::vector<DWORD>> vertexBlobs;
    std::vector<std::vector<DWORD>> pixelBlobs;

    // ---- viewport ----
    HRESULT SetViewport(const D3DVIEWPORT9* v) override {
        viewport = *v;
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* v) override {
        *v = viewport;
        return D3D_OK;
    }

    // ---- fixed state ----
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        renderStates[state] = value;
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        auto it = renderStates.find(state);
        *value = it == renderStates.end() ? 0 : it->second;
        return D3D_OK;
    }

    // ---- textures ----
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*) override {
        lastLevelsRequested = levels;
        lastUsage = usage;
        if (failCreateTexture || width == 0 || height == 0) return D3DERR_OUTOFVIDEOMEMORY;
        auto* t = new RecordingTexture(&liveTextures, this, width, height, levels, format, pool);
        t->failLockAtLevel = failLockAtLevel;
        textures.push_back(t);
        ++createdTextures;
        *texture = t;
        return D3D_OK;
    }

    // ---- vertex input and drawing ----
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* data,
                            UINT stride) override {
        UINT vertexCount = type == D3DPT_TRIANGLELIST ? primitives * 3 : primitives + 2;
        Draw d{type,         primitives, stride,         fvf(),         {}, texture(0),
               renderStates, {},         vertexShader(), pixelShader(), {}, {}};
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        d.vertices.assign(bytes, bytes + size_t(vertexCount) * stride);
        for (const auto& s : samplerStates) {
            if (s.first.first == 0) d.samplerStates[s.first.second] = s.second;
        }
        d.vertexConstants.assign(vertexConstants, vertexConstants + 32);
        d.pixelConstants.assign(pixelConstants, pixelConstants + 32);
        draws.push_back(std::move(d));
        return D3D_OK;
    }

    // ---- samplers ----
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        samplerStates[{sampler, type}] = value;
        return D3D_OK;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        auto it = samplerStates.find({sampler, type});
        *value = it == samplerStates.end() ? 0 : it->second;
        return D3D_OK;
    }

    // ---- shaders ----
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        return createShader(function, &vertexBlobs, shader);
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
        return setConstants(vertexConstants, start, data, count);
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
        return createShader(function, &pixelBlobs, shader);
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        return setConstants(pixelConstants, start, data, count);
    }

private:
    template <class Interface>
    HRESULT createShader(const DWORD* function, std::vector<std::vector<DWORD>>* blobs,
                         Interface** shader) {
        if (failCreateShader) return D3DERR_INVALIDCALL;
        auto* s = new RecordingShaderOf<Interface>(function);
        blobs->push_back(s->tokens());
        *shader = s;
        return D3D_OK;
    }
    static HRESULT setConstants(float* registers, UINT start, const float* data, UINT count) {
        if (start + count > 256) return D3DERR_INVALIDCALL;
        std::memcpy(registers + 4 * start, data, sizeof(float) * 4 * count);
        return D3D_OK;
    }
};

}  // namespace testing_device
