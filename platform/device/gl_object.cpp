/*
 * Creates and deletes GL objects of each kind while keeping a process-wide count of the ones that
 * are live. create counts only a nonzero ID; reset deletes the object and then calls abandon,
 * which zeroes the ID and decrements the count. Moves leave the source with ID 0, so each object
 * is deleted and uncounted only once. A static object's destructor prints the remaining count at
 * process exit when the environment variable is set.
 */
#include "device/gl_object.h"

#include <cstdio>
#include <cstdlib>

#include "device/gl_debug.h"

namespace platform {
namespace {

// Raised by create and lowered by abandon, both on one thread; liveGlObjectCount reports it.
int g_liveObjects = 0;

// With VIEWER_REPORT_GL_OBJECTS set, the count left at process exit goes to stderr, for the
// checks that run the whole program.
struct ExitReport {
    ~ExitReport() {
        // Only the variable's presence is tested; its value is ignored.
        if (std::getenv("VIEWER_REPORT_GL_OBJECTS"))
            std::fprintf(stderr, "live GL objects at exit: %d\n", g_liveObjects);
    }
} g_exitReport;

}  // namespace

int liveGlObjectCount() {
    return g_liveObjects;
}

GlObject GlObject::create(GlKind kind, GLenum shaderType) {
    GLuint id = 0;
    switch (kind) {
        case GlKind::Buffer:
            glGenBuffers(1, &id);
            break;
        case GlKind::Texture:
            glGenTextures(1, &id);
            break;
        case GlKind::Sampler:
            glGenSamplers(1, &id);
            break;
        case GlKind::VertexArray:
            glGenVertexArrays(1, &id);
            break;
        case GlKind::Framebuffer:
            glGenFramebuffers(1, &id);
            break;
        case GlKind::Renderbuffer:
            glGenRenderbuffers(1, &id);
            break;
        case GlKind::Shader:
            id = glCreateShader(shaderType);
            break;
        case GlKind::Program:
            id = glCreateProgram();
            break;
    }
    // An ID of 0 means creation failed, for example glCreateShader returning 0, and it is neither
    // counted nor deleted later.
    if (id != 0) ++g_liveObjects;
    return GlObject(kind, id);
}

GlObject& GlObject::operator=(GlObject&& other) noexcept {
    // Without the self-check, reset would delete the very object being assigned.
    if (this != &other) {
        reset();
        kind_ = other.kind_;
        id_ = other.id_;
        // The source gives up its ID, so its destructor neither deletes the object nor lowers the
        // count.
        other.id_ = 0;
    }
    return *this;
}

void GlObject::reset() {
    if (id_ == 0) return;
    switch (kind_) {
        case GlKind::Buffer:
            glDeleteBuffers(1, &id_);
            break;
        case GlKind::Texture:
            glDeleteTextures(1, &id_);
            break;
        case GlKind::Sampler:
            glDeleteSamplers(1, &id_);
            break;
        case GlKind::VertexArray:
            glDeleteVertexArrays(1, &id_);
            break;
        case GlKind::Framebuffer:
            glDeleteFramebuffers(1, &id_);
            break;
        case GlKind::Renderbuffer:
            glDeleteRenderbuffers(1, &id_);
            break;
        case GlKind::Shader:
            glDeleteShader(id_);
            break;
        case GlKind::Program:
            glDeleteProgram(id_);
            break;
    }
    // After deletion, abandon clears the ID and lowers the count, the same step used when no
    // deletion is possible.
    abandon();
}

void GlObject::abandon() {
    if (id_ == 0) return;
    id_ = 0;
    // Reached only for a nonzero ID, so each counted object lowers the count exactly once.
    --g_liveObjects;
}

}  // namespace platform
