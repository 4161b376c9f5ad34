// The shader "function token stream" of this layer: what CreateVertexShader and
// CreatePixelShader take. It carries GLSL 3.30 core source and how the source meets the
// Direct3D 9 model: vertex inputs by semantic, constant registers as one std140 block,
// samplers by sampler stage.
//
// Conventions every producer (effect compiler, font) follows:
// - A vertex shader writes gl_Position in Direct3D clip space (x, y in -w..w with +y up,
//   z in 0..w) and ends its main() with kDirect3DClipToGl, which maps that to the device's
//   GL framebuffer, whose first row is the top row of the picture.
// - Constant registers c0..cN of a stage live in one std140 uniform block named in the
//   blob; a member at byte offset o sits in register o / 16, component (o % 16) / 4. The
//   vertex and pixel stages use blocks of different names.
// - A sampler uniform of the pixel stage is bound to the texture and sampler state of its
//   sampler stage (SetTexture / SetSamplerState index).
// - Vertex inputs are named attributes; the device binds each to the stream element of its
//   semantic (usage and usage index), at attributeLocation(usage, index).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9.h"

namespace platform {

enum class ShaderStage : uint32_t { Vertex = 1, Pixel = 2 };

struct ShaderInput {
    std::string name;
    uint32_t usage = 0;  // D3DDECLUSAGE_*
    uint32_t usageIndex = 0;
};

struct ShaderSampler {
    std::string name;
    uint32_t samplerStage = 0;
};

struct ShaderDescription {
    ShaderStage stage = ShaderStage::Vertex;
    std::string glsl;
    std::string constantBlock;       // empty when the shader reads no constants
    uint32_t constantRegisters = 0;  // size of the block in float4 registers
    std::vector<ShaderInput> inputs;
    std::vector<ShaderSampler> samplers;
};

constexpr const char* kDirect3DClipToGl =
    "gl_Position = vec4(gl_Position.x, -gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, "
    "gl_Position.w);";

// Number of float4 constant registers each stage has.
constexpr uint32_t kConstantRegisterCount = 256;
// Number of sampler stages.
constexpr uint32_t kSamplerStageCount = 16;
// Number of generic vertex attribute locations the device uses.
constexpr uint32_t kAttributeLocationCount = 16;

// The fixed attribute location of a semantic, or kAttributeLocationCount when it has none.
// POSITION0 0, NORMAL0 1, COLOR0 2, COLOR1 3, TEXCOORD0..7 4..11, TANGENT0 12, BINORMAL0 13,
// PSIZE0 14, BLENDWEIGHT0 15.
uint32_t attributeLocation(uint32_t usage, uint32_t usageIndex);

std::vector<DWORD> encodeShaderBlob(const ShaderDescription& shader);
// Reads a blob made by encodeShaderBlob; false when it is not one.
bool decodeShaderBlob(const DWORD* tokens, ShaderDescription* shader);

}  // namespace platform
