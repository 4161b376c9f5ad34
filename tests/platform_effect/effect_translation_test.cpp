// The translation's trip between the processes, and what the passes ask to compile.
#include "effect/effect_translation.h"

#include <gtest/gtest.h>

namespace {

// Two techniques compile VS and PS under different profiles, and pass P of B sets no pixel shader;
// the first test expects this to yield only two shaders, one per stage.
constexpr const char* kEffect = R"(
float4x4 matWVP;
texture tex;
sampler s = sampler_state { Texture = <tex>; };
float4 VS(float3 p : POSITION, float2 uv : TEXCOORD0) : POSITION { return mul(matWVP, float4(p, uv.x)); }
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }
technique A { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique B { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = NULL; }
              pass Q { PixelShader = compile ps_3_0 PS(); } }
)";

TEST(EffectTranslation, CompilesEachStageAndEntryOnce) {
    platform::TranslatedEffect translation = platform::translateEffect(kEffect, "t.fx", nullptr);
    ASSERT_TRUE(translation.compiled) << translation.messages;
    ASSERT_EQ(translation.shaders.size(), 2u);
    EXPECT_EQ(translation.shaders[0].description.stage, platform::ShaderStage::Vertex);
    EXPECT_EQ(translation.shaders[1].description.stage, platform::ShaderStage::Pixel);
    // Only the pixel shader reads a sampler, so its list holds the single name s.
    EXPECT_EQ(translation.shaders[1].samplerStages, std::vector<std::string>{"s"});
}

// The pieces put together again, in order; false when the assembly refuses one or is left
// without its end.
bool assemble(const std::vector<std::string>& pieces, platform::TranslatedEffect* translation) {
    platform::TranslationAssembly assembly;
    for (const std::string& piece : pieces)
        if (!assembly.add(piece)) return false;
    // Every add can succeed and the set still fail here, as when the last piece, the end, is
    // erased.
    if (!assembly.complete()) return false;
    *translation = assembly.take();
    return true;
}

TEST(EffectTranslation, SurvivesTheTripAndRefusesEveryCutOrCorruptCopy) {
    platform::TranslatedEffect translation = platform::translateEffect(kEffect, "t.fx", nullptr);
    ASSERT_TRUE(translation.compiled);
    const std::vector<std::string> pieces = platform::translationPieces(translation);
    ASSERT_EQ(pieces.size(), 4u);  // the text, two shaders, the end

    platform::TranslatedEffect back;
    ASSERT_TRUE(assemble(pieces, &back));
    EXPECT_EQ(back.text, translation.text);
    ASSERT_EQ(back.shaders.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.shaders[i].description.glsl, translation.shaders[i].description.glsl);
        EXPECT_EQ(back.shaders[i].description.inputs.size(),
                  translation.shaders[i].description.inputs.size());
        ASSERT_EQ(back.shaders[i].constants.size(), translation.shaders[i].constants.size());
        for (size_t c = 0; c < back.shaders[i].constants.size(); ++c) {
            EXPECT_EQ(back.shaders[i].constants[c].name, translation.shaders[i].constants[c].name);
            EXPECT_EQ(back.shaders[i].constants[c].columnStep,
                      translation.shaders[i].constants[c].columnStep);
        }
    }
    // Splitting the rebuilt translation gives back the very same bytes, so nothing is lost or
    // reordered on the way.
    EXPECT_EQ(platform::translationPieces(back), pieces);

    // every piece cut short or grown, and the pieces out of order or missing
    for (size_t p = 0; p < pieces.size(); ++p) {
        std::vector<std::string> broken = pieces;
        // Each prefix from empty up to one byte short is tried, so a cut anywhere, even inside a
        // length field, must be caught by add or by complete.
        for (size_t length = 0; length < pieces[p].size(); ++length) {
            broken[p] = pieces[p].substr(0, length);
            EXPECT_FALSE(assemble(broken, &back)) << p << " cut at " << length;
        }
        broken[p] = pieces[p] + "x";
        EXPECT_FALSE(assemble(broken, &back)) << p;
        broken = pieces;
        // The cast gives the iterator a signed offset; dropping piece 3 leaves the refusal to
        // complete.
        broken.erase(broken.begin() + static_cast<long>(p));
        EXPECT_FALSE(assemble(broken, &back)) << "without " << p;
    }
    // The text must come first: swapping it with the first shader is refused.
    EXPECT_FALSE(assemble({pieces[1], pieces[0], pieces[2], pieces[3]}, &back));
    // Both shaders skipped and the end given twice.
    EXPECT_FALSE(assemble({pieces[0], pieces[3], pieces[3]}, &back));
    // Raising those two bytes makes the text claim far more than the piece carries, which must be
    // refused.
    std::string huge = pieces[0];
    huge[4] = '\xff';  // the text's length
    huge[5] = '\xff';
    EXPECT_FALSE(assemble({huge, pieces[1], pieces[2], pieces[3]}, &back));
}

// A shader that fails leaves none of the shaders in the translation, wherever it comes.
TEST(EffectTranslation, AFailedShaderLeavesNoShaders) {
    // C's pass calls an entry point the source never defines, so its compile fails after A's and
    // B's two shaders have been made.
    const std::string source =
        std::string(kEffect) +
        "technique C { pass P { PixelShader = compile ps_2_0 Missing(); } }\n";
    std::vector<std::string> steps;
    // One callback fires for the text, the other for each shader as it is finished.
    platform::TranslationSteps record{
        [&](const std::string&) { steps.push_back("text"); },
        [&](const platform::CompiledShader&) { steps.push_back("shader"); }};
    platform::TranslatedEffect here = platform::translateEffect(source, "t.fx", nullptr, record);
    EXPECT_FALSE(here.compiled);
    EXPECT_TRUE(here.shaders.empty());
    // the shaders before the failing one were handed on as they were done
    EXPECT_EQ(steps, (std::vector<std::string>{"text", "shader", "shader"}));

    size_t sofar = 0;
    // The isolated compile reports each partial translation; sofar keeps only the last report.
    platform::TranslatedEffect there = platform::translateEffectIsolated(
        source, "t.fx", nullptr,
        [&](const platform::TranslatedEffect& part) { sofar = part.shaders.size(); });
    EXPECT_FALSE(there.compiled);
    EXPECT_TRUE(there.shaders.empty());
    // The last report held no shaders, so the failure also empties what the caller last saw.
    EXPECT_EQ(sofar, 0u);
    // Both paths give the same messages.
    EXPECT_EQ(there.messages, here.messages);
}

TEST(EffectTranslation, AnIsolatedCompileMatchesTheInProcessOne) {
    platform::TranslatedEffect here = platform::translateEffect(kEffect, "t.fx", nullptr);
    std::vector<size_t> seen;  // shaders come over one by one
    platform::TranslatedEffect there = platform::translateEffectIsolated(
        kEffect, "t.fx", nullptr,
        [&](const platform::TranslatedEffect& sofar) { seen.push_back(sofar.shaders.size()); });
    ASSERT_TRUE(there.compiled) << there.messages;
    // Comparing the pieces compares the text and every shader in the form they take between the
    // processes.
    EXPECT_EQ(platform::translationPieces(there), platform::translationPieces(here));
    // One report after the text, one per shader, and a last one holding both shaders: 0, 1, 2, 2,
    // one for each of the four pieces.
    EXPECT_EQ(seen, (std::vector<size_t>{0, 1, 2, 2}));
}

}  // namespace
