// Vertex and pixel shaders: a decoded shader blob and its compiled GL shader. The device links
// a vertex and a pixel shader into a program when it first draws with the pair.
#pragma once

#include <cstdint>
#include <memory>

#include "device/com_object.h"
#include "device/gl_context.h"
#include "device/gl_object.h"
#include "device/shader_blob.h"

namespace platform {

class ShaderCode {
public:
    const ShaderDescription& description() const { return description_; }
    GLuint glShader() const { return shader_.id(); }
    // Never reused, so that a program cache keyed by it cannot mistake a new shader for an old one.
    uint64_t serial() const { return serial_; }

protected:
    ShaderCode(std::shared_ptr<GlContext> context, ShaderDescription description, GlObject shader);
    ~ShaderCode();

private:
    std::shared_ptr<GlContext> context_;
    ShaderDescription description_;
    GlObject shader_;
    uint64_t serial_;
};

template <class Interface>
class Shader final : public ComObject<Interface>, public ShaderCode {
public:
    Shader(std::shared_ptr<GlContext> context, ShaderDescription description, GlObject shader)
        : ShaderCode(std::move(context), std::move(description), std::move(shader)) {}

private:
    ~Shader() override = default;
};

using VertexShader = Shader<IDirect3DVertexShader9>;
using PixelShader = Shader<IDirect3DPixelShader9>;

// Decodes the blob and compiles its GLSL for the stage; on a compile failure the GL log goes to
// stderr. D3DERR_INVALIDCALL for a blob that is not one, of the other stage, or that fails.
HRESULT compileShader(const std::shared_ptr<GlContext>& context, const DWORD* function,
                      ShaderStage stage, ShaderDescription* description, GlObject* shader);

}  // namespace platform
