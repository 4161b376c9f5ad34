// A recording double of IDirect3DDevice9 and IDirect3DTexture9 for the loader and font tests:
// textures keep their levels in memory (with padded rows, so a wrong pitch shows), states
// and shaders are kept and can be read back, draws are recorded with their vertices. What it
// does not record is the base double's.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "d3d9.h"
#include "support/device_double.h"

namespace testing_device {

using test_support::Counted;

struct Level {
    UINT width = 0;
    UINT height = 0;
    INT pitch = 0;
    std::vector<uint8_t> bytes;
    bool locked = false;
    int unlocks = 0;

    // The B, G, R, A bytes of one texel.
    const uint8_t* texel(UINT x, UINT y) const { return &bytes[size_t(y) * pitch + size_t(x) * 4]; }
    uint32_t argb(UINT x, UINT y) const {
        const uint8_t* t = texel(x, y);
        return uint32_t(t[0]) | (uint32_t(t[1]) << 8) | (uint32_t(t[2]) << 16) |
               (uint32_t(t[3]) << 24);
    }
};

class RecordingTexture : public test_support::NullTexture<> {
public:
    RecordingTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                     D3DFORMAT format, D3DPOOL pool, int* live)
        : NullTexture(device), format_(format), pool_(pool), live_(live) {
        if (levels == 0) {
            levels = 1;
            for (UINT w = width, h = height; w > 1 || h > 1;
                 w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
                ++levels;
            }
        }
        for (UINT i = 0; i < levels; ++i) {
            Level level;
            level.width = std::max(1u, width >> i);
            level.height = std::max(1u, height >> i);
            level.pitch = INT(level.width * 4 + 12);  // padded on purpose
            level.bytes.assign(size_t(level.pitch) * level.height, 0xCD);
            levels_.push_back(std::move(level));
        }
        ++*live_;
    }
    ~RecordingTexture() override { --*live_; }

    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= levels_.size()) return D3DERR_INVALIDCALL;
        *desc = D3DSURFACE_DESC{format_, D3DRTYPE_TEXTURE,     0,
                                pool_,   levels_[level].width, levels_[level].height};
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
        if (level >= levels_.size() || rect != nullptr || levels_[level].locked ||
            level == failLockAtLevel) {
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
        ++levels_[level].unlocks;
        return D3D_OK;
    }

    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    const Level& level(UINT i) const { return levels_.at(i); }
    UINT failLockAtLevel = ~0u;

private:
    D3DFORMAT format_;
    D3DPOOL pool_;
    int* live_;
    std::vector<Level> levels_;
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

class RecordingDevice : public test_support::NullDevice {
public:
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
    IDirect3DBaseTexture9* boundTextures[16] = {};
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    DWORD fvf = 0;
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
        auto* t = new RecordingTexture(this, width, height, levels, format, pool, &liveTextures);
        t->failLockAtLevel = failLockAtLevel;
        textures.push_back(t);
        ++createdTextures;
        *texture = t;
        return D3D_OK;
    }

    // ---- vertex input and drawing ----
    HRESULT SetFVF(DWORD value) override {
        fvf = value;
        return D3D_OK;
    }
    HRESULT GetFVF(DWORD* value) override {
        *value = fvf;
        return D3D_OK;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* data,
                            UINT stride) override {
        UINT vertexCount = type == D3DPT_TRIANGLELIST ? primitives * 3 : primitives + 2;
        Draw d{type,         primitives, stride,       fvf,         {}, boundTextures[0],
               renderStates, {},         vertexShader, pixelShader, {}, {}};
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

    // ---- binding and samplers ----
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        if (stage >= 16) return D3DERR_INVALIDCALL;
        test_support::bind(boundTextures[stage], texture);
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        if (stage >= 16) return D3DERR_INVALIDCALL;
        return test_support::handOut(boundTextures[stage], texture);
    }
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
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
        test_support::bind(vertexShader, shader);
        return D3D_OK;
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
        return test_support::handOut(vertexShader, shader);
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
        return setConstants(vertexConstants, start, data, count);
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
        return createShader(function, &pixelBlobs, shader);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        test_support::bind(pixelShader, shader);
        return D3D_OK;
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
        return test_support::handOut(pixelShader, shader);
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

public:
    // Drops what is bound, as a device does when it is released.
    void unbindAll() {
        for (auto*& t : boundTextures) {
            if (t) t->Release();
            t = nullptr;
        }
        SetVertexShader(nullptr);
        SetPixelShader(nullptr);
    }
};

}  // namespace testing_device
