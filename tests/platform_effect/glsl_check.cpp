/*
 * Compiles both GLSL stages with glslang, gathering the two stages' parse logs together, and links
 * them only when both parsed; the result is empty on success, otherwise the log of the step that
 * failed.
 */
#include "glsl_check.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <memory>

namespace effect_test {

std::string checkGlslProgram(const std::string& vertex, const std::string& fragment) {
    glslang::InitializeProcess();
    const EShMessages messages = EShMsgDefault;
    auto parse = [&](EShLanguage stage, const std::string& source, std::string* log) {
        auto shader = std::make_unique<glslang::TShader>(stage);
        const char* text = source.c_str();
        shader->setStrings(&text, 1);
        shader->setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientNone, 0);
        // 330 core is used only when the source has no #version line, since the defaults are not
        // forced.
        if (!shader->parse(GetDefaultResources(), 330, ECoreProfile, false, false, messages))
            *log += shader->getInfoLog();
        return shader;
    };
    std::string log;
    auto vs = parse(EShLangVertex, vertex, &log);
    auto fs = parse(EShLangFragment, fragment, &log);
    if (!log.empty()) return log;
    // Declared after the shaders, the program is destroyed before the shaders it refers to.
    glslang::TProgram program;
    program.addShader(vs.get());
    program.addShader(fs.get());
    if (!program.link(messages)) return program.getInfoLog();
    return "";
}

}  // namespace effect_test
