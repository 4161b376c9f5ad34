// The GL context of one device, shared by the device and every resource made on it, so that
// the resources can free their GL objects whenever they are released, before or after the
// device itself.
#pragma once

#include <SDL.h>

#include <memory>

namespace platform {

class Device;

class GlContext {
public:
    // Creates an OpenGL 3.3 core context on the window; null (and a message in *error) on failure.
    static std::shared_ptr<GlContext> create(SDL_Window* window, const char** error);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes the context current on this thread; false once its window has gone.
    bool makeCurrent();
    SDL_Window* window() const { return window_; }

    // The live device of this context, null after its release.
    Device* device = nullptr;

private:
    GlContext(SDL_Window* window, SDL_GLContext context);

    SDL_Window* window_;
    Uint32 windowId_;
    SDL_GLContext context_;
};

}  // namespace platform
