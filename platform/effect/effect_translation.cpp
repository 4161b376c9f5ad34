#include "effect/effect_translation.h"

#include <algorithm>
#include <cstring>

#include "effect/compile_sandbox.h"

namespace platform {
namespace {

// Preprocessed text beyond this is macro expansion run away, not an effect.
constexpr size_t kMaxPreprocessedSize = 16u << 20;
// The first four bytes of each kind of piece.
constexpr uint32_t kTextPiece = 0x54584554;    // "TEXT"
constexpr uint32_t kShaderPiece = 0x52444853;  // "SHDR"
constexpr uint32_t kEndPiece = 0x5F444E45;     // "END_"

class Writer {
public:
    void number(uint32_t value) { bytes_.append(reinterpret_cast<const char*>(&value), 4); }
    void text(const std::string& value) {
        number(static_cast<uint32_t>(value.size()));
        bytes_ += value;
    }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    bool number(uint32_t* value) {
        if (bytes_.size() - at_ < 4) return false;
        std::memcpy(value, bytes_.data() + at_, 4);
        at_ += 4;
        return true;
    }
    bool text(std::string* value) {
        uint32_t size = 0;
        if (!number(&size) || bytes_.size() - at_ < size) return false;
        value->assign(bytes_, at_, size);
        at_ += size;
        return true;
    }
    // A count of records that each take at least `least` bytes: refuses what cannot be there.
    bool count(uint32_t* value, size_t least) {
        return number(value) && *value <= (bytes_.size() - at_) / least;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

void writeShader(Writer& out, const CompiledShader& shader) {
    std::vector<DWORD> blob = encodeShaderBlob(shader.description);
    out.text(std::string(reinterpret_cast<const char*>(blob.data()), blob.size() * sizeof(DWORD)));
    out.number(static_cast<uint32_t>(shader.constants.size()));
    for (const ConstantSlot& slot : shader.constants) {
        out.text(slot.name);
        out.number(static_cast<uint32_t>(slot.type));
        out.number(slot.rows);
        out.number(slot.columns);
        out.number(slot.offset);
        out.number(slot.rowStep);
        out.number(slot.columnStep);
    }
    out.number(static_cast<uint32_t>(shader.samplerStages.size()));
    for (const std::string& name : shader.samplerStages) out.text(name);
}

bool readShader(Reader& in, CompiledShader* shader) {
    std::string blob;
    if (!in.text(&blob) || blob.size() < 16 || blob.size() % sizeof(DWORD) != 0) return false;
    std::vector<DWORD> tokens(blob.size() / sizeof(DWORD));
    std::memcpy(tokens.data(), blob.data(), blob.size());
    if (tokens[2] != tokens.size() || !decodeShaderBlob(tokens.data(), &shader->description))
        return false;
    uint32_t constants = 0, samplers = 0;
    if (!in.count(&constants, 28)) return false;
    for (uint32_t i = 0; i < constants; ++i) {
        ConstantSlot slot;
        uint32_t type = 0;
        if (!in.text(&slot.name) || !in.number(&type) || !in.number(&slot.rows) ||
            !in.number(&slot.columns) || !in.number(&slot.offset) || !in.number(&slot.rowStep) ||
            !in.number(&slot.columnStep) || type > 2)
            return false;
        slot.type = static_cast<ConstantType>(type);
        shader->constants.push_back(std::move(slot));
    }
    if (!in.count(&samplers, 4)) return false;
    for (uint32_t i = 0; i < samplers; ++i) {
        std::string name;
        if (!in.text(&name)) return false;
        shader->samplerStages.push_back(std::move(name));
    }
    return true;
}

std::string textPiece(const std::string& text) {
    Writer out;
    out.number(kTextPiece);
    out.text(text);
    return out.take();
}

std::string shaderPiece(const CompiledShader& shader) {
    Writer out;
    out.number(kShaderPiece);
    writeShader(out, shader);
    return out.take();
}

std::string endPiece(const TranslatedEffect& translation) {
    Writer out;
    out.number(kEndPiece);
    out.number(translation.preprocessed ? 1 : 0);
    out.number(translation.compiled ? 1 : 0);
    out.number(static_cast<uint32_t>(translation.shaders.size()));
    out.text(translation.messages);
    return out.take();
}

}  // namespace

std::vector<ShaderRequest> shaderRequests(const EffectDeclaration& effect) {
    std::vector<ShaderRequest> requests;
    auto add = [&](const ShaderAssignment& shader, ShaderStage stage) {
        if (shader.assigned && !shader.null && findRequest(requests, stage, shader.entry) < 0)
            requests.push_back({stage, shader.entry, shader.line});
    };
    for (const TechniqueDeclaration& technique : effect.techniques)
        for (const PassDeclaration& pass : technique.passes) {
            add(pass.vertexShader, ShaderStage::Vertex);
            add(pass.pixelShader, ShaderStage::Pixel);
        }
    return requests;
}

int findRequest(const std::vector<ShaderRequest>& requests, ShaderStage stage,
                const std::string& entry) {
    for (size_t i = 0; i < requests.size(); ++i)
        if (requests[i].stage == stage && requests[i].entry == entry) return static_cast<int>(i);
    return -1;
}

TranslatedEffect translateEffect(const std::string& source, const std::string& sourceName,
                                 const D3DXMACRO* defines, const TranslationSteps& steps) {
    TranslatedEffect result;
    if (!preprocessEffect(source, sourceName, defines, &result.text, &result.messages))
        return result;
    if (result.text.size() > kMaxPreprocessedSize) {
        result.text.clear();
        result.messages +=
            sourceName + "(1): error: the effect is larger than 16 MB after preprocessing\n";
        return result;
    }
    result.preprocessed = true;
    if (steps.preprocessed) steps.preprocessed(result.text);
    EffectDeclaration declaration;
    if (!parseEffect(result.text, sourceName, &declaration, &result.messages)) {
        result.messages += "\n";
        return result;
    }
    // every shader, so that one message lists every failing one
    result.compiled = true;
    for (const ShaderRequest& request : shaderRequests(declaration)) {
        CompiledShader shader;
        if (!compileHlsl(declaration.hlsl, sourceName, request.stage, request.entry, request.line,
                         &shader, &result.messages)) {
            result.compiled = false;
            // past the limit, more compiles would add no message
            if (std::count(result.messages.begin(), result.messages.end(), '\n') >
                static_cast<long>(kMaxCompileMessages))
                break;
        }
        if (result.compiled && steps.compiled) steps.compiled(shader);
        result.shaders.push_back(std::move(shader));
    }
    if (!result.compiled) result.shaders.clear();
    return result;
}

namespace {

// The compiler child's bounds, on its CPU time. Its first piece, the preprocessed text, takes
// milliseconds of it for a real effect; the largest text accepted, 16 MB, takes 0.3 s, and up
// to 0.7 s on a machine busy on every core, whose cores then each do less in a second. Under
// AddressSanitizer, which touches more memory for the same work, that is up to 1.5 s: there
// the time is twice as long. Macros that expand without end are cut off there, long before
// the whole compile's time is up. How far they get in that time depends on the machine's
// speed, so the memory until then has a bound too: the largest text takes less than 64 MB to
// make and send.
IsolationLimits compileLimits() {
    IsolationLimits limits;
#if defined(__SANITIZE_ADDRESS__)
    limits.firstPieceMilliseconds = 3000;
#else
    limits.firstPieceMilliseconds = 1500;
#endif
    limits.firstPieceMemoryBytes = size_t{128} << 20;
    return limits;
}

}  // namespace

TranslatedEffect translateEffectIsolated(
    const std::string& source, const std::string& sourceName, const D3DXMACRO* defines,
    const std::function<void(const TranslatedEffect& sofar)>& progress) {
    initializeHlslCompiler();  // in this process, for every child to inherit
    TranslationAssembly assembly;
    bool broken = false;
    IsolatedOutcome outcome = runIsolatedInPieces(
        [&](const SendPiece& send) {
            TranslationSteps steps{
                [&](const std::string& text) { send(textPiece(text)); },
                [&](const CompiledShader& shader) { send(shaderPiece(shader)); }};
            send(endPiece(translateEffect(source, sourceName, defines, steps)));
        },
        compileLimits(),
        [&](std::string&& piece) {
            broken = broken || !assembly.add(piece);
            if (!broken && progress) progress(assembly.translation());
        });
    if (outcome == IsolatedOutcome::Done && !broken && assembly.complete()) return assembly.take();
    TranslatedEffect result;
    const char* what = outcome == IsolatedOutcome::TimedOut ? "took too long on this effect"
                       : outcome == IsolatedOutcome::OutOfMemory
                           ? "ran out of memory on this effect"
                       : outcome == IsolatedOutcome::Unavailable ? "could not be started"
                                                                 : "failed on this effect";
    result.messages = sourceName + "(1): error: the HLSL compiler " + what + "\n";
    return result;
}

std::vector<std::string> translationPieces(const TranslatedEffect& translation) {
    std::vector<std::string> pieces;
    if (translation.preprocessed) pieces.push_back(textPiece(translation.text));
    for (const CompiledShader& shader : translation.shaders) pieces.push_back(shaderPiece(shader));
    pieces.push_back(endPiece(translation));
    return pieces;
}

bool TranslationAssembly::add(const std::string& piece) {
    Reader in(piece);
    uint32_t kind = 0;
    if (ended_ || !in.number(&kind)) return false;
    TranslatedEffect& t = translation_;
    if (kind == kTextPiece) {
        if (t.preprocessed || !in.text(&t.text) || !in.atEnd()) return false;
        t.preprocessed = true;
        return true;
    }
    if (kind == kShaderPiece) {
        CompiledShader shader;
        if (!t.preprocessed || !readShader(in, &shader) || !in.atEnd()) return false;
        t.shaders.push_back(std::move(shader));
        return true;
    }
    // the end says how many shaders there were: none when one failed, and the others are dropped
    uint32_t preprocessed = 0, compiled = 0, shaders = 0;
    if (kind != kEndPiece || !in.number(&preprocessed) || !in.number(&compiled) ||
        !in.number(&shaders) || !in.text(&t.messages) || !in.atEnd() ||
        (preprocessed != 0) != t.preprocessed)
        return false;
    t.compiled = compiled != 0;
    if (!t.compiled) t.shaders.clear();
    if (shaders != t.shaders.size()) return false;
    ended_ = true;
    return true;
}

}  // namespace platform
