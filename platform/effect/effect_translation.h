// The effect's whole way from text to device shaders' descriptions: preprocessing, the effect
// front end, and each shader the passes name through the HLSL compiler. The HLSL compiler runs
// in a child process; what it produces comes back serialized, part by part as it is done.
#pragma once

#include <functional>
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

// Where a translation's parts go as soon as each is done: the preprocessed text, then each
// shader in request order for as long as none has failed.
struct TranslationSteps {
    std::function<void(const std::string& text)> preprocessed;
    std::function<void(const CompiledShader& shader)> compiled;
};

// Translates in this process.
TranslatedEffect translateEffect(const std::string& source, const std::string& sourceName,
                                 const D3DXMACRO* defines, const TranslationSteps& steps = {});
// Translates in a child process, handing `progress` the translation so far each time a part of
// it has come over, while the child goes on; when the compiler crashes or hangs there, the
// result holds a message saying so.
TranslatedEffect translateEffectIsolated(
    const std::string& source, const std::string& sourceName, const D3DXMACRO* defines,
    const std::function<void(const TranslatedEffect& sofar)>& progress = {});

// The pieces a translation travels in between the processes: the text (once preprocessed),
// each shader, and an end with the outcome and the messages.
std::vector<std::string> translationPieces(const TranslatedEffect& translation);

// Puts a translation together from its pieces, in order.
class TranslationAssembly {
public:
    // False when the piece is not one, or not one that can come next.
    bool add(const std::string& piece);
    // True once the end has come.
    bool complete() const { return ended_; }
    const TranslatedEffect& translation() const { return translation_; }
    TranslatedEffect take() { return std::move(translation_); }

private:
    TranslatedEffect translation_;
    bool ended_ = false;
};

}  // namespace platform
