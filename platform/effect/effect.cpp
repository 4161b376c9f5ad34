// ID3DXEffect: parameters, techniques and passes of a compiled effect, applied to the device.
#include "effect/effect.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "effect/effect_parser.h"
#include "effect/effect_translation.h"
#include "effect/hlsl_compiler.h"
#include "file/regular_file.h"

namespace platform {
namespace {

// Holds a copy of the text followed by a terminating NUL, so GetBufferPointer can be read as a C
// string and GetBufferSize counts that NUL: "ab" gives a size of 3. The reference count starts at
// 1, owned by whoever receives the buffer.
class TextBuffer final : public ID3DXBuffer {
public:
    explicit TextBuffer(const std::string& text) : bytes_(text.begin(), text.end()) {
        bytes_.push_back('\0');
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<char> bytes_;
    ULONG references_ = 1;
};

// One effect parameter with its current value. A matrix is stored row by row, element r * columns
// + c, so a 4x4 matrix fills all 16 floats; a texture parameter holds a counted reference instead.
struct Parameter {
    ParameterDeclaration declaration;
    std::array<float, 16> value{};
    IDirect3DBaseTexture9* texture = nullptr;
};

// One compiled shader on the device, with where its constants and samplers come from.
struct Program {
    ShaderStage stage = ShaderStage::Vertex;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    // The number of four-float constant registers the shader reads, starting at register 0;
    // writeConstants sizes the upload from this.
    uint32_t registers = 0;
    // Each pair ties a numeric parameter's index to the byte layout of its constant; makeProgram
    // skips compiled constants that match no numeric parameter.
    std::vector<std::pair<int, ConstantSlot>> constants;  // parameter, slot
    // The stage number is the position in this vector, and the value is an index into the effect's
    // parameters.
    std::vector<int> samplers;                            // parameter of each sampler stage
};

struct Pass {
    // Whether the pass assigns a vertex shader at all, kept apart from the index so that an
    // assigned null shader (-1 with this flag set) unbinds the device's shader, while an
    // unassigned one leaves it as it is.
    bool setsVertexShader = false;
    int vertexShader = -1;  // program, -1 for none
    bool setsPixelShader = false;
    int pixelShader = -1;
    std::vector<StateAssignment> renderStates;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
};

// Device state a technique changes, recorded at Begin for End.
struct SavedState {
    // One value per state type (or stage and type for samplers): the value the device had before
    // the technique's first pass.
    struct Render {
        DWORD type, value;
    };
    struct Sampler {
        DWORD stage, type, value;
    };
    struct Texture {
        DWORD stage;
        IDirect3DBaseTexture9* texture;
    };
    std::vector<Render> renderStates;
    std::vector<Sampler> samplerStates;
    std::vector<Texture> textures;
    bool savedVertexShader = false;
    IDirect3DVertexShader9* vertexShader = nullptr;
    bool savedPixelShader = false;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

// Releases through the object's own Release and nulls the pointer, so a second call on the same
// pointer does nothing.
template <typename T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

class Effect final : public ID3DXEffect {
public:
    // Takes the device with its own reference, given up in the destructor; the vectors are moved
    // in and never resized afterwards, so pointers into technique names stay valid for the
    // effect's life.
    Effect(IDirect3DDevice9* device, std::vector<Parameter> parameters,
           std::vector<Program> programs, std::vector<Technique> techniques)
        : device_(device),
          parameters_(std::move(parameters)),
          programs_(std::move(programs)),
          techniques_(std::move(techniques)) {
        device_->AddRef();
    }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // A technique handle is its name and is compared by content, so any string equal to a name
    // works. Switching technique is refused between Begin and End, because End restores state
    // recorded for the technique that was current at Begin.
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        if (technique == nullptr || begun_) return D3DERR_INVALIDCALL;
        for (size_t i = 0; i < techniques_.size(); ++i)
            if (techniques_[i].name == technique) {
                current_ = i;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }

    // The handle points into the technique's stored name, which lives as long as the effect.
    D3DXHANDLE GetCurrentTechnique() override {
        return techniques_.empty() ? nullptr : techniques_[current_].name.c_str();
    }

    // Fills at most as many components as the parameter has columns: a float2 takes x and y, and z
    // and w are dropped. Matrices must go through SetMatrix.
    HRESULT SetVector(D3DXHANDLE name, const D3DXVECTOR4* vector) override {
        Parameter* parameter = numeric(name);
        if (parameter == nullptr || vector == nullptr || parameter->declaration.matrix)
            return D3DERR_INVALIDCALL;
        const float components[4] = {vector->x, vector->y, vector->z, vector->w};
        uint32_t count = std::min<uint32_t>(4, parameter->declaration.columns);
        for (uint32_t i = 0; i < count; ++i) store(parameter, i, components[i]);
        return D3D_OK;
    }

    HRESULT SetMatrix(D3DXHANDLE name, const D3DXMATRIX* matrix) override {
        Parameter* parameter = numeric(name);
        if (parameter == nullptr || matrix == nullptr || !parameter->declaration.matrix)
            return D3DERR_INVALIDCALL;
        // Reads the top-left rows by columns block of the matrix into the row-major store; a 3x4
        // parameter takes m[0..2][0..3].
        const ParameterDeclaration& d = parameter->declaration;
        for (uint32_t r = 0; r < d.rows; ++r)
            for (uint32_t c = 0; c < d.columns; ++c)
                store(parameter, r * d.columns + c, matrix->m[r][c]);
        return D3D_OK;
    }

    HRESULT SetFloat(D3DXHANDLE name, float value) override {
        Parameter* parameter = numeric(name);
        if (parameter == nullptr || parameter->declaration.matrix) return D3DERR_INVALIDCALL;
        // Only element 0 changes, so on a vector parameter the other components keep their values.
        store(parameter, 0, value);
        return D3D_OK;
    }

    HRESULT SetTexture(D3DXHANDLE name, IDirect3DBaseTexture9* texture) override {
        Parameter* parameter = find(name);
        if (parameter == nullptr || parameter->declaration.kind != ParameterClass::Texture)
            return D3DERR_INVALIDCALL;
        // Takes the new reference before releasing the old one, so setting the texture a parameter
        // already holds does not drop its last reference on the way.
        if (texture) texture->AddRef();
        release(parameter->texture);
        parameter->texture = texture;
        return D3D_OK;
    }

    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (techniques_.empty() || begun_) return D3DERR_INVALIDCALL;
        // Recording happens before any pass runs, so the saved values are the ones the caller had
        // set.
        if (!(flags & D3DXFX_DONOTSAVESTATE)) save(flags);
        begun_ = true;
        if (passes) *passes = static_cast<UINT>(techniques_[current_].passes.size());
        return D3D_OK;
    }

    HRESULT Pass(UINT index) override {
        if (!begun_ || index >= techniques_[current_].passes.size()) return D3DERR_INVALIDCALL;
        // The elaborated name is needed because the member function Pass hides the struct's name
        // inside the class.
        const struct Pass& pass = techniques_[current_].passes[index];
        HRESULT result = D3D_OK;
        // Every step is attempted even after one fails; the pass reports the first failing HRESULT
        // and otherwise D3D_OK.
        auto check = [&result](HRESULT hr) {
            if (FAILED(hr) && SUCCEEDED(result)) result = hr;
        };

        // shaders and render states
        if (pass.setsVertexShader)
            check(device_->SetVertexShader(
                pass.vertexShader < 0 ? nullptr : programs_[pass.vertexShader].vertexShader));
        if (pass.setsPixelShader)
            check(device_->SetPixelShader(
                pass.pixelShader < 0 ? nullptr : programs_[pass.pixelShader].pixelShader));
        for (const StateAssignment& state : pass.renderStates)
            check(device_->SetRenderState(state.type, state.value));

        // samplers: each stage's texture and sampler states
        if (pass.pixelShader >= 0) {
            // Samplers are bound only from the pixel program's list, one device stage per entry in
            // order: the entry at position 2 is bound to stage 2.
            const Program& program = programs_[pass.pixelShader];
            for (size_t stage = 0; stage < program.samplers.size(); ++stage) {
                const ParameterDeclaration& sampler =
                    parameters_[program.samplers[stage]].declaration;
                // A sampler with no texture parameter (-1) leaves whatever texture the stage
                // already has.
                if (sampler.texture >= 0)
                    check(device_->SetTexture(static_cast<DWORD>(stage),
                                              parameters_[sampler.texture].texture));
                for (const StateAssignment& state : sampler.samplerStates)
                    check(device_->SetSamplerState(static_cast<DWORD>(stage), state.type,
                                                   state.value));
            }
        }

        // the current parameter values into both stages' constant registers
        if (pass.vertexShader >= 0 && writeConstants(programs_[pass.vertexShader]))
            check(device_->SetVertexShaderConstantF(0, registers_.data(),
                                                    programs_[pass.vertexShader].registers));
        // registers_ is scratch shared by both stages, so the vertex constants must be uploaded
        // before writeConstants refills it for the pixel program.
        if (pass.pixelShader >= 0 && writeConstants(programs_[pass.pixelShader]))
            check(device_->SetPixelShaderConstantF(0, registers_.data(),
                                                   programs_[pass.pixelShader].registers));
        return result;
    }

    HRESULT End() override {
        if (!begun_) return D3DERR_INVALIDCALL;
        begun_ = false;
        restore();
        return D3D_OK;
    }

private:
    // Private, so the effect is destroyed only through Release. dropSaved gives up the references
    // from a Begin that never reached End.
    ~Effect() override {
        dropSaved();
        for (Parameter& parameter : parameters_) release(parameter.texture);
        for (Program& program : programs_) {
            release(program.vertexShader);
            release(program.pixelShader);
        }
        device_->Release();
    }

    // A linear search by name content that returns the first parameter with that name; a null name
    // finds nothing.
    Parameter* find(D3DXHANDLE name) {
        if (name == nullptr) return nullptr;
        for (Parameter& parameter : parameters_)
            if (parameter.declaration.name == name) return &parameter;
        return nullptr;
    }

    Parameter* numeric(D3DXHANDLE name) {
        Parameter* parameter = find(name);
        return parameter && parameter->declaration.kind == ParameterClass::Numeric ? parameter
                                                                                   : nullptr;
    }

    // A Bool parameter stores only 0 or 1: 0.5 is stored as 1.0, and -0.0 is stored as 0.0.
    static void store(Parameter* parameter, uint32_t index, float value) {
        if (parameter->declaration.scalar == ScalarType::Bool) value = value != 0.0f ? 1.0f : 0.0f;
        parameter->value[index] = value;
    }

    // Fills registers_ with the program's constants; false when it has none.
    bool writeConstants(const Program& program) {
        if (program.registers == 0) return false;
        // Every register is zeroed first, so constants that no parameter feeds read as 0.
        registers_.assign(static_cast<size_t>(program.registers) * 4, 0.0f);
        // Offsets are in bytes, so the bound is bytes too: 2 registers are 8 floats, a limit of
        // 32, where offset 28 fits (28 + 4 = 32) and offset 32 is skipped.
        size_t limit = registers_.size() * sizeof(float);
        for (const auto& [index, slot] : program.constants) {
            const Parameter& parameter = parameters_[index];
            const ParameterDeclaration& d = parameter.declaration;
            // Copies only the overlap of the slot's shape and the parameter's shape, so a mismatch
            // in either direction cannot read or write past the other.
            for (uint32_t r = 0; r < slot.rows && r < d.rows; ++r)
                for (uint32_t c = 0; c < slot.columns && c < d.columns; ++c) {
                    size_t offset = size_t{slot.offset} + size_t{r} * slot.rowStep +
                                    size_t{c} * slot.columnStep;
                    if (offset + 4 > limit) continue;
                    float value = parameter.value[r * d.columns + c];
                    uint32_t bits = 0;
                    if (slot.type == ConstantType::Float) {
                        std::memcpy(&bits, &value, 4);
                    } else if (slot.type == ConstantType::Int) {
                        // 2147483520 is the largest float below 2^31, so clamping to it keeps the
                        // conversion to int32_t in range; values near the ends saturate instead.
                        float clamped = std::max(-2147483648.0f, std::min(value, 2147483520.0f));
                        int32_t integer = static_cast<int32_t>(clamped);
                        std::memcpy(&bits, &integer, 4);
                    } else {
                        // A Bool constant is the integer 1, not the float bit pattern of 1.0.
                        bits = value != 0.0f ? 1u : 0u;
                    }
                    // The bits are copied into the float array byte for byte, so integer and
                    // boolean constants keep their exact bit patterns instead of being converted
                    // to floats.
                    std::memcpy(reinterpret_cast<unsigned char*>(registers_.data()) + offset, &bits,
                                4);
                }
        }
        return true;
    }

    // Records the state that the current technique's passes change.
    void save(DWORD flags) {
        // Drops anything recorded by an earlier Begin that was never ended, along with the
        // references it held.
        dropSaved();
        const Technique& technique = techniques_[current_];
        for (const struct Pass& pass : technique.passes) {
            for (const StateAssignment& state : pass.renderStates) {
                // A state that several passes set is recorded once, the first time it is seen, so
                // End restores the value from before the first pass.
                bool known =
                    std::any_of(saved_.renderStates.begin(), saved_.renderStates.end(),
                                [&](const SavedState::Render& r) { return r.type == state.type; });
                DWORD value = 0;
                // A state the device cannot report is not recorded, and End then leaves it as the
                // technique set it.
                if (!known && SUCCEEDED(device_->GetRenderState(state.type, &value)))
                    saved_.renderStates.push_back({state.type, value});
            }
            if (!(flags & D3DXFX_DONOTSAVESHADERSTATE)) {
                if (pass.setsVertexShader && !saved_.savedVertexShader)
                    saved_.savedVertexShader =
                        SUCCEEDED(device_->GetVertexShader(&saved_.vertexShader));
                if (pass.setsPixelShader && !saved_.savedPixelShader)
                    saved_.savedPixelShader =
                        SUCCEEDED(device_->GetPixelShader(&saved_.pixelShader));
            }
            // Sampler and texture state is recorded only for passes with a pixel program, since
            // only those bind samplers in Pass.
            if (pass.pixelShader < 0 || (flags & D3DXFX_DONOTSAVESAMPLERSTATE)) continue;
            const Program& program = programs_[pass.pixelShader];
            for (size_t s = 0; s < program.samplers.size(); ++s) {
                DWORD stage = static_cast<DWORD>(s);
                const ParameterDeclaration& sampler = parameters_[program.samplers[s]].declaration;
                bool knownTexture =
                    std::any_of(saved_.textures.begin(), saved_.textures.end(),
                                [&](const SavedState::Texture& t) { return t.stage == stage; });
                IDirect3DBaseTexture9* texture = nullptr;
                // A texture is recorded only where the sampler names a texture parameter, matching
                // Pass, which binds textures only then.
                if (sampler.texture >= 0 && !knownTexture &&
                    SUCCEEDED(device_->GetTexture(stage, &texture)))
                    saved_.textures.push_back({stage, texture});
                for (const StateAssignment& state : sampler.samplerStates) {
                    bool known =
                        std::any_of(saved_.samplerStates.begin(), saved_.samplerStates.end(),
                                    [&](const SavedState::Sampler& x) {
                                        return x.stage == stage && x.type == state.type;
                                    });
                    DWORD value = 0;
                    if (!known && SUCCEEDED(device_->GetSamplerState(stage, state.type, &value)))
                        saved_.samplerStates.push_back({stage, state.type, value});
                }
            }
        }
    }

    void restore() {
        // Restores shaders, then render states, then textures and sampler states, and afterwards
        // gives up every saved reference. Restore calls that fail are not reported.
        if (saved_.savedVertexShader) device_->SetVertexShader(saved_.vertexShader);
        if (saved_.savedPixelShader) device_->SetPixelShader(saved_.pixelShader);
        for (const SavedState::Render& state : saved_.renderStates)
            device_->SetRenderState(state.type, state.value);
        for (const SavedState::Texture& texture : saved_.textures)
            device_->SetTexture(texture.stage, texture.texture);
        for (const SavedState::Sampler& state : saved_.samplerStates)
            device_->SetSamplerState(state.stage, state.type, state.value);
        dropSaved();
    }

    // Gives up the references that the device's Get calls handed over.
    void dropSaved() {
        // After a successful restore the device holds its own references, so these saved ones can
        // be released.
        release(saved_.vertexShader);
        release(saved_.pixelShader);
        for (SavedState::Texture& texture : saved_.textures) release(texture.texture);
        // cleared, not replaced: the next Begin reuses the room
        saved_.renderStates.clear();
        saved_.samplerStates.clear();
        saved_.textures.clear();
        saved_.savedVertexShader = false;
        saved_.savedPixelShader = false;
    }

    ULONG references_ = 1;
    IDirect3DDevice9* device_;
    std::vector<Parameter> parameters_;
    std::vector<Program> programs_;
    std::vector<Technique> techniques_;
    // An index into techniques_; it starts at the first technique, which Begin and Pass use while
    // the effect has any.
    size_t current_ = 0;
    bool begun_ = false;
    SavedState saved_;
    std::vector<float> registers_;  // scratch, kept to spare an allocation per pass
};

// The device's shader for a compiled one, with its constants and samplers tied to the
// effect's parameters; false after a message.
bool makeProgram(const CompiledShader& compiled, const ShaderRequest& request,
                 const EffectDeclaration& effect, const std::string& sourceName,
                 IDirect3DDevice9* device, Program* program, std::string* errors,
                 HRESULT* failure) {
    // Fills the program in place and leaves what it made in it on failure as well, so the caller
    // can release a partly made program.
    program->stage = request.stage;
    program->registers = compiled.description.constantRegisters;
    // the parameter of that name and kind, or -1
    auto parameter = [&effect](const std::string& name, ParameterClass kind) {
        auto found = effect.parameterIndex.find(name);
        return found != effect.parameterIndex.end() && effect.parameters[found->second].kind == kind
                   ? static_cast<int>(found->second)
                   : -1;
    };
    for (const ConstantSlot& slot : compiled.constants) {
        int found = parameter(slot.name, ParameterClass::Numeric);
        // A compiled constant with no matching numeric parameter is dropped and keeps the zero
        // that writeConstants gives it.
        if (found >= 0) program->constants.push_back({found, slot});
    }
    // Messages use the form name(line): error:, taking the line of the shader request.
    std::string where = sourceName + "(" + std::to_string(request.line) + "): error: ";
    for (const std::string& samplerName : compiled.samplerStages) {
        int found = parameter(samplerName, ParameterClass::Sampler);
        // Unlike constants, every sampler must match, because Pass binds stages from parameter
        // indices.
        if (found < 0) {
            *errors +=
                where + "sampler '" + samplerName + "' is not a sampler parameter of the effect\n";
            return false;
        }
        program->samplers.push_back(found);
    }

    std::vector<DWORD> blob = encodeShaderBlob(compiled.description);
    bool vertex = request.stage == ShaderStage::Vertex;
    HRESULT hr = vertex ? device->CreateVertexShader(blob.data(), &program->vertexShader)
                        : device->CreatePixelShader(blob.data(), &program->pixelShader);
    if (FAILED(hr)) {
        *errors += where + "the device refused the " + (vertex ? "vertex" : "pixel") + " shader " +
                   request.entry + "\n";
        *failure = hr;
        return false;
    }
    return true;
}

// Releases the device shaders but leaves the entries in the vector, with null pointers.
void releasePrograms(std::vector<Program>* programs) {
    for (Program& program : *programs) {
        release(program.vertexShader);
        release(program.pixelShader);
    }
}

// The buffer, when asked for, goes to the caller with one reference; an empty message is replaced
// by a general one so the caller always has text.
HRESULT fail(const std::string& errors, ID3DXBuffer** errorBuffer, HRESULT status) {
    if (errorBuffer)
        *errorBuffer =
            createTextBuffer(errors.empty() ? "error: the effect did not compile\n" : errors);
    return status;
}

}  // namespace

ID3DXBuffer* createTextBuffer(const std::string& text) {
    return new TextBuffer(text);
}

HRESULT createEffect(IDirect3DDevice9* device, const char* source, size_t size,
                     const std::string& sourceName, const D3DXMACRO* defines, ID3DXEffect** effect,
                     ID3DXBuffer** errors) {
    // The outputs are nulled before any check, so every failing path leaves them null unless fail
    // fills the error buffer.
    if (effect) *effect = nullptr;
    if (errors) *errors = nullptr;
    if (device == nullptr || effect == nullptr || source == nullptr) return D3DERR_INVALIDCALL;
    std::vector<Program> programs;
    try {
        // text: a trailing NUL is allowed, others are not; nothing at all is no effect
        while (size > 0 && source[size - 1] == '\0') --size;
        if (size == 0)
            return fail(sourceName + "(1): error: the effect is empty\n", errors, E_FAIL);
        if (size > kMaxEffectSize)
            return fail(sourceName + "(1): error: the effect is larger than 4 MB\n", errors,
                        E_FAIL);
        if (std::memchr(source, '\0', size))
            return fail(sourceName + "(1): error: the effect contains a NUL character\n", errors,
                        E_FAIL);

        // preprocess and compile away from this process; meanwhile read the effect syntax
        // here and make the device's shaders, one per request, as the compiled ones come over
        std::string messages;
        EffectDeclaration declaration;
        std::vector<ShaderRequest> requests;
        bool parsed = false, readable = false, madeAll = true;
        HRESULT failure = E_FAIL;
        // Called as translated pieces arrive and once more at the end. The text is parsed only
        // once, when it first arrives preprocessed. Programs are then made in order, the i-th
        // compiled shader with the i-th request, and making stops at the first failure.
        auto takeUp = [&](const TranslatedEffect& sofar) {
            if (!parsed && sofar.preprocessed) {
                parsed = true;
                readable = parseEffect(sofar.text, sourceName, &declaration, &messages);
                if (readable) requests = shaderRequests(declaration);
            }
            while (readable && madeAll && programs.size() < sofar.shaders.size() &&
                   programs.size() < requests.size()) {
                size_t i = programs.size();
                Program program;
                madeAll = makeProgram(sofar.shaders[i], requests[i], declaration, sourceName,
                                      device, &program, &messages, &failure);
                // Pushed even when makeProgram failed, so releasePrograms also frees whatever that
                // program made.
                programs.push_back(std::move(program));
            }
        };
        TranslatedEffect translation =
            translateEffectIsolated(std::string(source, size), sourceName, defines, takeUp);
        // Runs the final result through the same path, so shaders that arrived only with the last
        // piece are made too.
        takeUp(translation);

        // the first failure in the order of the way: preprocessing, the effect syntax, the
        // compiler, the device
        bool compiled = translation.compiled && translation.shaders.size() == requests.size();
        if (!translation.preprocessed || !readable || !compiled || !madeAll) {
            // Anything made so far is released before reporting, since no effect will own it.
            releasePrograms(&programs);
            if (!translation.preprocessed) return fail(translation.messages, errors, E_FAIL);
            if (!readable) return fail(messages + "\n", errors, E_FAIL);
            if (!compiled) return fail(translation.messages, errors, E_FAIL);
            return fail(messages, errors, failure);
        }

        // techniques and passes, naming the programs
        std::vector<Technique> techniques;
        for (const TechniqueDeclaration& t : declaration.techniques) {
            Technique technique{t.name, {}};
            for (const PassDeclaration& p : t.passes) {
                struct Pass pass;
                pass.renderStates = p.renderStates;
                pass.setsVertexShader = p.vertexShader.assigned;
                pass.setsPixelShader = p.pixelShader.assigned;
                // An assigned null shader keeps index -1 with its sets flag on, which makes Pass
                // unbind that stage.
                if (p.vertexShader.assigned && !p.vertexShader.null)
                    pass.vertexShader =
                        findRequest(requests, ShaderStage::Vertex, p.vertexShader.entry);
                if (p.pixelShader.assigned && !p.pixelShader.null)
                    pass.pixelShader =
                        findRequest(requests, ShaderStage::Pixel, p.pixelShader.entry);
                technique.passes.push_back(std::move(pass));
            }
            techniques.push_back(std::move(technique));
        }

        // parameters with their initial values
        std::vector<Parameter> parameters;
        for (const ParameterDeclaration& d : declaration.parameters) {
            Parameter parameter;
            parameter.declaration = d;
            // Copies at most 16 initial values; missing ones stay 0.
            for (size_t i = 0; i < d.initialValue.size() && i < parameter.value.size(); ++i)
                parameter.value[i] = d.initialValue[i];
            parameters.push_back(std::move(parameter));
        }
        *effect =
            new Effect(device, std::move(parameters), std::move(programs), std::move(techniques));
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        releasePrograms(&programs);
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform

// Flags are ignored, and include handlers and effect pools are refused as invalid calls. Messages
// name the source "memory".
HRESULT WINAPI D3DXCreateEffect(LPDIRECT3DDEVICE9 device, const void* srcData, UINT srcDataLen,
                                const D3DXMACRO* defines, LPD3DXINCLUDE include, DWORD flags,
                                LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                LPD3DXBUFFER* compilationErrors) {
    (void)flags;
    if (effect) *effect = nullptr;
    if (compilationErrors) *compilationErrors = nullptr;
    if (include || pool || srcData == nullptr || srcDataLen == 0) return D3DERR_INVALIDCALL;
    return platform::createEffect(device, static_cast<const char*>(srcData), srcDataLen, "memory",
                                  defines, effect, compilationErrors);
}

HRESULT WINAPI D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR srcFile,
                                         const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                         DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                         LPD3DXBUFFER* compilationErrors) {
    (void)flags;
    if (effect) *effect = nullptr;
    if (compilationErrors) *compilationErrors = nullptr;
    if (include || pool || srcFile == nullptr) return D3DERR_INVALIDCALL;

    // the whole file, refusing what is too large to be an effect
    std::vector<uint8_t> bytes;
    platform::FileRead read = platform::readRegularFile(srcFile, platform::kMaxEffectSize, &bytes);
    // A file that cannot be opened or read yields D3DERR_NOTAVAILABLE with no error buffer.
    if (read == platform::FileRead::CannotOpen || read == platform::FileRead::Failed)
        return D3DERR_NOTAVAILABLE;
    // a file past the bound is handed on as an oversized text, which createEffect reports
    std::string text = read == platform::FileRead::TooLarge
                           ? std::string(platform::kMaxEffectSize + 1, ' ')
                           : std::string(bytes.begin(), bytes.end());
    // The file path is the source name used in messages.
    return platform::createEffect(device, text.data(), text.size(), srcFile, defines, effect,
                                  compilationErrors);
}
