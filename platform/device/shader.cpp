/*
 * Compiles a decoded shader blob's GLSL into a GL shader for one stage, and gives each ShaderCode
 * a serial from a file-wide counter. The destructor passes that serial to the device's
 * forgetShader while the context is current.
 */
#include "device/shader.h"

#include <cstdio>
#include <vector>

#include "device/device.h"

namespace platform {
namespace {

// Starts at 1 and only grows, so 0 never names a shader.
uint64_t g_nextSerial = 1;

}  // namespace

ShaderCode::ShaderCode(std::shared_ptr<GlContext> context, ShaderDescription description,
                       GlObject shader)
    : context_(std::move(context)),
      description_(std::move(description)),
      shader_(std::move(shader)),
      serial_(g_nextSerial++) {}

ShaderCode::~ShaderCode() {
    // Without a current context the GL shader cannot be deleted, so it is only abandoned and the
    // device is not told.
    if (!context_->makeCurrent()) {
        shader_.abandon();
        return;
    }
    if (context_->device != nullptr) context_->device->forgetShader(serial_);
}

HRESULT compileShader(const std::shared_ptr<GlContext>& context, const DWORD* function,
                      ShaderStage stage, ShaderDescription* description, GlObject* shader) {
    if (!decodeShaderBlob(function, description) || description->stage != stage)
        return D3DERR_INVALIDCALL;
    // The context is needed only after the blob checks pass; *description has been filled by then
    // even if compiling later fails.
    if (!context->makeCurrent()) return D3DERR_DEVICELOST;
    GlObject compiled = GlObject::create(
        GlKind::Shader, stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const GLchar* source = description->glsl.c_str();
    glShaderSource(compiled.id(), 1, &source, nullptr);
    glCompileShader(compiled.id());
    GLint status = GL_FALSE;
    glGetShaderiv(compiled.id(), GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(compiled.id(), GL_INFO_LOG_LENGTH, &length);
        // The log length can be 0, so at least one zeroed byte is kept and log.data() is at worst
        // an empty string.
        std::vector<GLchar> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(compiled.id(), static_cast<GLsizei>(log.size()), nullptr, log.data());
        std::fprintf(stderr, "%s shader does not compile:\n%s\n",
                     stage == ShaderStage::Vertex ? "vertex" : "pixel", log.data());
        return D3DERR_INVALIDCALL;
    }
    *shader = std::move(compiled);
    return D3D_OK;
}

}  // namespace platform
