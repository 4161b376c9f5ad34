// The effect front end: reads the effect-only syntax of an effect file (parameters with
// their annotations and initial values, textures, sampler_state blocks, techniques and
// passes) and hands back the HLSL that is left, with every effect-only piece blanked out
// by spaces so that line numbers stay those of the file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "d3d9.h"
#include "device/shader_blob.h"

namespace platform {

enum class ParameterClass { Numeric, Texture, Sampler };
enum class ScalarType { Float, Int, Bool };

struct StateAssignment {
    DWORD type = 0;
    DWORD value = 0;
};

struct ParameterDeclaration {
    std::string name;
    ParameterClass kind = ParameterClass::Numeric;
    ScalarType scalar = ScalarType::Float;
    uint32_t rows = 1;  // a vector is one row
    uint32_t columns = 1;
    bool matrix = false;              // floatRxC or matrix, which SetMatrix sets
    std::vector<float> initialValue;  // rows x columns, row by row; empty means zeros
    // samplers: the texture parameter of `Texture = <name>` (index into the parameters,
    // -1 when none) and the other states of the sampler_state block
    int texture = -1;
    std::vector<StateAssignment> samplerStates;
    int line = 0;
};

struct ShaderAssignment {
    bool assigned = false;  // the pass names this stage's shader
    bool null = false;      // `= NULL`: the pass clears it
    std::string profile;
    std::string entry;
    int line = 0;
};

struct PassDeclaration {
    std::string name;
    ShaderAssignment vertexShader;
    ShaderAssignment pixelShader;
    std::vector<StateAssignment> renderStates;
};

struct TechniqueDeclaration {
    std::string name;
    std::vector<PassDeclaration> passes;
};

struct EffectDeclaration {
    std::vector<ParameterDeclaration> parameters;
    std::unordered_map<std::string, size_t> parameterIndex;  // by name
    std::vector<TechniqueDeclaration> techniques;
    std::string hlsl;  // the source with the effect-only syntax blanked out
};

// Reads preprocessed effect source. On failure returns false and one message
// "sourceName(line): error: text".
bool parseEffect(const std::string& source, const std::string& sourceName,
                 EffectDeclaration* effect, std::string* errors);

}  // namespace platform
