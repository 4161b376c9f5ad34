// The effect compiler bridge: HLSL through glslang's HLSL front end to SPIR-V, and through
// SPIRV-Cross to GLSL 3.30 core, described for the device as a shader blob.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3dx9_effect.h"
#include "device/shader_blob.h"

namespace platform {

enum class ConstantType { Float, Int, UInt };

// Where a global of the shader lives in its stage's constant registers: element (row, column)
// of the HLSL value sits at byte offset + row * rowStep + column * columnStep.
struct ConstantSlot {
    std::string name;
    ConstantType type = ConstantType::Float;
    uint32_t rows = 1;
    uint32_t columns = 1;
    uint32_t offset = 0;
    uint32_t rowStep = 0;
    uint32_t columnStep = 4;
};

struct CompiledShader {
    ShaderDescription description;
    std::vector<ConstantSlot> constants;
    // the HLSL sampler of each sampler stage, by index
    std::vector<std::string> samplerStages;
};

// Messages kept of one effect; the first ones say what is wrong, and one more line says that
// there were more.
constexpr size_t kMaxCompileMessages = 50;

// Readies the compiler's process-wide state, which a thread begins on when the program is
// loaded; the other calls do it when needed. Call it before forking a child that compiles,
// so that the child finds the state whole and no other thread of ours running.
void initializeHlslCompiler();

// Runs the preprocessor over a whole effect, with the macro definitions (null-terminated
// array, may be null). Lines stay where they were. Messages as compileHlsl's.
bool preprocessEffect(const std::string& source, const std::string& sourceName,
                      const D3DXMACRO* defines, std::string* output, std::string* errors);

// Compiles one entry function of preprocessed HLSL for a stage. On failure returns false
// and appends messages "sourceName(line): error: text", one a line; a message that has no
// line of its own gets `line` (where the effect asks for this shader).
bool compileHlsl(const std::string& hlsl, const std::string& sourceName, ShaderStage stage,
                 const std::string& entry, int line, CompiledShader* shader, std::string* errors);

}  // namespace platform
