// The effect's whole way from text to device shaders' descriptions: preprocessing, the effect
// front end, and each shader the passes name through the HLSL compiler. The HLSL compiler runs
// in a child process; what it produced comes back serialized.
#pragma once

#include <string>
#include <vector>

#include "d3dx9_effect.h"
#include "effect/effect_parser.h"
#include "effect/hlsl_compiler.h"

namespace platform {

// A shader the passes name: one per stage and entry function, in the order passes name them.
struct ShaderRequest {
    ShaderStage stage = ShaderStage::Vertex;
    std::string entry;
    int line = 0;  // where a pass first names it
};

std::vector<ShaderRequest> shaderRequests(const EffectDeclaration& effect);
// The index into `requests` of the shader for stage and entry, or -1.
int findRequest(const std::vector<ShaderRequest>& requests, ShaderStage stage,
                const std::string& entry);

struct TranslatedEffect {
    bool preprocessed = false;
    std::string text;                     // the preprocessed effect
    bool compiled = false;                // every requested shader compiled
    std::vector<CompiledShader> shaders;  // one per request, when compiled
    std::string messages;
};

// Translates in this process.
TranslatedEffect translateEffect(const std::string& source, const std::string& sourceName,
                                 const D3DXMACRO* defines);
// Translates in a child process; when the compiler crashes or hangs there, the result holds
// a message saying so.
TranslatedEffect translateEffectIsolated(const std::string& source, const std::string& sourceName,
                                         const D3DXMACRO* defines);

// The bytes a translation travels in between the processes; false when they are not one.
std::string serializeTranslation(const TranslatedEffect& translation);
bool deserializeTranslation(const std::string& bytes, TranslatedEffect* translation);

}  // namespace platform
