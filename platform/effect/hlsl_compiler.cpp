/*
 * Turns the HLSL left by the effect front end into GLSL 3.30 for the device, one entry function
 * and stage at a time. glslang parses the HLSL and emits SPIR-V, and SPIRV-Cross then reflects
 * that SPIR-V and writes GLSL, after shapeInterface has renamed and redecorated inputs, outputs,
 * the constant block and the samplers to match what the device description expects. Preprocessing
 * runs through the same glslang front end, with the caller's macros prepended as #define lines.
 * Every failure is reported as a "name(line): error:" line; these lines are de-duplicated and
 * capped in number. glslang's process-wide tables are built once, by a thread started at load or
 * by the first call, and every entry point calls initializeGlslang before doing any work.
 */
#include "effect/hlsl_compiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// The names given to the uniform block's type for each stage. The chosen name is also recorded in
// description.constantBlock, so the device can find the block.
constexpr const char* kVertexBlock = "VSConstants";
constexpr const char* kPixelBlock = "PSConstants";

// Shared by every parse, preprocess and link. Because warnings are suppressed, glslang's logs
// carry mostly errors, and appendLog skips any WARNING line that still appears.
const EShMessages kMessages =
    static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSuppressWarnings);

// The warm-up parses use this same environment as real compiles, so the tables built at warm-up
// are the ones that real compiles look up.
void setEnvironment(glslang::TShader& shader, EShLanguage language) {
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
}

// glslang keeps process-wide tables of its built-in functions, built at the first parse of
// each stage. One tiny shader of each stage builds them here, once, so that a child process
// compiling an effect finds them ready.
void initializeGlslang() {
    // call_once makes the load-time thread and any later caller share one run. A caller that
    // arrives while the thread is still building waits inside call_once until the build is done.
    static std::once_flag once;
    std::call_once(once, [] {
        // Must run before any TShader is created.
        glslang::InitializeProcess();
        const struct {
            EShLanguage stage;
            const char* source;
        } kWarmUps[] = {
            {EShLangVertex, "float4 main(float4 p : POSITION) : POSITION { return p; }"},
            {EShLangFragment, "float4 main() : COLOR { return 0; }"},
        };
        // The parse results are ignored, since only the tables that parsing builds as a side
        // effect matter here.
        for (const auto& warmUp : kWarmUps) {
            glslang::TShader shader(warmUp.stage);
            shader.setStrings(&warmUp.source, 1);
            shader.setEntryPoint("main");
            setEnvironment(shader, warmUp.stage);
            shader.parse(GetDefaultResources(), 100, false, kMessages);
        }
    });
}

// Building glslang's tables is most of what the first effect of a process costs. A thread
// starts on it as soon as the program is loaded, so that it runs alongside what the program
// does first (its window, its device, its model); the first compile waits for the rest.
// glslang's HLSL front end reads no object that needs a constructor to run, so the thread
// may start before the static constructors of other files have.
class EarlyWarmUp {
public:
    // Runs during this file's static initialization, which is why the thread must not depend on
    // other files' static objects.
    EarlyWarmUp() {
        try {
            thread_ = std::thread(initializeGlslang);
        } catch (const std::system_error&) {
            // no thread: the first compile builds the tables itself
        }
    }
    // Joining at destruction matters: destroying a std::thread that is still joinable calls
    // std::terminate at exit.
    ~EarlyWarmUp() { wait(); }
    // The mutex keeps two callers from joining the same thread at once. After the first join,
    // joinable() returns false, so later calls return at once.
    void wait() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::thread thread_;
};

// Constructing this global starts the warm-up thread as soon as the program is loaded.
EarlyWarmUp g_earlyWarmUp;

// Adds one message line, once, up to kMaxCompileMessages of them.
void addMessage(const std::string& sourceName, const std::string& message, std::string* errors) {
    // The whole line, including its newline, is matched, so a message already present is dropped
    // even when another shader produces it again.
    if (errors->find(message + "\n") != std::string::npos) return;
    // Every newline in `errors` is counted, including lines added by other callers, so the cap
    // applies to the whole message string. Once the cap is reached, each new message becomes a
    // single "too many errors" line, which is added only once.
    if (std::count(errors->begin(), errors->end(), '\n') >=
        static_cast<long>(kMaxCompileMessages)) {
        std::string tooMany = sourceName + ": error: too many errors\n";
        if (errors->find(tooMany) == std::string::npos) *errors += tooMany;
        return;
    }
    *errors += message + "\n";
}

// If the text is shorter than the prefix, compare sees a different string and the result is false.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Rewrites glslang's log ("ERROR: name:12: 'x' : message") into our messages
// ("name(12): error: 'x' : message"); a message without a line gets `fallbackLine`.
void appendLog(const char* log, const std::string& sourceName, int fallbackLine,
               std::string* errors) {
    // A null log is read as an empty one.
    std::istringstream lines(log ? log : "");
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (line.empty() || startsWith(line, "WARNING: ")) continue;
        std::string message;
        if (startsWith(line, sourceName + "(")) {
            message = line;  // glslang's own "name(12): error at column ..." form
        } else {
            std::string body = startsWith(line, "ERROR: ") ? line.substr(7) : line;
            // Drops glslang's closing summary line, which counts errors but names no error.
            if (body.find("compilation errors.") != std::string::npos) continue;
            std::string where = sourceName + ":";
            size_t digits = where.size();
            // Example: with sourceName "fx.fx" and body "fx.fx:12: 'x' : undeclared", digits is 6
            // and the colon is found at 8. That gives number "12" and, after trimming, text "'x' :
            // undeclared", so the message becomes "fx.fx(12): error: 'x' : undeclared".
            if (startsWith(body, where) && digits < body.size() &&
                std::isdigit(static_cast<unsigned char>(body[digits]))) {
                size_t colon = body.find(':', digits);
                if (colon == std::string::npos) colon = body.size();
                std::string number = body.substr(digits, colon - digits);
                std::string text = colon < body.size() ? body.substr(colon + 1) : "";
                while (!text.empty() && text.front() == ' ') text.erase(0, 1);
                message = sourceName + "(" + number + "): error: " + text;
            } else {
                // Any line without a file:line prefix is attributed to fallbackLine, which callers
                // set to the line of the pass that named the shader.
                message = sourceName + "(" + std::to_string(fallbackLine) + "): error: " + body;
            }
        }
        addMessage(sourceName, message, errors);
    }
}

void addError(const std::string& sourceName, int line, const std::string& text,
              std::string* errors) {
    addMessage(sourceName, sourceName + "(" + std::to_string(line) + "): error: " + text, errors);
}

// "TEXCOORD2" -> ("TEXCOORD", 2); "COLOR" -> ("COLOR", 0).
void splitSemantic(std::string semantic, std::string* base, uint32_t* index) {
    // Upper-casing lets "texcoord1" and "TEXCOORD1" map to the same usage and the same generated
    // name.
    for (char& c : semantic) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
    *base = semantic.substr(0, digits);
    std::string number = semantic.substr(digits);
    *index = number.empty() || number.size() > 2 ? 0 : static_cast<uint32_t>(std::stoul(number));
    if (number.size() > 2) *base = semantic;  // not a semantic we map
}

// Only these eight bases are vertex inputs the device accepts; anything else, "SV_POSITION" among
// them, returns false.
bool usageOf(const std::string& base, uint32_t* usage) {
    struct Entry {
        const char* name;
        uint32_t usage;
    };
    static constexpr Entry kUsages[] = {
        {"POSITION", D3DDECLUSAGE_POSITION}, {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT},
        {"NORMAL", D3DDECLUSAGE_NORMAL},     {"PSIZE", D3DDECLUSAGE_PSIZE},
        {"TEXCOORD", D3DDECLUSAGE_TEXCOORD}, {"TANGENT", D3DDECLUSAGE_TANGENT},
        {"BINORMAL", D3DDECLUSAGE_BINORMAL}, {"COLOR", D3DDECLUSAGE_COLOR},
    };
    for (const Entry& entry : kUsages)
        if (base == entry.name) {
            *usage = entry.usage;
            return true;
        }
    return false;
}

// The GLSL for the device: ends the vertex shader's main() with the clip-space fix-up.
bool appendClipFixUp(std::string* glsl) {
    // The closing brace of main's body is found by counting braces from the brace that opens it:
    // depth rises on each '{' and the insertion goes before the '}' that brings depth back to 0.
    // The function returns false when main is absent or its braces do not balance, and compileHlsl
    // then fails.
    size_t main = glsl->find("void main()");
    if (main == std::string::npos) return false;
    size_t open = glsl->find('{', main);
    if (open == std::string::npos) return false;
    int depth = 0;
    for (size_t i = open; i < glsl->size(); ++i) {
        if ((*glsl)[i] == '{') ++depth;
        if ((*glsl)[i] == '}' && --depth == 0) {
            glsl->insert(i, std::string("    ") + kDirect3DClipToGl + "\n");
            return true;
        }
    }
    return false;
}

// Reads the constant block's layout; false when it holds what the registers cannot.
bool reflectConstants(spirv_cross::CompilerGLSL& compiler, const spirv_cross::Resource& block,
                      CompiledShader* shader) {
    const spirv_cross::SPIRType& type = compiler.get_type(block.base_type_id);
    size_t size = compiler.get_declared_struct_size(type);
    // Each register holds 16 bytes, so the declared size is compared with kConstantRegisterCount
    // registers' worth. The register count rounds up; for example, 20 bytes need 2 registers.
    if (size > kConstantRegisterCount * 16) return false;
    shader->description.constantRegisters = static_cast<uint32_t>((size + 15) / 16);
    for (uint32_t i = 0; i < type.member_types.size(); ++i) {
        const spirv_cross::SPIRType& member = compiler.get_type(type.member_types[i]);
        // Arrays and nested structs get no slot, but they still count in the block size and in the
        // register count above.
        if (!member.array.empty() || member.basetype == spirv_cross::SPIRType::Struct) continue;
        ConstantSlot slot;
        switch (member.basetype) {
            case spirv_cross::SPIRType::Float:
                slot.type = ConstantType::Float;
                break;
            case spirv_cross::SPIRType::Int:
                slot.type = ConstantType::Int;
                break;
            case spirv_cross::SPIRType::UInt:
            // Booleans share the UInt slot type. Other base types, such as double, get no slot.
            case spirv_cross::SPIRType::Boolean:
                slot.type = ConstantType::UInt;
                break;
            default:
                continue;
        }
        slot.name = compiler.get_member_name(block.base_type_id, i);
        slot.offset = compiler.type_struct_member_offset(type, i);
        // Example: for a float4x4 with a matrix stride of 16, element (r, c) sits at offset + r*16
        // + c*4 without RowMajor, and at offset + r*4 + c*16 with it.
        if (member.columns > 1) {
            // HLSL element (r, c) is component c of SPIR-V column r
            uint32_t stride = compiler.type_struct_member_matrix_stride(type, i);
            bool rowMajor =
                compiler.has_member_decoration(block.base_type_id, i, spv::DecorationRowMajor);
            slot.rows = member.columns;
            slot.columns = member.vecsize;
            slot.rowStep = rowMajor ? 4 : stride;
            slot.columnStep = rowMajor ? stride : 4;
        } else {
            slot.rows = 1;
            slot.columns = member.vecsize;
        }
        shader->constants.push_back(std::move(slot));
    }
    return true;
}

// Names and decorates the shader's interface the way the device expects it.
bool shapeInterface(spirv_cross::CompilerGLSL& compiler, ShaderStage stage,
                    const std::string& sourceName, int line, CompiledShader* shader,
                    std::string* errors) {
    // only what the entry function reaches: glslang keeps every global of the file
    spirv_cross::ShaderResources resources =
        compiler.get_shader_resources(compiler.get_active_interface_variables());
    bool vertex = stage == ShaderStage::Vertex;
    // Takes the semantic that the HLSL functionality extension keeps as a decoration, and falls
    // back to the variable's name when there is none.
    auto semanticOf = [&](const spirv_cross::Resource& r) {
        std::string semantic = compiler.get_decoration_string(r.id, spv::DecorationUserSemantic);
        if (semantic.empty()) semantic = r.name;
        return semantic;
    };

    for (const spirv_cross::Resource& input : resources.stage_inputs) {
        std::string base;
        uint32_t index = 0;
        std::string semantic = semanticOf(input);
        splitSemantic(semantic, &base, &index);
        // Vertex inputs must map to a declaration usage and an attribute location below
        // kAttributeLocationCount. For example, TEXCOORD2 becomes in_TEXCOORD2 at
        // attributeLocation(TEXCOORD, 2), and that mapping is also recorded in description.inputs.
        if (vertex) {
            uint32_t usage = 0;
            if (!usageOf(base, &usage) ||
                attributeLocation(usage, index) >= kAttributeLocationCount) {
                addError(sourceName, line,
                         "vertex input semantic '" + semantic + "' is not supported", errors);
                return false;
            }
            std::string name = "in_" + base + std::to_string(index);
            // Different spellings can collide after normalizing: "COLOR" and "color0" both become
            // in_COLOR0.
            for (const ShaderInput& other : shader->description.inputs)
                if (other.name == name) {
                    addError(sourceName, line,
                             "vertex input semantic '" + semantic + "' is used twice", errors);
                    return false;
                }
            compiler.set_name(input.id, name);
            compiler.set_decoration(input.id, spv::DecorationLocation,
                                    attributeLocation(usage, index));
            shader->description.inputs.push_back({name, usage, index});
        } else {
            // Pixel inputs take the same v_ names that vertex outputs get below, and lose their
            // locations, so the two stages meet by name.
            compiler.set_name(input.id, "v_" + base + std::to_string(index));
            compiler.unset_decoration(input.id, spv::DecorationLocation);
        }
    }

    // A position written through the SV_Position built-in counts as well as one written through a
    // POSITION output.
    bool writesPosition = false;
    for (const spirv_cross::BuiltInResource& builtin : resources.builtin_outputs)
        writesPosition = writesPosition || builtin.builtin == spv::BuiltInPosition;
    for (const spirv_cross::Resource& output : resources.stage_outputs) {
        std::string base;
        uint32_t index = 0;
        splitSemantic(semanticOf(output), &base, &index);
        // POSITION0 and SV_POSITION0 become gl_Position, and PSIZE0 becomes gl_PointSize. Every
        // other vertex output is renamed as a v_ varying.
        if (vertex && (base == "POSITION" || base == "SV_POSITION") && index == 0) {
            writesPosition = true;
            compiler.unset_decoration(output.id, spv::DecorationLocation);
            compiler.set_decoration(output.id, spv::DecorationBuiltIn, spv::BuiltInPosition);
        } else if (vertex && base == "PSIZE" && index == 0) {
            compiler.unset_decoration(output.id, spv::DecorationLocation);
            compiler.set_decoration(output.id, spv::DecorationBuiltIn, spv::BuiltInPointSize);
        } else if (vertex) {
            compiler.set_name(output.id, "v_" + base + std::to_string(index));
            compiler.unset_decoration(output.id, spv::DecorationLocation);
        } else if (base == "DEPTH" && index == 0) {
            compiler.unset_decoration(output.id, spv::DecorationLocation);
            compiler.set_decoration(output.id, spv::DecorationBuiltIn, spv::BuiltInFragDepth);
        } else if ((base == "COLOR" || base == "SV_TARGET") && index < 4) {
            compiler.set_name(output.id, "out_COLOR" + std::to_string(index));
            compiler.set_decoration(output.id, spv::DecorationLocation, index);
        } else {
            addError(sourceName, line,
                     "pixel shader output semantic '" + semanticOf(output) + "' is not supported",
                     errors);
            return false;
        }
    }

    if (vertex && !writesPosition) {
        addError(sourceName, line, "the vertex shader writes no POSITION", errors);
        return false;
    }

    // A Direct3D 9 shader has one constant block and combined samplers only, so a second uniform
    // block or any other resource type is refused.
    if (resources.uniform_buffers.size() > 1 || !resources.storage_buffers.empty() ||
        !resources.storage_images.empty() || !resources.separate_images.empty() ||
        !resources.separate_samplers.empty() || !resources.push_constant_buffers.empty()) {
        addError(sourceName, line, "the shader uses resources that Direct3D 9 shaders do not have",
                 errors);
        return false;
    }
    if (!resources.uniform_buffers.empty()) {
        const spirv_cross::Resource& block = resources.uniform_buffers[0];
        if (!reflectConstants(compiler, block, shader)) {
            addError(sourceName, line, "the shader's constants need more than 256 registers",
                     errors);
            return false;
        }
        // The block's type gets the per-stage name that the device looks up, and its instance gets
        // a fixed variable name.
        std::string blockName = vertex ? kVertexBlock : kPixelBlock;
        compiler.set_name(block.base_type_id, blockName);
        compiler.set_name(block.id, vertex ? "vsConstants" : "psConstants");
        shader->description.constantBlock = blockName;
    }

    if (!resources.sampled_images.empty() && vertex) {
        addError(sourceName, line, "vertex shader samplers are not supported", errors);
        return false;
    }
    if (resources.sampled_images.size() > kSamplerStageCount) {
        addError(sourceName, line, "the shader uses more than 16 samplers", errors);
        return false;
    }
    // samplers the entry does not reach stay declared; their names must not collide
    for (const spirv_cross::Resource& sampler : compiler.get_shader_resources().sampled_images)
        compiler.set_name(sampler.id, "fxUnused" + std::to_string(sampler.id));
    // Reached samplers are numbered in the order SPIR-V lists them. Stage N is named fxSamplerN in
    // the GLSL, and samplerStages[N] keeps the HLSL name, so the effect can match each stage to
    // its sampler parameter.
    for (const spirv_cross::Resource& sampler : resources.sampled_images) {
        uint32_t stageIndex = static_cast<uint32_t>(shader->samplerStages.size());
        std::string name = "fxSampler" + std::to_string(stageIndex);
        shader->samplerStages.push_back(sampler.name);
        compiler.set_name(sampler.id, name);
        shader->description.samplers.push_back({name, stageIndex});
    }
    return true;
}

// The name must be a C identifier. The definition may contain no line break, because each macro
// becomes one #define line of the preamble, and a line break would push the rest of the definition
// into the source.
bool validMacro(const D3DXMACRO& macro) {
    if (macro.Name == nullptr ||
        !(std::isalpha(static_cast<unsigned char>(macro.Name[0])) || macro.Name[0] == '_'))
        return false;
    for (const char* c = macro.Name; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
    for (const char* c = macro.Definition ? macro.Definition : ""; *c; ++c)
        if (*c == '\n' || *c == '\r') return false;
    return true;
}

}  // namespace

void initializeHlslCompiler() {
    // joined, not only waited for, so that no thread of ours runs when a compile child forks
    g_earlyWarmUp.wait();
    // If the warm-up thread could not start, this call builds the tables; otherwise call_once
    // finds them already built.
    initializeGlslang();
}

bool preprocessEffect(const std::string& source, const std::string& sourceName,
                      const D3DXMACRO* defines, std::string* output, std::string* errors) {
    initializeGlslang();
    std::string preamble;
    // The defines array ends at the first entry with a null Name, and a null defines pointer means
    // there are none.
    for (const D3DXMACRO* macro = defines; macro && macro->Name; ++macro) {
        if (!validMacro(*macro)) {
            addError(sourceName, 0, "invalid macro definition", errors);
            return false;
        }
        preamble += std::string("#define ") + macro->Name + " " +
                    (macro->Definition ? macro->Definition : "") + "\n";
    }
    // The fragment stage is used here only to drive the preprocessor; no code is compiled.
    glslang::TShader shader(EShLangFragment);
    const char* text = source.c_str();
    const char* name = sourceName.c_str();
    int length = static_cast<int>(source.size());
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setPreamble(preamble.c_str());
    setEnvironment(shader, EShLangFragment);
    // Any #include directive makes preprocessing fail.
    glslang::TShader::ForbidIncluder includer;
    if (!shader.preprocess(GetDefaultResources(), 100, ENoProfile, false, false, kMessages, output,
                           includer)) {
        // If the log adds no new line, a generic message is added so the failure still reports
        // something.
        size_t before = errors->size();
        appendLog(shader.getInfoLog(), sourceName, 1, errors);
        if (errors->size() == before) addError(sourceName, 1, "preprocessing failed", errors);
        return false;
    }
    return true;
}

bool compileHlsl(const std::string& hlsl, const std::string& sourceName, ShaderStage stage,
                 const std::string& entry, int line, CompiledShader* shader, std::string* errors) {
    initializeGlslang();
    EShLanguage language = stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;

    // HLSL to SPIR-V
    std::vector<unsigned int> spirv;
    {
        glslang::TShader front(language);
        const char* text = hlsl.c_str();
        const char* name = sourceName.c_str();
        int length = static_cast<int>(hlsl.size());
        front.setStringsWithLengthsAndNames(&text, &length, &name, 1);
        front.setEntryPoint(entry.c_str());
        setEnvironment(front, language);
        front.setEnvTargetHlslFunctionality1();  // keeps the semantics as decorations
        // Automatic locations and bindings let link and mapIO succeed. shapeInterface later
        // replaces these locations with the device's own.
        front.setAutoMapLocations(true);
        front.setAutoMapBindings(true);
        if (!front.parse(GetDefaultResources(), 100, false, kMessages)) {
            appendLog(front.getInfoLog(), sourceName, line, errors);
            return false;
        }
        glslang::TProgram program;
        program.addShader(&front);
        bool linked = program.link(kMessages) && program.mapIO();
        // glslang only warns of a missing entry function, and links an empty one
        if (std::strstr(program.getInfoLog(), "Entry point not found")) {
            addError(sourceName, line, "the entry function " + entry + " is not defined", errors);
            return false;
        }
        if (!linked) {
            size_t before = errors->size();
            appendLog(program.getInfoLog(), sourceName, line, errors);
            if (errors->size() == before)
                addError(sourceName, line, "cannot link " + entry, errors);
            return false;
        }
        // A link that succeeds can still leave no tree to translate, and that case is reported
        // rather than handed to GlslangToSpv.
        glslang::TIntermediate* intermediate = program.getIntermediate(language);
        if (intermediate == nullptr || intermediate->getTreeRoot() == nullptr) {
            addError(sourceName, line, "no code for " + entry, errors);
            return false;
        }
        glslang::SpvOptions options;
        glslang::GlslangToSpv(*intermediate, spirv, &options);
    }

    // SPIR-V to GLSL 3.30
    CompiledShader result;
    result.description.stage = stage;
    // SPIRV-Cross reports failures by throwing, so its exceptions become error messages here.
    try {
        spirv_cross::CompilerGLSL compiler(std::move(spirv));
        if (!shapeInterface(compiler, stage, sourceName, line, &result, errors)) return false;
        spirv_cross::CompilerGLSL::Options options;
        options.version = 330;
        options.es = false;
        // With 420pack turned off, SPIRV-Cross must not rely on that extension's layout(binding)
        // qualifiers, which GLSL 3.30 lacks.
        options.enable_420pack_extension = false;
        compiler.set_common_options(options);
        result.description.glsl = compiler.compile();
    } catch (const std::exception& error) {
        addError(sourceName, line, std::string("cannot translate ") + entry + ": " + error.what(),
                 errors);
        return false;
    }
    // The clip fix-up edits the finished GLSL text, so it can only run after compile() has
    // produced it.
    if (stage == ShaderStage::Vertex && !appendClipFixUp(&result.description.glsl)) {
        addError(sourceName, line, "cannot translate " + entry, errors);
        return false;
    }
    *shader = std::move(result);
    return true;
}

}  // namespace platform
