/*
 * Packs a ShaderDescription into a DWORD token stream and reads it back. Four header words (magic,
 * version, total token count, stage) come first, then the GLSL and constant block strings, the
 * register count, a counted list of inputs and a counted list of samplers. Each string is its byte
 * length followed by its bytes, padded with zeros to whole words. The decoder reads only within
 * the count the header gives.
 */
#include "device/shader_blob.h"

#include <cstring>

namespace platform {
namespace {

constexpr DWORD kMagic = 0x42534C47;  // "GLSB"
constexpr DWORD kVersion = 1;
// A limit that no real blob reaches; it keeps a corrupt length from running off.
constexpr DWORD kMaxTokens = 1u << 24;

// A length word, then the bytes rounded up to whole words: a five-byte string takes the word 5 and
// two more words, the last ending in three zero bytes.
void putString(std::vector<DWORD>& out, const std::string& text) {
    out.push_back(static_cast<DWORD>(text.size()));
    size_t first = out.size();
    out.resize(first + (text.size() + 3) / 4, 0);
    // An empty string adds no words, so &out[first] would be past the end; the copy is skipped.
    if (!text.empty()) std::memcpy(&out[first], text.data(), text.size());
}

struct Reader {
    const DWORD* tokens;
    DWORD count;
    DWORD at = 0;

    bool get(DWORD* value) {
        if (at >= count) return false;
        *value = tokens[at++];
        return true;
    }
    bool getString(std::string* text) {
        DWORD bytes = 0;
        if (!get(&bytes)) return false;
        DWORD words = (bytes + 3) / 4;
        // count - at cannot wrap, since get has just left at no greater than count; a string
        // claiming more words than remain fails.
        if (words > count - at) return false;
        text->assign(reinterpret_cast<const char*>(tokens + at), bytes);
        at += words;
        return true;
    }
};

}  // namespace

uint32_t attributeLocation(uint32_t usage, uint32_t usageIndex) {
    // An index outside a semantic's range gives kAttributeLocationCount: COLOR1 is 3, TEXCOORD7 is
    // 11, TEXCOORD8 is 16.
    switch (usage) {
        case D3DDECLUSAGE_POSITION: return usageIndex == 0 ? 0 : kAttributeLocationCount;
        case D3DDECLUSAGE_NORMAL: return usageIndex == 0 ? 1 : kAttributeLocationCount;
        case D3DDECLUSAGE_COLOR: return usageIndex < 2 ? 2 + usageIndex : kAttributeLocationCount;
        case D3DDECLUSAGE_TEXCOORD: return usageIndex < 8 ? 4 + usageIndex : kAttributeLocationCount;
        case D3DDECLUSAGE_TANGENT: return usageIndex == 0 ? 12 : kAttributeLocationCount;
        case D3DDECLUSAGE_BINORMAL: return usageIndex == 0 ? 13 : kAttributeLocationCount;
        case D3DDECLUSAGE_PSIZE: return usageIndex == 0 ? 14 : kAttributeLocationCount;
        case D3DDECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? 15 : kAttributeLocationCount;
        default: return kAttributeLocationCount;
    }
}

std::vector<DWORD> encodeShaderBlob(const ShaderDescription& shader) {
    // Word 2 is a placeholder until the end, when it becomes the total length; empty strings and
    // no inputs or samplers come to 9 words.
    std::vector<DWORD> out = {kMagic, kVersion, 0, static_cast<DWORD>(shader.stage)};
    putString(out, shader.glsl);
    putString(out, shader.constantBlock);
    out.push_back(shader.constantRegisters);
    out.push_back(static_cast<DWORD>(shader.inputs.size()));
    for (const ShaderInput& input : shader.inputs) {
        putString(out, input.name);
        out.push_back(input.usage);
        out.push_back(input.usageIndex);
    }
    out.push_back(static_cast<DWORD>(shader.samplers.size()));
    for (const ShaderSampler& sampler : shader.samplers) {
        putString(out, sampler.name);
        out.push_back(sampler.samplerStage);
    }
    out[2] = static_cast<DWORD>(out.size());
    return out;
}

bool decodeShaderBlob(const DWORD* tokens, ShaderDescription* shader) {
    if (tokens == nullptr || tokens[0] != kMagic || tokens[1] != kVersion) return false;
    Reader in{tokens, tokens[2]};
    // Fewer than 4 words leaves no room for the stage word, and reading starts at 3, past magic,
    // version and count.
    if (in.count < 4 || in.count > kMaxTokens) return false;
    in.at = 3;
    // Everything is decoded into a local result, so *shader changes only on success.
    ShaderDescription result;
    DWORD stage = 0, inputs = 0, samplers = 0;
    if (!in.get(&stage)) return false;
    if (stage != static_cast<DWORD>(ShaderStage::Vertex) &&
        stage != static_cast<DWORD>(ShaderStage::Pixel))
        return false;
    result.stage = static_cast<ShaderStage>(stage);
    if (!in.getString(&result.glsl) || !in.getString(&result.constantBlock) ||
        !in.get(&result.constantRegisters) || !in.get(&inputs))
        return false;
    // More than 256 registers, or a sampler stage of 16 or more, fails the decode; input usages
    // are taken as they are.
    if (result.constantRegisters > kConstantRegisterCount) return false;
    for (DWORD i = 0; i < inputs; ++i) {
        ShaderInput input;
        if (!in.getString(&input.name) || !in.get(&input.usage) || !in.get(&input.usageIndex))
            return false;
        result.inputs.push_back(std::move(input));
    }
    if (!in.get(&samplers)) return false;
    for (DWORD i = 0; i < samplers; ++i) {
        ShaderSampler sampler;
        if (!in.getString(&sampler.name) || !in.get(&sampler.samplerStage)) return false;
        if (sampler.samplerStage >= kSamplerStageCount) return false;
        result.samplers.push_back(std::move(sampler));
    }
    *shader = std::move(result);
    return true;
}

}  // namespace platform
