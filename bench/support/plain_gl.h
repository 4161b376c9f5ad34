// What the drawing benchmarks' plain OpenGL references share: a shader compiled, and the
// sphere's stream in a vertex array and buffer of its own. The caller's context is current.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "sphere_scene.h"

namespace bench {

inline GLuint compileShader(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// A new vertex array, left bound, and a static buffer of `vertices`, left bound as the array
// buffer.
inline void uploadStream(const std::vector<Vertex>& vertices, GLuint* vao, GLuint* vbo) {
    glGenVertexArrays(1, vao);
    glBindVertexArray(*vao);
    glGenBuffers(1, vbo);
    glBindBuffer(GL_ARRAY_BUFFER, *vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STATIC_DRAW);
}

}  // namespace bench
