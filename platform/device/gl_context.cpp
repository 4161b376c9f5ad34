/*
 * Wraps an SDL OpenGL context that the device and its resources share through shared_ptr. create
 * asks SDL for a 3.3 core context and refuses one whose reported version is lower. The context
 * stores the ID of its window, so makeCurrent and the destructor can find out whether the window
 * still exists before using the pointer.
 */
#include "device/gl_context.h"

#include <epoxy/gl.h>

namespace platform {

std::shared_ptr<GlContext> GlContext::create(SDL_Window* window, const char** error) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        *error = SDL_GetError();
        return nullptr;
    }
    // epoxy_gl_version gives major * 10 + minor, so 33 means 3.3; a context that is too old is
    // deleted before returning.
    if (SDL_GL_MakeCurrent(window, context) != 0 || epoxy_gl_version() < 33) {
        *error = "OpenGL 3.3 is not available";
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    return std::shared_ptr<GlContext>(new GlContext(window, context));
}

GlContext::GlContext(SDL_Window* window, SDL_GLContext context)
    : window_(window), windowId_(SDL_GetWindowID(window)), context_(context) {}

GlContext::~GlContext() {
    // The context is released before deletion if it is current, and the window is passed only
    // while an SDL window with the stored ID still matches it.
    if (SDL_GL_GetCurrentContext() == context_)
        SDL_GL_MakeCurrent(SDL_GetWindowFromID(windowId_) == window_ ? window_ : nullptr, nullptr);
    SDL_GL_DeleteContext(context_);
}

bool GlContext::makeCurrent() {
    if (SDL_GL_GetCurrentContext() == context_) return true;
    // A destroyed window no longer resolves from its ID, so the stale pointer is never passed to
    // SDL.
    if (SDL_GetWindowFromID(windowId_) != window_) return false;
    return SDL_GL_MakeCurrent(window_, context_) == 0;
}

}  // namespace platform
