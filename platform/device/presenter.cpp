/*
 * Draws a picture texture onto the window's default framebuffer as one textured quad. The program
 * is built lazily on the first present; a build failure is printed once and remembered, and every
 * later present returns false. The vertex shader makes the four corners from gl_VertexID, so the
 * vertex array holds no buffers. abandon drops the GL objects without deleting them.
 */
#include "device/presenter.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "device/texture.h"

namespace platform {
namespace {

// A strip of four corners from gl_VertexID alone: corner (0, 0) is the viewport's top left.
constexpr const char* kVertexSource = R"(#version 330 core
uniform vec4 sourceRect;  // u, v of the top-left corner, then of the bottom-right one
out vec2 uv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    uv = mix(sourceRect.xy, sourceRect.zw, corner);
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
)";

constexpr const char* kPixelSource = R"(#version 330 core
uniform sampler2D picture;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(picture, uv); }
)";

GlObject compile(GLenum stage, const char* source) {
    GlObject shader = GlObject::create(GlKind::Shader, stage);
    glShaderSource(shader.id(), 1, &source, nullptr);
    glCompileShader(shader.id());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    // A failed compile returns an empty handle, and the local handle deletes the failed shader as
    // it goes out of scope.
    return ok == GL_TRUE ? std::move(shader) : GlObject();
}

}  // namespace

bool Presenter::create() {
    GlObject vertex = compile(GL_VERTEX_SHADER, kVertexSource);
    GlObject pixel = compile(GL_FRAGMENT_SHADER, kPixelSource);
    // The two shader handles are locals and are deleted when create returns; the linked program
    // keeps their code.
    if (!vertex.id() || !pixel.id()) return false;
    program_ = GlObject::create(GlKind::Program);
    glAttachShader(program_.id(), vertex.id());
    glAttachShader(program_.id(), pixel.id());
    glLinkProgram(program_.id());
    GLint ok = GL_FALSE;
    glGetProgramiv(program_.id(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) return false;
    // glUniform1i acts on the current program, so the program is made current before the sampler
    // unit is set.
    glUseProgram(program_.id());
    glUniform1i(glGetUniformLocation(program_.id(), "picture"),
                static_cast<GLint>(kScratchTextureUnit));
    sourceRectLocation_ = glGetUniformLocation(program_.id(), "sourceRect");
    vertexArray_ = GlObject::create(GlKind::VertexArray);
    return true;
}

void Presenter::abandon() {
    program_.abandon();
    vertexArray_.abandon();
}

bool Presenter::present(GLuint picture, UINT width, UINT height, const LONG source[4],
                        const LONG dest[4], int windowHeight) {
    // Building is tried only while there is no program and no earlier failure.
    if (!program_.id() && !failed_ && !create()) {
        std::fprintf(stderr, "Direct3D device: the presenting program does not build\n");
        failed_ = true;
    }
    if (failed_) return false;

    // a mirrored destination rectangle mirrors the picture, as a blit would
    LONG left = dest[0], right = dest[2], top = dest[1], bottom = dest[3];
    // Pixel edges become texture coordinates: source {0, 0, 640, 480} on a 640x480 picture gives u
    // and v from 0 to 1.
    float u0 = float(source[0]) / float(width), u1 = float(source[2]) / float(width);
    float v0 = float(source[1]) / float(height), v1 = float(source[3]) / float(height);
    // Swapping the edges together with the coordinates keeps a positive viewport while the picture
    // is drawn reversed along that axis.
    if (right < left) std::swap(left, right), std::swap(u0, u1);
    if (bottom < top) std::swap(top, bottom), std::swap(v0, v1);
    // A zero-width or zero-height destination draws nothing but still counts as success.
    if (right == left || bottom == top) return true;
    // A 640-wide source drawn into a 1280-wide destination is scaled and gets linear filtering; an
    // equal size keeps nearest for exact texels.
    const bool scaled = std::labs(source[2] - source[0]) != right - left ||
                        std::labs(source[3] - source[1]) != bottom - top;

    // the whole quad, nothing but the picture's texels
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The rectangles count rows from the window's top and GL counts from its bottom: with a window
    // 600 high, top 100 and bottom 300 give viewport y 300 and height 200.
    glViewport(static_cast<GLint>(left), static_cast<GLint>(windowHeight - bottom),
               static_cast<GLsizei>(right - left), static_cast<GLsizei>(bottom - top));
    glUseProgram(program_.id());
    glUniform4f(sourceRectLocation_, u0, v0, u1, v1);
    glBindVertexArray(vertexArray_.id());
    glActiveTexture(GL_TEXTURE0 + kScratchTextureUnit);
    // With no sampler object on the unit, the texture's own filter parameters set below are the
    // ones used.
    glBindSampler(kScratchTextureUnit, 0);
    glBindTexture(GL_TEXTURE_2D, picture);
    const GLint filter = scaled ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The picture is unbound from the scratch unit after the draw.
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

}  // namespace platform
