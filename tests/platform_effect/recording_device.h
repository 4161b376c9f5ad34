// A device double for the effect tests: it keeps the state that the effect sets and reads,
// records every state-changing call as text, and hands out reference-counted shader objects
// whose counts the tests check. Everything else is the base double's.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "d3d9.h"
#include "device/shader_blob.h"

// Relative, so that the header serves without the support folder on the include path.
#include "../support/device_double.h"

namespace effect_test {

using test_support::Ownership;

// Textures and shaders here belong to the test (or to the device, which frees its shaders):
// their counts may reach zero and are then checked.
using FakeTexture = test_support::NullTexture<Ownership::HeldByTest>;

struct FakeVertexShader : test_support::NullVertexShader<Ownership::HeldByTest> {
    platform::ShaderDescription description;
};
struct FakePixelShader : test_support::NullPixelShader<Ownership::HeldByTest> {
    platform::ShaderDescription description;
};

class RecordingDevice : public test_support::NullDevice {
public:
    ~RecordingDevice() override {
        for (FakeVertexShader* shader : vertexShaders) delete shader;
        for (FakePixelShader* shader : pixelShaders) delete shader;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        renderStates[state] = value;
        record("SetRenderState(" + std::to_string(state) + "," + std::to_string(value) + ")");
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        *value = renderStates[state];
        return D3D_OK;
    }
    // The device holds a reference to what is bound, as a real one does.
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        test_support::bind(textures[stage], texture);
        record("SetTexture(" + std::to_string(stage) + "," + nameOf(texture) + ")");
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        return test_support::handOut(textures[stage], texture);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        samplerStates[{sampler, type}] = value;
        record("SetSamplerState(" + std::to_string(sampler) + "," + std::to_string(type) + "," +
               std::to_string(value) + ")");
        return D3D_OK;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        *value = samplerStates[{sampler, type}];
        return D3D_OK;
    }

    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        return createShader(function, &vertexShaders, shader);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
        return bindShader("SetVertexShader", vertexShader, shader);
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
        return test_support::handOut(vertexShader, shader);
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
        return setConstants("SetVertexShaderConstantF", &vertexConstants, start, data, count);
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
        return createShader(function, &pixelShaders, shader);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        return bindShader("SetPixelShader", pixelShader, shader);
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
        return test_support::handOut(pixelShader, shader);
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        return setConstants("SetPixelShaderConstantF", &pixelConstants, start, data, count);
    }

    // Unbinds everything, so that the objects' counts go back to what the effect holds.
    void unbindAll() {
        for (auto& [stage, texture] : textures)
            if (texture) texture->Release();
        textures.clear();
        SetVertexShader(nullptr);
        SetPixelShader(nullptr);
        calls.clear();
    }

    // A readable name for a bound object: "null", "vs0", "ps1", "tex@..." by address.
    std::string nameOf(const void* object) const {
        if (object == nullptr) return "null";
        for (size_t i = 0; i < vertexShaders.size(); ++i)
            if (static_cast<const void*>(static_cast<IDirect3DVertexShader9*>(vertexShaders[i])) ==
                object)
                return "vs" + std::to_string(i);
        for (size_t i = 0; i < pixelShaders.size(); ++i)
            if (static_cast<const void*>(static_cast<IDirect3DPixelShader9*>(pixelShaders[i])) ==
                object)
                return "ps" + std::to_string(i);
        for (const auto& [name, texture] : textureNames)
            if (texture == object) return name;
        return "other";
    }

    void record(std::string call) { calls.push_back(std::move(call)); }

    template <class Fake, class Interface>
    HRESULT createShader(const DWORD* function, std::vector<Fake*>* made, Interface** shader) {
        auto* created = new Fake;
        if (refuseShaders || !platform::decodeShaderBlob(function, &created->description)) {
            delete created;
            return D3DERR_INVALIDCALL;
        }
        made->push_back(created);
        *shader = created;
        return D3D_OK;
    }
    template <class Interface>
    HRESULT bindShader(const char* call, Interface*& slot, Interface* shader) {
        test_support::bind(slot, shader);
        record(std::string(call) + "(" + nameOf(shader) + ")");
        return D3D_OK;
    }
    HRESULT setConstants(const char* call, std::vector<float>* registers, UINT start,
                         const float* data, UINT count) {
        registers->assign(data, data + count * 4);
        record(std::string(call) + "(" + std::to_string(start) + "," + std::to_string(count) + ")");
        return D3D_OK;
    }

    bool refuseShaders = false;
    std::map<DWORD, DWORD> renderStates;
    std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates;
    std::map<DWORD, IDirect3DBaseTexture9*> textures;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    std::vector<FakeVertexShader*> vertexShaders;
    std::vector<FakePixelShader*> pixelShaders;
    std::vector<float> vertexConstants;
    std::vector<float> pixelConstants;
    std::vector<std::pair<std::string, const void*>> textureNames;  // filled by the tests
    std::vector<std::string> calls;
};

}  // namespace effect_test
