// ID3DXEffect against a recording device double: creation and its errors, parameters,
// techniques, passes, and the state kept around Begin and End.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "d3dx9_effect.h"
#include "effect/effect.h"
#include "glsl_check.h"
#include "recording_device.h"
#include "support/child_process.h"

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

// Each test compiles into effect_ against device_. The destructor releases effect_ before the
// members are destroyed, so the effect gives back its references to the device double and the
// textures while they still exist.
class EffectTest : public testing::Test {
protected:
    ~EffectTest() override {
        if (effect_) effect_->Release();
    }

    // Compiles `source` as "test.fx"; the messages on failure.
    HRESULT create(const std::string& source, std::string* messages = nullptr) {
        // Messages are written only when an error buffer comes back; otherwise *messages is left
        // as it was. Each call overwrites effect_.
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
        // D3DXFX_DONOTSAVESTATE makes End restore nothing, so the pass's shaders, constants and
        // states stay on the recording device for the test to inspect.
        ASSERT_EQ(effect_->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
        ASSERT_EQ(effect_->Pass(0), D3D_OK);
        ASSERT_EQ(effect_->End(), D3D_OK);
    }

    // Records each call by name, keeps the shaders created on it, and tracks the latest constants,
    // render states, sampler states and bindings.
    RecordingDevice device_;
    // textures outlive the effect, which may hold them until the fixture releases it
    FakeTexture textureA_, textureB_;
    ID3DXEffect* effect_ = nullptr;
};

TEST_F(EffectTest, CompilesAnEffectLikeTheViewers) {
    std::string messages;
    ASSERT_EQ(create(kViewerLikeEffect, &messages), D3D_OK) << messages;
    ASSERT_NE(effect_, nullptr);
    // After creation, the current technique is the first one in the text.
    EXPECT_STREQ(effect_->GetCurrentTechnique(), "VuzozoDudizi11");
    for (const char* technique : {"Gouraud", "Normals", "VuzozoDudizi11"}) {
        EXPECT_EQ(effect_->SetTechnique(technique), D3D_OK);
        EXPECT_STREQ(effect_->GetCurrentTechnique(), technique);
    }

    // one shader per stage and entry: VSMap, PSMap, VSColour, PSColour
    ASSERT_EQ(device_.vertexShaders.size(), 2u);
    ASSERT_EQ(device_.pixelShaders.size(), 2u);
    // Index 0 is VSMap and PSMap: PSMap is the pixel shader with one sampler, which the checks
    // below rely on.
    const platform::ShaderDescription& vs = device_.vertexShaders[0]->description;
    const platform::ShaderDescription& ps = device_.pixelShaders[0]->description;
    EXPECT_EQ(vs.stage, platform::ShaderStage::Vertex);
    EXPECT_EQ(ps.stage, platform::ShaderStage::Pixel);

    std::vector<std::pair<uint32_t, uint32_t>> semantics;
    // The inputs come out in the member order of VS_INPUT, with tangent, binormal and uv taking
    // TEXCOORD0, 1 and 2.
    for (const auto& input : vs.inputs) semantics.push_back({input.usage, input.usageIndex});
    EXPECT_EQ(semantics, (std::vector<std::pair<uint32_t, uint32_t>>{{D3DDECLUSAGE_POSITION, 0},
                                                                     {D3DDECLUSAGE_NORMAL, 0},
                                                                     {D3DDECLUSAGE_TEXCOORD, 0},
                                                                     {D3DDECLUSAGE_TEXCOORD, 1},
                                                                     {D3DDECLUSAGE_TEXCOORD, 2}}));
    EXPECT_EQ(vs.constantBlock, "VSConstants");
    EXPECT_EQ(ps.constantBlock, "PSConstants");
    // Two 4x4 matrices take four registers each, and at least two more registers follow them.
    EXPECT_GE(vs.constantRegisters, 8u + 2u);
    ASSERT_EQ(ps.samplers.size(), 1u);
    EXPECT_EQ(ps.samplers[0].samplerStage, 0u);
    // The GLSL declares the sampler under the name the description reports, so the device can look
    // its location up by that name.
    EXPECT_NE(ps.glsl.find("uniform sampler2D " + ps.samplers[0].name), std::string::npos)
        << ps.glsl;

    // the vertex shader ends main() with the clip-space fix-up
    size_t fixUp = vs.glsl.find(platform::kDirect3DClipToGl);
    ASSERT_NE(fixUp, std::string::npos) << vs.glsl;
    // Only spaces and newlines may stand between the end of the fix-up and the last '}', so the
    // fix-up is the final statement of the shader's text.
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

// Register i of a column-major matrix holds column i of the matrix handed to SetMatrix, so
// that mul(M, v) in the shader is M times the column vector v.
TEST_F(EffectTest, ParametersLandInTheRegistersAtTheirOffsets) {
    // The 29 floats pack into 8 registers: m is 0-3, v is 4, s is 5.x, t is 6.xyz, b is 6.w and n
    // is 7.x.
    ASSERT_EQ(create(R"(
float4x4 m;
float4 v;
float s;
float3 t;
bool b;
int n;
float4 VS(float3 p : POSITION) : POSITION {
    float4 r = mul(m, float4(p, 1)) + v * s + float4(t, 0);
    return b ? r * n : r;
}
technique T { pass P { VertexShader = compile vs_2_0 VS(); } }
)"),
              D3D_OK);
    D3DXMATRIX m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = static_cast<float>(1 + r * 4 + c);
    D3DXVECTOR4 v(-1, -2, -3, -4);
    EXPECT_EQ(effect_->SetMatrix("m", &m), D3D_OK);
    EXPECT_EQ(effect_->SetVector("v", &v), D3D_OK);
    EXPECT_EQ(effect_->SetFloat("s", 0.25f), D3D_OK);
    D3DXVECTOR4 t(7, 8, 9, 10);  // the fourth component has no place in a float3
    EXPECT_EQ(effect_->SetVector("t", &t), D3D_OK);
    // A bool set with a float of 2.0 reads back as the integer bits 1, and an int set with -3.0
    // reads back as the integer bits -3, not as float bits.
    EXPECT_EQ(effect_->SetFloat("b", 2.0f), D3D_OK);
    EXPECT_EQ(effect_->SetFloat("n", -3.0f), D3D_OK);
    runFirstPass();

    const std::vector<float>& c = device_.vertexConstants;
    ASSERT_EQ(c.size(), 8u * 4u);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(c[column * 4 + row], m.m[row][column]) << row << "," << column;
    EXPECT_EQ(std::vector<float>(c.begin() + 16, c.begin() + 20),
              (std::vector<float>{-1, -2, -3, -4}));
    EXPECT_EQ(c[20], 0.25f);
    EXPECT_EQ(std::vector<float>(c.begin() + 24, c.begin() + 27), (std::vector<float>{7, 8, 9}));
    uint32_t b = 0;
    int32_t n = 0;
    // memcpy reads the raw bits of a float slot as an integer without aliasing it through a
    // pointer cast.
    std::memcpy(&b, &c[27], 4);
    std::memcpy(&n, &c[28], 4);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(n, -3);
}

// An HLSL parameter declaration, an expression that reads the parameter, and the four floats
// expected in vertex register 0.
struct InitialValue {
    const char* declaration;
    const char* use;  // a float4 made from v, so that the shader reads it
    std::vector<float> firstRegister;
};

// Reuses EffectTest's device and create() with one InitialValue per case.
class EffectInitialValues : public EffectTest, public testing::WithParamInterface<InitialValue> {};

TEST_P(EffectInitialValues, ReachTheRegistersWithoutASet) {
    // Builds a vertex shader that adds `use` to its input position, so the parameter is live and
    // takes register 0.
    std::string source = std::string(GetParam().declaration) +
                         "\nfloat4 VS(float4 p : POSITION) : POSITION { return p + " +
                         GetParam().use +
                         "; }\n"
                         "technique T { pass P { VertexShader = compile vs_2_0 VS(); } }\n";
    std::string messages;
    ASSERT_EQ(create(source, &messages), D3D_OK) << messages;
    runFirstPass();
    ASSERT_GE(device_.vertexConstants.size(), 4u);
    EXPECT_EQ(
        std::vector<float>(device_.vertexConstants.begin(), device_.vertexConstants.begin() + 4),
        GetParam().firstRegister);
}

// Covers an initializer list; a constructor with a 0x10 literal, which becomes 16; a scalar spread
// over a float2, with the unused half at 0; an annotation before the value; a matrix; and no
// initializer at all, which gives zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, EffectInitialValues,
    testing::Values(InitialValue{"float4 v = {1, 2, 3, 4};", "v", {1, 2, 3, 4}},
                    InitialValue{"float4 v = float4(1, -2, 3.5f, 0x10);", "v", {1, -2, 3.5f, 16}},
                    InitialValue{"float2 v = 0.5;", "v.xyxy", {0.5f, 0.5f, 0, 0}},
                    InitialValue{"float v < string UI = \"x\"; > = 2;", "v", {2, 0, 0, 0}},
                    // a matrix's first register is its first column
                    InitialValue{"float4x4 v = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
                                 "13, 14, 15, 16};",
                                 "v[0]",
                                 {1, 5, 9, 13}},
                    InitialValue{"float4 v;", "v", {0, 0, 0, 0}}));

// Pass B has no pixel shader and pass C has no vertex shader. Technique Empty has no passes.
constexpr const char* kThreePasses = R"(
float4 colour = {1, 0, 0, 1};
float4 VSA(float4 p : POSITION) : POSITION { return p; }
float4 VSB(float4 p : POSITION) : POSITION { return p * 2; }
float4 PSA() : COLOR { return colour; }
float4 PSB() : COLOR0 { return colour * 0.5; }
technique Three
{
    pass A { VertexShader = compile vs_2_0 VSA(); PixelShader = compile ps_2_0 PSA(); CullMode = CW; }
    pass B { VertexShader = compile vs_2_0 VSB(); CullMode = CCW; ZEnable = FALSE; }
    pass C { PixelShader = compile ps_2_0 PSB(); AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE; }
}
technique Empty { }
)";

TEST_F(EffectTest, EachPassAppliesItsOwnShadersAndStates) {
    ASSERT_EQ(create(kThreePasses), D3D_OK);
    // Pass fails unless it comes between Begin and End.
    EXPECT_EQ(effect_->Pass(0), D3DERR_INVALIDCALL);  // before Begin
    UINT passes = 0;
    ASSERT_EQ(effect_->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 3u);
    EXPECT_EQ(effect_->Begin(&passes, 0), D3DERR_INVALIDCALL);  // already begun

    // Each pass's calls are listed in this order: its shaders, then its states in the order the
    // pass writes them, then the constants of its shaders. vs1 and ps1 are the second shaders
    // created for each stage. Pass B sends no pixel constants because it sets no pixel shader.
    const std::vector<std::vector<std::string>> expected = {
        {"SetVertexShader(vs0)", "SetPixelShader(ps0)", "SetRenderState(22,2)",
         "SetVertexShaderConstantF(0,0)", "SetPixelShaderConstantF(0,1)"},
        {"SetVertexShader(vs1)", "SetRenderState(22,3)", "SetRenderState(7,0)"},
        {"SetPixelShader(ps1)", "SetRenderState(27,1)", "SetRenderState(19,2)",
         "SetRenderState(20,2)", "SetPixelShaderConstantF(0,1)"},
    };
    for (UINT i = 0; i < 3; ++i) {
        device_.calls.clear();
        EXPECT_EQ(effect_->Pass(i), D3D_OK);
        std::vector<std::string> calls = device_.calls;
        // a vertex shader without constants gets none
        calls.erase(std::remove(calls.begin(), calls.end(), "SetVertexShaderConstantF(0,0)"),
                    calls.end());
        std::vector<std::string> wanted = expected[i];
        wanted.erase(std::remove(wanted.begin(), wanted.end(), "SetVertexShaderConstantF(0,0)"),
                     wanted.end());
        EXPECT_EQ(calls, wanted) << "pass " << i;
    }
    // Index 3 is past the last of the three passes.
    EXPECT_EQ(effect_->Pass(3), D3DERR_INVALIDCALL);
    // colour's initial value: PSB's halving happens in the shader, not in the constants.
    EXPECT_EQ(device_.pixelConstants, (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(effect_->End(), D3D_OK);
    EXPECT_EQ(effect_->End(), D3DERR_INVALIDCALL);

    ASSERT_EQ(effect_->SetTechnique("Empty"), D3D_OK);
    // Preset so the check shows that Begin wrote 0 for a technique with no passes.
    passes = 7;
    ASSERT_EQ(effect_->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 0u);
    EXPECT_EQ(effect_->Pass(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect_->End(), D3D_OK);
}

TEST_F(EffectTest, EndRestoresWhatThePassesChanged) {
    ASSERT_EQ(create(kViewerLikeEffect), D3D_OK);
    FakeTexture& before = textureA_;
    FakeTexture& normalMap = textureB_;
    // Gives these pointers names for the recorded call log.
    device_.textureNames = {{"before", &before}, {"normalMap", &normalMap}};
    effect_test::FakeVertexShader previousVertexShader;
    effect_test::FakePixelShader previousPixelShader;
    // Every piece of prior state differs from what the passes set: point and none filtering,
    // mirror and wrap addressing, no culling, and shaders of the test's own.
    device_.SetTexture(0, &before);
    device_.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device_.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
    device_.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device_.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device_.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_.SetVertexShader(&previousVertexShader);
    device_.SetPixelShader(&previousPixelShader);
    const auto renderStates = device_.renderStates;
    const auto samplerStates = device_.samplerStates;

    ASSERT_EQ(effect_->SetTexture("normalTexture", &normalMap), D3D_OK);
    // Each technique takes a different path: VuzozoDudizi11 binds the normal map through its
    // sampler, and Normals sets CullMode = CW.
    for (const char* technique : {"VuzozoDudizi11", "Normals"}) {
        ASSERT_EQ(effect_->SetTechnique(technique), D3D_OK);
        UINT passes = 0;
        ASSERT_EQ(effect_->Begin(&passes, 0), D3D_OK);
        ASSERT_EQ(effect_->Pass(0), D3D_OK);
        // While the pass is active, the effect's shader replaces the previous one.
        EXPECT_NE(device_.vertexShader, &previousVertexShader);
        ASSERT_EQ(effect_->End(), D3D_OK);

        EXPECT_EQ(device_.renderStates, renderStates) << technique;
        EXPECT_EQ(device_.samplerStates, samplerStates) << technique;
        EXPECT_EQ(device_.textures[0], &before) << technique;
        EXPECT_EQ(device_.vertexShader, &previousVertexShader);
        EXPECT_EQ(device_.pixelShader, &previousPixelShader);
    }
    // what Begin took from the device's Get calls is given back
    EXPECT_EQ(before.references(), 2u);  // the test's and the device's
    EXPECT_EQ(previousVertexShader.references(), 2u);
    EXPECT_EQ(previousPixelShader.references(), 2u);
    EXPECT_EQ(normalMap.references(), 2u);  // the test's and the effect's
    // Drops the device's bindings before the test's local shaders and textures go out of scope.
    device_.unbindAll();
}

TEST_F(EffectTest, PassBindsTheSamplersTextureAndStates) {
    ASSERT_EQ(create(kViewerLikeEffect), D3D_OK);
    FakeTexture& normalMap = textureA_;
    device_.textureNames = {{"normalMap", &normalMap}};
    ASSERT_EQ(effect_->SetTexture("normalTexture", &normalMap), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect_->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    // Cleared after Begin, so only the calls Pass makes are searched. Order is not checked; each
    // expected call only has to appear.
    device_.calls.clear();
    ASSERT_EQ(effect_->Pass(0), D3D_OK);
    const std::vector<std::string> samplerCalls = {
        "SetTexture(0,normalMap)",
        "SetSamplerState(0," + std::to_string(D3DSAMP_MINFILTER) + "," +
            std::to_string(D3DTEXF_LINEAR) + ")",
        "SetSamplerState(0," + std::to_string(D3DSAMP_MAGFILTER) + "," +
            std::to_string(D3DTEXF_LINEAR) + ")",
        "SetSamplerState(0," + std::to_string(D3DSAMP_ADDRESSU) + "," +
            std::to_string(D3DTADDRESS_WRAP) + ")",
        "SetSamplerState(0," + std::to_string(D3DSAMP_ADDRESSV) + "," +
            std::to_string(D3DTADDRESS_CLAMP) + ")",
    };
    for (const std::string& call : samplerCalls)
        EXPECT_NE(std::find(device_.calls.begin(), device_.calls.end(), call), device_.calls.end())
            << call;
    ASSERT_EQ(effect_->End(), D3D_OK);
    // with nothing saved, End leaves the pass's state in place
    EXPECT_EQ(device_.textures[0], &normalMap);

    // no texture: the stage gets none
    ASSERT_EQ(effect_->SetTexture("normalTexture", nullptr), D3D_OK);
    runFirstPass();
    EXPECT_EQ(device_.textures[0], nullptr);
    EXPECT_EQ(normalMap.references(), 1u);
    device_.unbindAll();
}

TEST_F(EffectTest, AWrongNameOrKindFailsThatCallAndChangesNothing) {
    ASSERT_EQ(create(kViewerLikeEffect), D3D_OK);
    ASSERT_EQ(effect_->SetTechnique("Gouraud"), D3D_OK);
    D3DXVECTOR4 light(1, 2, 3, 1);
    ASSERT_EQ(effect_->SetVector("lightPosition", &light), D3D_OK);
    runFirstPass();
    const std::vector<float> before = device_.vertexConstants;

    D3DXMATRIX matrix;
    // Nine in every element, so any value that leaked into a register would show in the comparison
    // below.
    for (auto& row : matrix.m)
        for (float& value : row) value = 9;
    D3DXVECTOR4 vector(9, 9, 9, 9);
    FakeTexture& texture = textureA_;
    // Names differ only by case in some entries ("matWVp", "gouraud"), so lookups are
    // case-sensitive. A sampler parameter does not accept a texture.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"unknown vector", [&] { return effect_->SetVector("lightPos", &vector); }},
        {"vector into a matrix", [&] { return effect_->SetVector("matWVP", &vector); }},
        {"matrix into a vector", [&] { return effect_->SetMatrix("lightPosition", &matrix); }},
        {"unknown matrix", [&] { return effect_->SetMatrix("matWVp", &matrix); }},
        {"float into a matrix", [&] { return effect_->SetFloat("matWV", 9); }},
        {"float into a texture", [&] { return effect_->SetFloat("normalTexture", 9); }},
        {"texture into a vector", [&] { return effect_->SetTexture("cameraPosition", &texture); }},
        {"texture into a sampler", [&] { return effect_->SetTexture("normalSampler", &texture); }},
        {"null handle", [&] { return effect_->SetVector(nullptr, &vector); }},
        {"null vector", [&] { return effect_->SetVector("lightPosition", nullptr); }},
        {"unknown technique", [&] { return effect_->SetTechnique("gouraud"); }},
        {"null technique", [&] { return effect_->SetTechnique(nullptr); }},
    };
    for (const auto& [what, call] : calls) EXPECT_EQ(call(), D3DERR_INVALIDCALL) << what;

    // After every failed call, the technique, the uploaded constants and the texture's reference
    // count are the same as before.
    EXPECT_STREQ(effect_->GetCurrentTechnique(), "Gouraud");
    runFirstPass();
    EXPECT_EQ(device_.vertexConstants, before);
    EXPECT_EQ(texture.references(), 1u);
}

TEST_F(EffectTest, ReleaseGivesBackShadersTexturesAndTheDevice) {
    ASSERT_EQ(create(kViewerLikeEffect), D3D_OK);
    // The test's reference plus the one the effect took on the device.
    EXPECT_EQ(device_.references(), 2u);
    FakeTexture& normalMap = textureA_;
    FakeTexture& other = textureB_;
    ASSERT_EQ(effect_->SetTexture("normalTexture", &normalMap), D3D_OK);
    // Setting a second texture releases the first one, so normalMap drops back to the test's
    // single reference.
    ASSERT_EQ(effect_->SetTexture("normalTexture", &other), D3D_OK);
    EXPECT_EQ(normalMap.references(), 1u);
    EXPECT_EQ(other.references(), 2u);
    runFirstPass();
    // Drops the pass's bindings so that the device's own references do not keep the shaders alive
    // after the effect is released.
    device_.unbindAll();

    effect_->Release();
    effect_ = nullptr;
    EXPECT_EQ(other.references(), 1u);
    EXPECT_EQ(device_.references(), 1u);
    for (auto* shader : device_.vertexShaders) EXPECT_EQ(shader->references(), 0u);
    for (auto* shader : device_.pixelShaders) EXPECT_EQ(shader->references(), 0u);
}

// A test name from a case's description.
std::string caseName(const char* what) {
    std::string name;
    for (const char* c = what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// `what` names the test case, and `message` is a substring searched for in the compile messages.
struct CompileError {
    const char* what;
    const char* source;
    const char* message;  // a line the messages hold
};

// Reuses EffectTest's device and create() with one CompileError per case.
class EffectCompileErrors : public EffectTest, public testing::WithParamInterface<CompileError> {};

// A failed compile leaves no effect and gives back every shader it had already created on the
// device.
TEST_P(EffectCompileErrors, FailWithAMessageNamingFileAndLine) {
    std::string messages;
    HRESULT hr = create(GetParam().source, &messages);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(effect_, nullptr);
    EXPECT_NE(messages.find(GetParam().message), std::string::npos) << messages;
    for (auto* shader : device_.vertexShaders) EXPECT_EQ(shader->references(), 0u);
    for (auto* shader : device_.pixelShaders) EXPECT_EQ(shader->references(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectCompileErrors,
    testing::Values(
        CompileError{"undeclared identifier",
                     "float4 c;\n\nfloat4 PS() : COLOR\n{\n    return c * missing;\n}\n"
                     "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n",
                     "test.fx(5): error: 'missing' : unknown variable"},
        CompileError{"hlsl syntax",
                     "float4 PS() : COLOR {\n return float4(1,1,1,1) +; }\n"
                     "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n",
                     "test.fx(2): error"},
        CompileError{"missing entry",
                     "float4 PS() : COLOR { return 1; }\n\n"
                     "technique T { pass P { PixelShader = compile ps_2_0 Nope(); } }\n",
                     "test.fx(3): error: the entry function Nope is not defined"},
        CompileError{"bad technique block",
                     "float4 PS() : COLOR { return 1; }\ntechnique T\n{\n  pass P { PixelShader = "
                     "compile ps_2_0 "
                     "PS() }\n}\n",
                     "test.fx(4): error: expected ';'"},
        CompileError{
            "unsupported vertex input",
            "float4 VS(float4 p : POSITION, float4 w : BLENDINDICES) : POSITION { return p + w; }\n"
            "technique T { pass P { VertexShader = compile vs_2_0 VS(); } }\n",
            "test.fx(2): error: vertex input semantic 'BLENDINDICES' is not supported"},
        CompileError{"no position",
                     "float4 VS(float4 p : POSITION) : TEXCOORD0 { return p; }\n\n"
                     "technique T { pass P { VertexShader = compile vs_2_0 VS(); } }\n",
                     "test.fx(3): error: the vertex shader writes no POSITION"},
        CompileError{"preprocessor error", "float4 c;\n#if\nfloat4 d;\n#endif\n",
                     "test.fx(3): error"},
        CompileError{"include", "#include \"other.fx\"\n", "test.fx(1): error"},
        CompileError{
            "lines kept through comments and preprocessing",
            "/* one\n   two */\n#define VALUE \\\n  nope\n#if 0\ntechnique Hidden { }\n#endif\n"
            "float4 PS() : COLOR { return VALUE; }\n"
            "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n",
            "test.fx(8): error: 'nope' : unknown variable"},
        // glslang dereferences a null node on this one; the effect only fails
        CompileError{"compiler crash",
                     "float4 PS() : COLOR { return true ? 1 : nope; }\n"
                     "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n",
                     "test.fx(1): error: the HLSL compiler failed on this effect"}),
    [](const testing::TestParamInfo<CompileError>& info) { return caseName(info.param.what); });

TEST_F(EffectTest, FileErrorsNameTheFileAndMissingFilesGiveNoBuffer) {
    // Preset to non-null so the check shows that a missing file sets the error buffer to null.
    ID3DXBuffer* errors = reinterpret_cast<ID3DXBuffer*>(1);
    EXPECT_EQ(D3DXCreateEffectFromFileA(&device_, "no/such/effect.fx", nullptr, nullptr, 0, nullptr,
                                        &effect_, &errors),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(effect_, nullptr);
    EXPECT_EQ(D3DXCreateEffectFromFileA(&device_, "no/such/effect.fx", nullptr, nullptr, 0, nullptr,
                                        &effect_, nullptr),
              D3DERR_NOTAVAILABLE);

    std::string path = testing::TempDir() + "broken.fx";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("float4 c;\n\n\ntechnique T { pass P { Wobble = 1; } }\n", file);
    std::fclose(file);
    EXPECT_EQ(D3DXCreateEffectFromFileA(&device_, path.c_str(), nullptr, nullptr, 0, nullptr,
                                        &effect_, &errors),
              E_FAIL);
    ASSERT_NE(errors, nullptr);
    // Messages name the file by the path exactly as passed in.
    EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())),
              path + "(4): error: unknown render state 'Wobble'\n");
    // The buffer size counts the terminating NUL.
    EXPECT_EQ(errors->GetBufferSize(),
              std::strlen(static_cast<const char*>(errors->GetBufferPointer())) + 1);
    errors->Release();
    EXPECT_EQ(effect_, nullptr);
    // the compile fails the same way without a place for the messages
    EXPECT_EQ(D3DXCreateEffectFromFileA(&device_, path.c_str(), nullptr, nullptr, 0, nullptr,
                                        &effect_, nullptr),
              E_FAIL);
    // Deletes the temporary file.
    std::remove(path.c_str());
}

// A file with nothing in it is no effect and fails as a compile error does; blanks and
// comments alone are an effect without techniques, as one whose techniques are all renamed.
TEST_F(EffectTest, AnEmptyFileFailsWithAMessageAndOneWithoutTechniquesCompiles) {
    struct Case {
        const char* what;
        std::string content;
        HRESULT status;
        const char* message;  // the text after the file name; none on success
    };
    // Three NUL bytes count as empty, just like a file with no bytes.
    const Case cases[] = {
        {"empty", "", E_FAIL, "(1): error: the effect is empty\n"},
        {"NULs only", std::string(3, '\0'), E_FAIL, "(1): error: the effect is empty\n"},
        {"blanks and comments", " \n\t// nothing here\n/* nor here */\n", D3D_OK, nullptr},
    };
    std::string path = testing::TempDir() + "empty.fx";
    for (const Case& c : cases) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(c.content.data(), 1, c.content.size(), file);
        std::fclose(file);
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXCreateEffectFromFileA(&device_, path.c_str(), nullptr, nullptr, 0, nullptr,
                                            &effect_, &errors),
                  c.status)
            << c.what;
        if (c.message) {
            EXPECT_EQ(effect_, nullptr) << c.what;
            ASSERT_NE(errors, nullptr) << c.what;
            EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer())),
                      path + c.message);
        } else {
            EXPECT_EQ(errors, nullptr) << c.what;
            ASSERT_NE(effect_, nullptr) << c.what;
            // An effect with no techniques has no current technique, and Begin fails without
            // writing the pass count (still 7).
            EXPECT_EQ(effect_->GetCurrentTechnique(), nullptr);
            UINT passes = 7;
            EXPECT_EQ(effect_->Begin(&passes, 0), D3DERR_INVALIDCALL);
            EXPECT_EQ(passes, 7u);
            effect_->Release();
            effect_ = nullptr;
        }
        // The error buffer is released on both paths.
        if (errors) errors->Release();
    }
    std::remove(path.c_str());
}

// Every technique and parameter name the viewer uses must exist in its file, and SetTexture must
// accept null for the normal map.
TEST_F(EffectTest, CompilesTheViewersEffectFile) {
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXCreateEffectFromFileA(&device_, VIEWER_EFFECT_FILE, nullptr, nullptr, 0,
                                           nullptr, &effect_, &errors);
    std::string messages = errors ? static_cast<const char*>(errors->GetBufferPointer()) : "";
    if (errors) errors->Release();
    ASSERT_EQ(hr, D3D_OK) << messages;
    for (const char* technique : {"VuzozoDudizi11", "Gouraud", "Normals"})
        EXPECT_EQ(effect_->SetTechnique(technique), D3D_OK) << technique;
    D3DXMATRIX matrix{};
    D3DXVECTOR4 vector(0, 0, 0, 1);
    EXPECT_EQ(effect_->SetMatrix("matWVP", &matrix), D3D_OK);
    EXPECT_EQ(effect_->SetMatrix("matWV", &matrix), D3D_OK);
    EXPECT_EQ(effect_->SetVector("lightPosition", &vector), D3D_OK);
    EXPECT_EQ(effect_->SetVector("cameraPosition", &vector), D3D_OK);
    EXPECT_EQ(effect_->SetTexture("normalTexture", nullptr), D3D_OK);
}

TEST_F(EffectTest, PositionMayBeWrittenUnderEitherSemantic) {
    // The vertex shader's output is accepted under the D3D9 name, the indexed name and the
    // system-value name.
    for (const char* semantic : {"POSITION", "POSITION0", "SV_Position"}) {
        std::string source = std::string("float4 VS(float4 p : POSITION) : ") + semantic +
                             " { return p; }\n"
                             "technique T { pass P { VertexShader = compile vs_3_0 VS(); } }\n";
        std::string messages;
        ASSERT_EQ(create(source, &messages), D3D_OK) << semantic << ": " << messages;
        const std::string& glsl = device_.vertexShaders.back()->description.glsl;
        // Passes only if the first "gl_Position = " in the GLSL is not at the place the fix-up
        // text starts, that is, the shader's own output was written to gl_Position too.
        EXPECT_NE(glsl.find("gl_Position = "), glsl.find(platform::kDirect3DClipToGl)) << glsl;
        // Released each round, since create() overwrites effect_.
        effect_->Release();
        effect_ = nullptr;
    }
}

TEST_F(EffectTest, MacrosReachTheEffect) {
    const std::string source =
        "float4 PS() : COLOR { return VALUE; }\n"
        "#ifndef CULL\n"
        "technique Hidden { pass P { Wobble = 1; } }\n"
        "#endif\n"
        "technique NAME { pass P { PixelShader = compile ps_2_0 PS(); CullMode = CULL; } }\n";
    // The null pair ends the macro list. CULL being defined removes technique Hidden, whose
    // invalid Wobble state would otherwise fail the compile. NAME renames the remaining technique
    // to "Defined".
    const D3DXMACRO defines[] = {
        {"VALUE", "float4(1, 0, 0, 1)"}, {"NAME", "Defined"}, {"CULL", "CW"}, {nullptr, nullptr}};
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(platform::createEffect(&device_, source.data(), source.size(), "test.fx", defines,
                                     &effect_, &errors),
              D3D_OK);
    EXPECT_STREQ(effect_->GetCurrentTechnique(), "Defined");
    runFirstPass();
    // With nothing saved, the value CULL expanded to stays on the device after End.
    EXPECT_EQ(device_.renderStates[D3DRS_CULLMODE], D3DCULL_CW);
}

TEST_F(EffectTest, ADeviceThatRefusesShadersFailsTheCreation) {
    device_.refuseShaders = true;
    std::string messages;
    EXPECT_TRUE(FAILED(create(kViewerLikeEffect, &messages)));
    EXPECT_EQ(effect_, nullptr);
    EXPECT_NE(messages.find("test.fx(65): error: the device refused the vertex shader VSMap"),
              std::string::npos)
        << messages;
    // The failed creation gave back its reference to the device.
    EXPECT_EQ(device_.references(), 1u);
}

TEST_F(EffectTest, ANulCharacterInsideTheTextIsRefused) {
    std::string messages;
    // The explicit length 20 keeps the NUL at index 9 and the text after it, which the const char*
    // constructor would cut off at the NUL.
    EXPECT_EQ(create(std::string("float4 c;\0 float4 d;", 20), &messages), E_FAIL);
    EXPECT_EQ(messages, "test.fx(1): error: the effect contains a NUL character\n");
    // one at the end, as text passed with its terminator has, is fine
    EXPECT_EQ(create(std::string("float4 c;\0", 10)), D3D_OK);
}

// 1 MB of macro used 16 times: the text, just under 16 MB, goes on to the effect front end,
// which finds no type in it. Used 17 times: more text than an effect of at most 4 MB could need.
TEST_F(EffectTest, PreprocessedTextGoesOnUpTo16MBAndIsRefusedPast) {
    const struct {
        int uses;
        std::string messages;
    } cases[] = {
        {16, "test.fx(2): error: unsupported parameter type '" + std::string(1000, 'a') + "'\n"},
        {17, "test.fx(1): error: the effect is larger than 16 MB after preprocessing\n"},
    };
    for (const auto& c : cases) {
        std::string source = "#define A";
        for (int i = 0; i < 1000; ++i) source += " " + std::string(1000, 'a');
        source += "\n";
        for (int i = 0; i < c.uses; ++i) source += "A\n";
        std::string messages;
        EXPECT_EQ(create(source, &messages), E_FAIL) << c.uses;
        EXPECT_EQ(messages, c.messages) << c.uses;
    }
}

TEST_F(EffectTest, ManyErrorsAreCutShort) {
    std::string source = "float4 PS() : COLOR { return 0; }\n";
    for (int i = 0; i < 200; ++i)
        source += "technique T" + std::to_string(i) +
                  " { pass P { PixelShader = compile ps_2_0 Missing" + std::to_string(i) +
                  "(); } }\n";
    std::string messages;
    EXPECT_EQ(create(source, &messages), E_FAIL);
    EXPECT_EQ(messages.rfind("test.fx(2): error: the entry function Missing0 is not defined\n", 0),
              0u)
        << messages.substr(0, 200);
    // At most 51 lines in total, one of which says that the rest were cut.
    EXPECT_LE(std::count(messages.begin(), messages.end(), '\n'), 51);
    EXPECT_NE(messages.find("test.fx: error: too many errors\n"), std::string::npos) << messages;
}

TEST_F(EffectTest, MalformedInputFailsCleanly) {
    // Empty, truncated, unbalanced and non-ASCII text, an oversized initializer, a texture given a
    // number, a 100,000-character word, and a vertex shader compiled as a pixel shader.
    const std::vector<std::string> inputs = {
        "",
        "technique",
        "technique T { pass P { VertexShader = compile",
        "float4",
        "sampler s = sampler_state {",
        "/* unterminated",
        "float4 f() { return 1;",
        "float4 v = {{{{1}}}};",
        "float4 v = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};",
        "texture t = 1;",
        "}}}}{{{{",
        "\xff\xfe\x01\x02 technique \x80",
        std::string(100000, 'a'),
        "float4 VS() : POSITION { return 0; }\ntechnique T { pass P { PixelShader = compile ps_2_0 "
        "VS(); } }",
    };
    for (const std::string& input : inputs) {
        std::string messages;
        HRESULT hr = create(input, &messages);
        // Each input either fails with a message naming the file and no effect, or succeeds and is
        // released before the next input.
        if (FAILED(hr)) {
            EXPECT_EQ(effect_, nullptr);
            EXPECT_NE(messages.find("test.fx("), std::string::npos) << input.substr(0, 80);
        } else if (effect_) {
            effect_->Release();
            effect_ = nullptr;
        }
    }
}

// How a case ends, besides within its time.
enum class Ending {
    // Only the time bound and the rules on failure apply.
    Any,
    // while it is preprocessed, which has bounds of its own, well within the whole compile's
    InPreprocessing,
    // compiled: a real effect, only as large as an effect may be
    Compiled,
};

// Effects made to take the compiler's time or memory without end, and real ones of the most
// an effect may be. Each one ends within a bound, most with a message; the time limit of the
// compile cuts the longest ones off.
struct HostileEffect {
    // Names the test case through caseName.
    const char* what;
    // The source is built only when the test runs, in EndWithinBoundedTime, not when the suite is
    // instantiated.
    std::function<std::string()> make;
    Ending ending = Ending::Any;
};

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer, the preprocessing bound is twice the plain build's.
constexpr double kPreprocessingBoundSeconds = 4.0;
#else
constexpr double kPreprocessingBoundSeconds = 2.0;
#endif

// gtest prints a parameter through PrintTo, so a case shows as its description rather than its
// bytes.
void PrintTo(const HostileEffect& effect, std::ostream* out) {
    *out << effect.what;
}

// Reuses EffectTest's device and create() with one HostileEffect per case.
class HostileEffects : public EffectTest, public testing::WithParamInterface<HostileEffect> {};

// What an effect around `body` needs to have it compiled: a pixel shader PS and a technique.
std::string withPixelShader(const std::string& declarations, const std::string& body) {
    return declarations + "\nfloat4 PS() : COLOR { " + body +
           " }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
}

// Reserves the full size first, so a million copies are appended without the buffer growing again.
std::string repeated(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST_P(HostileEffects, EndWithinBoundedTime) {
    const std::string source = GetParam().make();
    // Every source stays within the effect size limit, so whatever stops the compile is the
    // source's structure, not its length.
    ASSERT_LE(source.size(), platform::kMaxEffectSize);
    std::string messages;
    // CPU time, which a busy machine does not inflate: this process's GLSL work and the
    // compiler child's, which create reaps before it returns
    using test_support::cpuSecondsOfChildren;
    using test_support::cpuSecondsOfSelf;
    // Child CPU time counts only children that have been reaped, which create() does before it
    // returns.
    const double cpuBefore = cpuSecondsOfSelf() + cpuSecondsOfChildren();
    HRESULT hr = create(source, &messages);
    double seconds = cpuSecondsOfSelf() + cpuSecondsOfChildren() - cpuBefore;
    // the compile's own limit is 10 s of its child's CPU time, less until the preprocessed
    // text; the rest is room for the work in this process
    const bool inPreprocessing = GetParam().ending == Ending::InPreprocessing;
    // 2 s (4 s under AddressSanitizer) for cases that stop in preprocessing, 15 s for the rest.
    EXPECT_LT(seconds, inPreprocessing ? kPreprocessingBoundSeconds : 15.0);
#if !defined(__SANITIZE_ADDRESS__)
    // cut off in preprocessing, the compiler child took no more than a small effect's memory
    rusage children{};
    // ru_maxrss for RUSAGE_CHILDREN is the peak of the largest reaped child so far. Divided by
    // 1024, it is compared with 200, which is megabytes where ru_maxrss counts kilobytes, as on
    // Linux.
    getrusage(RUSAGE_CHILDREN, &children);
    if (inPreprocessing) {
        EXPECT_LE(children.ru_maxrss / 1024, 200);
    }
#endif
#if !defined(__SANITIZE_ADDRESS__)
    // a real effect compiles (under the sanitizers, its compile may come near the 10 s limit
    // on a busy machine: there only its bounds are checked)
    if (GetParam().ending == Ending::Compiled) {
        EXPECT_EQ(hr, D3D_OK) << messages.substr(0, 200);
    }
#endif
    // However a case fails, it leaves no effect, and its messages start with the file name.
    if (FAILED(hr)) {
        EXPECT_EQ(effect_, nullptr);
        EXPECT_EQ(messages.rfind("test.fx", 0), 0u) << messages.substr(0, 200);
    }
    // Adds the measured CPU time to gtest's XML report for this case.
    RecordProperty("cpu_seconds", std::to_string(seconds));
}

// Cases also include a million "+1" terms and a float4 array of 268,435,456 (2^28) elements, 4 GiB
// of parameter. Cases without an Ending only need to end within the bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileEffects,
    testing::Values(
        // each macro doubles the one before: 2^40 tokens
        HostileEffect{"macro doubling",
                      [] {
                          // M0 is one token, and each Mi expands to two copies of Mi-1.
                          std::string source = "#define M0 x\n";
                          for (int i = 1; i <= 40; ++i)
                              source += "#define M" + std::to_string(i) + " M" +
                                        std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
                          // Expanding M40 would give 2^40 "x" tokens.
                          return withPixelShader(source, "return M40;");
                      },
                      Ending::InPreprocessing},
        HostileEffect{"function-like macro doubling",
                      [] {
                          // The same doubling through a function-like macro, whose argument is
                          // passed down each level.
                          std::string source = "#define F0(a) a\n";
                          for (int i = 1; i <= 40; ++i)
                              source += "#define F" + std::to_string(i) + "(a) F" +
                                        std::to_string(i - 1) + "(a) F" + std::to_string(i - 1) +
                                        "(a)\n";
                          // The macro definitions come before the shader, since withPixelShader
                          // gets no declarations here.
                          return source + withPixelShader("", "return F40(1);");
                      },
                      Ending::InPreprocessing},
        HostileEffect{"nested parentheses",
                      [] {
                          // A million nested parentheses around one value.
                          return withPixelShader("", "return " + repeated("(", 1000000) + "1" +
                                                         repeated(")", 1000000) + ";");
                      }},
        HostileEffect{"nested blocks",
                      [] {
                          // A million nested empty blocks before the return.
                          return withPixelShader(
                              "", repeated("{", 1000000) + repeated("}", 1000000) + " return 1;");
                      }},
        HostileEffect{
            "a million terms",
            [] { return withPixelShader("", "return 1" + repeated("+1", 1000000) + ";"); }},
        HostileEffect{"nested conditionals",
                      [] {
                          // 100,000 nested true #if levels around one declaration.
                          return withPixelShader(repeated("#if 1\n", 100000) + "float4 c;\n" +
                                                     repeated("#endif\n", 100000),
                                                 "return c;");
                      }},
        HostileEffect{"structures doubling in size",
                      [] {
                          // Each Si holds two Si-1, so S40 would hold 2^40 float4 values.
                          std::string types = "struct S0 { float4 v; };\n";
                          for (int i = 1; i <= 40; ++i)
                              types += "struct S" + std::to_string(i) + " { S" +
                                       std::to_string(i - 1) + " a; S" + std::to_string(i - 1) +
                                       " b; };\n";
                          // Only one leaf is read, but the parameter still declares the whole S40.
                          return withPixelShader(types + "S40 big;", "return big.a.a.a.v;");
                      }},
        HostileEffect{"structured input doubling in size",
                      [] {
                          // As above, but each leaf float4 has a TEXCOORD0 semantic and the
                          // structure is a pixel shader input.
                          std::string types = "struct S0 { float4 v : TEXCOORD0; };\n";
                          for (int i = 1; i <= 40; ++i)
                              types += "struct S" + std::to_string(i) + " { S" +
                                       std::to_string(i - 1) + " a; S" + std::to_string(i - 1) +
                                       " b; };\n";
                          return types +
                                 "float4 PS(S40 s) : COLOR { return s.a.a.v; }\n"
                                 "technique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";
                      }},
        HostileEffect{"a huge array",
                      [] { return withPixelShader("float4 big[268435456];", "return big[7];"); }},
        HostileEffect{"thousands of shaders",
                      [] {
                          // 4,000 techniques, each compiling its own pixel shader that returns the
                          // technique's index.
                          std::string source;
                          for (int i = 0; i < 4000; ++i) {
                              std::string n = std::to_string(i);
                              source += "float4 PS" + n + "() : COLOR { return " + n +
                                        "; }\ntechnique T" + n +
                                        " { pass P { PixelShader = compile ps_2_0 PS" + n +
                                        "(); } }\n";
                          }
                          return source;
                      }},
        HostileEffect{"eighty thousand techniques",
                      [] {
                          // 80,000 techniques with no shaders, each setting only CullMode.
                          std::string source;
                          for (int i = 0; i < 80000; ++i)
                              source += "technique T" + std::to_string(i) +
                                        " { pass P { CullMode = CW; } }\n";
                          return source;
                      }},
        // every shader reads two hundred constants among a hundred thousand parameters
        HostileEffect{"many shaders among many parameters",
                      [] {
                          // sum becomes "c0 + c1 + ... + c199 + ", and each shader appends its own
                          // index to it.
                          std::string source, sum;
                          for (int i = 0; i < 200; ++i) {
                              source += "float4 c" + std::to_string(i) + ";\n";
                              sum += "c" + std::to_string(i) + " + ";
                          }
                          // 100,000 texture parameters, none of which is read.
                          for (int i = 0; i < 100000; ++i)
                              source += "texture t" + std::to_string(i) + ";\n";
                          for (int i = 0; i < 50; ++i) {
                              std::string n = std::to_string(i);
                              source += "float4 PS" + n + "() : COLOR { return " + sum + n +
                                        "; }\ntechnique T" + n +
                                        " { pass P { PixelShader = compile ps_2_0 PS" + n +
                                        "(); } }\n";
                          }
                          return source;
                      }},
        // two hundred parameters and tens of thousands of small functions, which the shader
        // calls some of
        HostileEffect{"4 MB of ordinary functions",
                      [] {
                          // Functions are added until the source reaches 4,000,000 characters.
                          // Every thousandth function is called from PS, and because 1000 is a
                          // multiple of 200, i % 200 is 0 for each of them, so every call passes
                          // c0.
                          std::string source, sum;
                          for (int i = 0; i < 200; ++i)
                              source += "float4 c" + std::to_string(i) + ";\n";
                          for (int i = 0; source.size() < 4000000; ++i) {
                              std::string n = std::to_string(i), c = std::to_string(i % 200);
                              source += "float4 f" + n + "(float4 x) { return x * c" + c + " + " +
                                        n + "; }\n";
                              if (i % 1000 == 0) sum += " + f" + n + "(c" + c + ")";
                          }
                          return withPixelShader(source, "return 0" + sum + ";");
                      },
                      Ending::Compiled},
        HostileEffect{"one 4 MB word",
                      [] {
                          // One parameter whose name is 4,000,000 'a' characters.
                          return withPixelShader("float4 " + std::string(4000000, 'a') + ";",
                                                 "return 1;");
                      }}),
    [](const testing::TestParamInfo<HostileEffect>& info) { return caseName(info.param.what); });

}  // namespace
