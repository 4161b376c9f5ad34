// The effect front end: what it reads from the effect-only syntax, and the HLSL it leaves.
#include "effect/effect_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using platform::EffectDeclaration;
using platform::ParameterClass;
using platform::ScalarType;

// Parses with the file name "t.fx", which the error tests expect at the start of each message.
// Because it uses EXPECT rather than ASSERT, a failed parse only records a failure with the errors
// text and still returns whatever parseEffect left in the declaration, so the calling test runs
// on.
EffectDeclaration parseOk(const std::string& source) {
    EffectDeclaration effect;
    std::string errors;
    EXPECT_TRUE(platform::parseEffect(source, "t.fx", &effect, &errors)) << errors;
    return effect;
}

// Searches linearly and returns the first parameter with that name, or nullptr when none matches.
// The pointer points into effect.parameters, so it is only valid while that declaration lives and
// its vector is not changed.
const platform::ParameterDeclaration* findParameter(const EffectDeclaration& effect,
                                                    const std::string& name) {
    for (const auto& p : effect.parameters)
        if (p.name == name) return &p;
    return nullptr;
}

TEST(EffectParser, ReadsParametersWithTypesAnnotationsAndInitialValues) {
    EffectDeclaration effect = parseOk(
        "float4x4 matWVP : WORLDVIEWPROJECTION;\n"
        "uniform float4 tint < string UIName = \"Tint >\"; float UIMin = 0; > = {1, -2.5f, 3e1, "
        "0x10};\n"
        "float3x2 m = float3x2(float2(1, 2), 3, 4, 5, 6);\n"
        "bool on = true, off = false;\n"
        "int count : register(c4) = 7;\n"
        "float all4 = 0.5;\n"
        "float4 broadcast = 2;\n"
        "texture normalTexture < string file = \"x.bmp\"; >;\n"
        "string title = \"dropped\";\n");
    // Ten names are declared, since "bool on = true, off = false" yields two parameters, but the
    // string "title" is not kept, which leaves nine.
    ASSERT_EQ(effect.parameters.size(), 9u);

    const auto* wvp = findParameter(effect, "matWVP");
    ASSERT_NE(wvp, nullptr);
    EXPECT_EQ(wvp->rows, 4u);
    EXPECT_EQ(wvp->columns, 4u);
    EXPECT_TRUE(wvp->initialValue.empty());

    const auto* tint = findParameter(effect, "tint");
    ASSERT_NE(tint, nullptr);
    // The annotation's string holds a '>' without ending the annotation, and the initial values
    // show that "3e1" is read as 30 and the hex literal "0x10" as 16.
    EXPECT_EQ(tint->initialValue, (std::vector<float>{1, -2.5f, 30, 16}));

    const auto* m = findParameter(effect, "m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rows, 3u);
    EXPECT_EQ(m->columns, 2u);
    // The float2 constructors nested in the float3x2 constructor are flattened in order with the
    // loose scalars, giving six values for three rows of two.
    EXPECT_EQ(m->initialValue, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(m->matrix);
    EXPECT_FALSE(tint->matrix);

    EXPECT_EQ(findParameter(effect, "on")->scalar, ScalarType::Bool);
    // A bool initial value is stored as a float, 1 for true and 0 for false.
    EXPECT_EQ(findParameter(effect, "on")->initialValue, std::vector<float>{1});
    EXPECT_EQ(findParameter(effect, "off")->initialValue, std::vector<float>{0});
    EXPECT_EQ(findParameter(effect, "count")->scalar, ScalarType::Int);
    EXPECT_EQ(findParameter(effect, "count")->initialValue, std::vector<float>{7});
    // A single scalar given to a float4 is repeated into all four components.
    EXPECT_EQ(findParameter(effect, "broadcast")->initialValue, (std::vector<float>{2, 2, 2, 2}));
    EXPECT_EQ(findParameter(effect, "normalTexture")->kind, ParameterClass::Texture);
    EXPECT_EQ(findParameter(effect, "title"), nullptr);
}

// Effect-only syntax is blanked out rather than removed, so the HLSL left over has the source's
// length and line breaks, and an HLSL compiler error points at the same line in the .fx file.
TEST(EffectParser, BlanksEffectSyntaxAndKeepsLines) {
    const std::string source =
        "float4 tint <int a = 1;> = {1, 2, 3, 4};\n"
        "texture tex;\n"
        "sampler s = sampler_state\n"
        "{\n"
        "    Texture = <tex>;\n"
        "    MinFilter = Linear;\n"
        "};\n"
        "static const float k = 2;\n"
        "float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv) * tint * k; }\n"
        "technique T\n"
        "{\n"
        "    pass P0 { PixelShader = compile ps_2_0 PS(); }\n"
        "};\n";
    EffectDeclaration effect = parseOk(source);
    const std::string& hlsl = effect.hlsl;
    EXPECT_EQ(hlsl.size(), source.size());
    EXPECT_EQ(std::count(hlsl.begin(), hlsl.end(), '\n'),
              std::count(source.begin(), source.end(), '\n'));
    // The texture declaration, the sampler_state block, the annotation, the initial value and the
    // technique must all be gone. Matching "texture" does not catch "tex2D", so the shader body
    // can keep it.
    for (const char* gone :
         {"technique", "sampler_state", "texture", "<int", "{1, 2", "Texture", "pass"})
        EXPECT_EQ(hlsl.find(gone), std::string::npos) << gone;
    // Only the part of the sampler declaration after its name is blanked, so "sampler s" stays as
    // HLSL.
    for (const char* kept :
         {"float4 tint", "sampler s", "static const float k = 2;",
          "float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv) * tint * k; }"})
        EXPECT_NE(hlsl.find(kept), std::string::npos) << kept;
    // the function sits on the line it had
    size_t line = std::count(hlsl.begin(), hlsl.begin() + hlsl.find("float4 PS"), '\n');
    // Counting newlines before the function gives a zero-based line, so 8 means the function is
    // still on the ninth source line, where it was written.
    EXPECT_EQ(line, 8u);
}

// The sampler takes the parenthesised "Texture = (tex)" form, and state names and values match
// regardless of case, as in MINFILTER and point.
TEST(EffectParser, ReadsSamplerStatesTechniquesAndPasses) {
    EffectDeclaration effect = parseOk(
        "texture tex;\n"
        "sampler2D s = sampler_state { Texture = (tex); MINFILTER = point; AddressU = Clamp; };\n"
        "technique First < string note = \"x\"; > {\n"
        "  pass A { VertexShader = compile vs_1_1 VS(); PixelShader = NULL;\n"
        "           CullMode = ccw; ZEnable = false; ZFunc = LessEqual; SrcBlend = SrcAlpha;\n"
        "           DestBlend = InvSrcAlpha; FillMode = WireFrame; AlphaRef = 0x80; }\n"
        "  pass { PixelShader = compile ps_3_0 PS(); }\n"
        "}\n"
        "technique Second { }\n");
    const auto* s = findParameter(effect, "s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, ParameterClass::Sampler);
    // The texture reference comes out as 0, which matches tex being the first parameter declared.
    EXPECT_EQ(s->texture, 0);
    // The three assignments give only two sampler states, because the Texture assignment is read
    // into the texture field and not stored as a state.
    ASSERT_EQ(s->samplerStates.size(), 2u);
    EXPECT_EQ(s->samplerStates[0].type, D3DSAMP_MINFILTER);
    EXPECT_EQ(s->samplerStates[0].value, D3DTEXF_POINT);
    EXPECT_EQ(s->samplerStates[1].value, D3DTADDRESS_CLAMP);

    // A technique can carry an annotation, and an empty technique is still kept, with no passes.
    ASSERT_EQ(effect.techniques.size(), 2u);
    EXPECT_EQ(effect.techniques[0].name, "First");
    EXPECT_TRUE(effect.techniques[1].passes.empty());
    ASSERT_EQ(effect.techniques[0].passes.size(), 2u);
    const auto& a = effect.techniques[0].passes[0];
    EXPECT_EQ(a.vertexShader.entry, "VS");
    EXPECT_EQ(a.vertexShader.profile, "vs_1_1");
    EXPECT_TRUE(a.pixelShader.assigned);
    // Assigning NULL sets both assigned and null, which keeps it apart from a shader that is never
    // assigned, as in the second pass.
    EXPECT_TRUE(a.pixelShader.null);
    std::vector<std::pair<DWORD, DWORD>> states;
    for (const auto& st : a.renderStates) states.push_back({st.type, st.value});
    // Render states are kept in source order, and each value name maps to its D3D constant. For
    // example, false for ZEnable becomes D3DZB_FALSE, and a hex number is stored as its value.
    EXPECT_EQ(states, (std::vector<std::pair<DWORD, DWORD>>{
                          {D3DRS_CULLMODE, D3DCULL_CCW},
                          {D3DRS_ZENABLE, D3DZB_FALSE},
                          {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                          {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
                          {D3DRS_ALPHAREF, 0x80},
                      }));
    // A pass with no name is accepted.
    EXPECT_FALSE(effect.techniques[0].passes[1].vertexShader.assigned);
    EXPECT_EQ(effect.techniques[0].passes[1].pixelShader.entry, "PS");
}

// The 200 nested parentheses are refused with a single error of the form "file(line): error:
// message", not parsed.
TEST(EffectParser, RefusesDeepNesting) {
    std::string source =
        "float f() { return " + std::string(200, '(') + "1" + std::string(200, ')') + "; }";
    EffectDeclaration effect;
    std::string errors;
    EXPECT_FALSE(platform::parseEffect(source, "t.fx", &effect, &errors));
    EXPECT_EQ(errors, "t.fx(1): error: brackets nested too deeply");
}

// One malformed source paired with the start of the error it must produce. The field what names
// the test case.
struct BadEffect {
    const char* what;
    const char* source;
    const char* message;  // the start of the expected message
};

// An empty fixture that exists only so TEST_P can take a BadEffect per instance.
class EffectParserErrors : public testing::TestWithParam<BadEffect> {};

TEST_P(EffectParserErrors, NameTheLine) {
    EffectDeclaration effect;
    std::string errors;
    EXPECT_FALSE(platform::parseEffect(GetParam().source, "t.fx", &effect, &errors));
    // rfind with position 0 returns 0 only when errors starts with the message, so this checks a
    // prefix, and messages may carry more text after it.
    EXPECT_EQ(errors.rfind(GetParam().message, 0), 0u) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectParserErrors,
    testing::Values(
        BadEffect{"technique without braces", "float4 c;\n\ntechnique T\npass P0 {}\n",
                  "t.fx(4): error: expected '{'"},
        BadEffect{"pass outside technique syntax", "technique T {\n  foo P0 {}\n}\n",
                  "t.fx(2): error: expected 'pass'"},
        BadEffect{"unknown render state", "technique T { pass P {\n Wobble = 1; } }",
                  "t.fx(2): error: unknown render state 'Wobble'"},
        BadEffect{"value of another state", "technique T { pass P {\n\n CullMode = LINEAR; } }",
                  "t.fx(3): error: 'LINEAR' is not a value of 'CullMode'"},
        BadEffect{"wrong profile",
                  "technique T { pass P {\n VertexShader = compile ps_2_0 VS(); } }",
                  "t.fx(2): error: 'ps_2_0' is not a vertex shader profile"},
        BadEffect{"unknown profile",
                  "technique T { pass P { PixelShader = compile ps_5_0 PS(); } }",
                  "t.fx(1): error: 'ps_5_0' is not a pixel shader profile"},
        BadEffect{"compile arguments",
                  "technique T { pass P { VertexShader = compile vs_2_0 VS(1); } }",
                  "t.fx(1): error: arguments to compiled shaders are not supported"},
        BadEffect{"missing semicolon", "technique T { pass P { ZEnable = TRUE } }",
                  "t.fx(1): error: expected ';'"},
        BadEffect{"unclosed technique", "technique T {\n pass P {\n",
                  "t.fx(3): error: unexpected end of file"},
        BadEffect{"sampler of no texture",
                  "float4 c;\nsampler s = sampler_state { Texture = <c>; };",
                  "t.fx(2): error: 'c' is not a texture"},
        BadEffect{"unknown sampler state", "sampler s = sampler_state {\n Blur = 1; };",
                  "t.fx(2): error: unknown sampler state 'Blur'"},
        BadEffect{"initial value count", "float4 v = {1, 2, 3};", "t.fx(1): error: 'v' needs 4"},
        BadEffect{"initial expression", "float v = 1 + 2;",
                  "t.fx(1): error: unsupported initial value"},
        BadEffect{"array parameter", "float4 v[4];", "t.fx(1): error: array parameters"},
        BadEffect{"struct parameter", "Light l;", "t.fx(1): error: unsupported parameter type"},
        BadEffect{"declared twice", "float a;\ntexture a;",
                  "t.fx(2): error: 'a' is declared twice"},
        BadEffect{"duplicate technique", "technique T {}\ntechnique T {}",
                  "t.fx(2): error: technique 'T'"},
        BadEffect{"unterminated string", "float a < string s = \"x\n; >;",
                  "t.fx(1): error: unterminated"},
        BadEffect{"stray symbol", "float a;\n}\n", "t.fx(2): error: unexpected '}'"}),
    [](const testing::TestParamInfo<BadEffect>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character of what becomes '_'. For example, "technique without braces" becomes
        // technique_without_braces.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
