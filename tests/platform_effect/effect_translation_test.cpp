// The translation's trip between the processes, and what the passes ask to compile.
#include "effect/effect_translation.h"

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(translation.shaders[1].samplerStages, std::vector<std::string>{"s"});
}

TEST(EffectTranslation, SurvivesTheTripAndRefusesEveryCutOrCorruptCopy) {
    platform::TranslatedEffect translation = platform::translateEffect(kEffect, "t.fx", nullptr);
    ASSERT_TRUE(translation.compiled);
    std::string bytes = platform::serializeTranslation(translation);

    platform::TranslatedEffect back;
    ASSERT_TRUE(platform::deserializeTranslation(bytes, &back));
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
    EXPECT_EQ(platform::serializeTranslation(back), bytes);

    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(platform::deserializeTranslation(bytes.substr(0, length), &back)) << length;
    EXPECT_FALSE(platform::deserializeTranslation(bytes + "x", &back));
    std::string huge = bytes;
    huge[8] = '\xff';  // the preprocessed text's length
    huge[9] = '\xff';
    EXPECT_FALSE(platform::deserializeTranslation(huge, &back));
}

TEST(EffectTranslation, AnIsolatedCompileMatchesTheInProcessOne) {
    platform::TranslatedEffect here = platform::translateEffect(kEffect, "t.fx", nullptr);
    platform::TranslatedEffect there = platform::translateEffectIsolated(kEffect, "t.fx", nullptr);
    ASSERT_TRUE(there.compiled) << there.messages;
    EXPECT_EQ(platform::serializeTranslation(there), platform::serializeTranslation(here));
}

}  // namespace
