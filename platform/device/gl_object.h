// Owning handles of GL objects. Each one counts itself in liveGlObjectCount(); the GL context
// that made it must be current when it is destroyed.
#pragma once

#include <epoxy/gl.h>

namespace platform {

enum class GlKind {
    Buffer,
    Texture,
    Sampler,
    VertexArray,
    Framebuffer,
    Renderbuffer,
    Shader,
    Program
};

class GlObject {
public:
    GlObject() = default;
    // A new object of the kind; shaderType is the stage for GlKind::Shader.
    static GlObject create(GlKind kind, GLenum shaderType = 0);

    GlObject(GlObject&& other) noexcept : kind_(other.kind_), id_(other.id_) { other.id_ = 0; }
    GlObject& operator=(GlObject&& other) noexcept;
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    ~GlObject() { reset(); }

    GLuint id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    // Deletes the object.
    void reset();
    // Forgets the object without deleting it: for when its context can no longer be made current.
    void abandon();

private:
    GlObject(GlKind kind, GLuint id) : kind_(kind), id_(id) {}

    GlKind kind_ = GlKind::Buffer;
    GLuint id_ = 0;
};

}  // namespace platform
