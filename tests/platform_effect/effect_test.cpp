// ID3DXEffect against a recording device double: creation and its errors, parameters,
// techniques, passes, and the state kept around Begin and End.
#include <gtest/gtest.h>

#include <cstring>

#include "d3dx9_effect.h"
#include "effect/effect.h"
#include "glsl_check.h"
#include "recording_device.h"

namespace {

using effect_test::FakeTexture;
using effect_test::RecordingDevice;

// An effect like the viewer's: the same parameters, techniques and vertex input.
constexpr const char* kViewerLikeEffect = R"(
float4x4 matWVP;
float4x4 matWV;
texture normalTexture;
float4 cameraPosition;
float4 lightPosition;

sampler normalSampler = sampler_state
{
    Texture = <normalTexture>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    AddressU = WRAP;
    AddressV = CLAMP;
};

struct VS_INPUT
{
    float3 position : POSITION;
    float3 normal   : NORMAL;
    float3 tangent  : TEXCOORD0;
    float3 binormal : TEXCOORD1;
    float2 uv       : TEXCOORD2;
};

struct VS_OUTPUT
{
    float4 position : POSITION;
    float2 uv       : TEXCOORD0;
    float3 light    : TEXCOORD1;
    float4 colour   : COLOR0;
};

VS_OUTPUT VSMap(VS_INPUT input)
{
    VS_OUTPUT output;
    output.position = mul(matWVP, float4(input.position, 1.0));
    output.uv = input.uv;
    float3x3 frame = float3x3(input.tangent, input.binormal, input.normal);
    output.light = mul(frame, lightPosition.xyz - input.position);
    output.colour = mul(matWV, float4(input.position, 1.0));
    return output;
}

float4 PSMap(float2 uv : TEXCOORD0, float3 light : TEXCOORD1) : COLOR
{
    float3 n = tex2D(normalSampler, uv).rgb * 2.0 - 1.0;
    return float4(saturate(dot(n, normalize(light))).xxx, 1.0) + cameraPosition * 0.0;
}

VS_OUTPUT VSColour(VS_INPUT input)
{
    VS_OUTPUT output = (VS_OUTPUT)0;
    output.position = mul(matWVP, float4(input.position, 1.0));
    output.colour = float4(normalize(input.normal) * 0.5 + 0.5, 1.0);
    return output;
}

float4 PSColour(float4 colour : COLOR0) : COLOR { return colour; }

technique VuzozoDudizi11
{
    pass P0
    {
        VertexShader = compile vs_2_0 VSMap();
        PixelShader = compile ps_2_0 PSMap();
    }
}

technique Gouraud
{
    pass P0
    {
        VertexShader = compile vs_1_1 VSColour();
        PixelShader = compile ps_1_1 PSColour();
    }
}

technique Normals
{
    pass P0
    {
        VertexShader = compile vs_2_0 VSColour();
        PixelShader = compile ps_2_0 PSColour();
        CullMode = CW;
    }
}
)";

class EffectTest : public testing::Test {
protected:
    ~EffectTest() override {
        if (effect_) effect_->Release();
    }

    // Compiles `source` as "test.fx"; the messages on failure.
    HRESULT create(const std::string& source, std::string* messages = nullptr) {
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = platform::createEffect(&device_, source.data(), source.size(), "test.fx",
                                            nullptr, &effect_, &errors);
        if (errors) {
            if (messages) *messages = static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        return hr;
    }

    // Begin, Pass(0), End with flags that keep nothing; what the device got.
    void runFirstPass() {
        UINT passes = 0;
        ASSERT_EQ(effect_->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
        ASSERT_EQ(effect_->Pass(0), D3D_OK);
        ASSERT_EQ(effect_->End(), D3D_OK);
    }

    RecordingDevice device_;
    ID3DXEffect* effect_ = nullptr;
};

TEST_F(EffectTest, CompilesAnEffectLikeTheViewers) {
    std::string messages;
    ASSERT_EQ(create(kViewerLikeEffect, &messages), D3D_OK) << messages;
    ASSERT_NE(effect_, nullptr);
    EXPECT_STREQ(effect_->GetCurrentTechnique(), "VuzozoDudizi11");
    for (const char* technique : {"Gouraud", "Normals", "VuzozoDudizi11"}) {
        EXPECT_EQ(effect_->SetTechnique(technique), D3D_OK);
        EXPECT_STREQ(effect_->GetCurrentTechnique(), technique);
    }

    // one shader per stage and entry: VSMap, PSMap, VSColour, PSColour
    ASSERT_EQ(device_.vertexShaders.size(), 2u);
    ASSERT_EQ(device_.pixelShaders.size(), 2u);
    const platform::ShaderDescription& vs = device_.vertexShaders[0]->description;
    const platform::ShaderDescription& ps = device_.pixelShaders[0]->description;
    EXPECT_EQ(vs.stage, platform::ShaderStage::Vertex);
    EXPECT_EQ(ps.stage, platform::ShaderStage::Pixel);

    std::vector<std::pair<uint32_t, uint32_t>> semantics;
    for (const auto& input : vs.inputs) semantics.push_back({input.usage, input.usageIndex});
    EXPECT_EQ(semantics, (std::vector<std::pair<uint32_t, uint32_t>>{{D3DDECLUSAGE_POSITION, 0},
                                                                     {D3DDECLUSAGE_NORMAL, 0},
                                                                     {D3DDECLUSAGE_TEXCOORD, 0},
                                                                     {D3DDECLUSAGE_TEXCOORD, 1},
                                                                     {D3DDECLUSAGE_TEXCOORD, 2}}));
    EXPECT_EQ(vs.constantBlock, "VSConstants");
    EXPECT_EQ(ps.constantBlock, "PSConstants");
    EXPECT_GE(vs.constantRegisters, 8u + 2u);
    ASSERT_EQ(ps.samplers.size(), 1u);
    EXPECT_EQ(ps.samplers[0].samplerStage, 0u);
    EXPECT_NE(ps.glsl.find("uniform sampler2D " + ps.samplers[0].name), std::string::npos)
        << ps.glsl;

    // the vertex shader ends main() with the clip-space fix-up
    size_t fixUp = vs.glsl.find(platform::kDirect3DClipToGl);
    ASSERT_NE(fixUp, std::string::npos) << vs.glsl;
    EXPECT_EQ(vs.glsl.find_first_not_of(" \n", fixUp + std::strlen(platform::kDirect3DClipToGl)),
              vs.glsl.rfind('}'));

    // both pairs are GLSL that a driver takes and links
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(effect_test::checkGlslProgram(device_.vertexShaders[i]->description.glsl,
                                                device_.pixelShaders[i]->description.glsl),
                  "")
            << device_.vertexShaders[i]->description.glsl
            << device_.pixelShaders[i]->description.glsl;
}

}  // namespace
