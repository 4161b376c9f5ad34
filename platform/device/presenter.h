// Shows the back buffer in the window: one textured quad, drawn with a program of its own.
// A framebuffer blit would do the same, but the software renderer serves a flipping or
// converting blit with shaders it generates and compiles anew in every process, which costs
// the first frame far more than a program of ours, which its shader cache keeps.
#pragma once

#include "device/gl_object.h"
#include "win32.h"

namespace platform {

class Presenter {
public:
    // Draws the rectangle `source` (left, top, right, bottom in texels, rows counted from the
    // top) of the 2D texture `picture` (width x height) into the rectangle `dest` (window pixels
    // from the top-left) of the window's framebuffer, `windowHeight` pixels tall; filtered
    // linearly when the sizes differ. Leaves GL state changed: the caller restores its own.
    // False when the program cannot be made.
    bool present(GLuint picture, UINT width, UINT height, const LONG source[4], const LONG dest[4],
                 int windowHeight);

    // Forgets the GL objects without deleting them, once the context has gone.
    void abandon();

private:
    bool create();

    GlObject program_;
    GlObject vertexArray_;
    GLint sourceRectLocation_ = -1;
    bool failed_ = false;
};

}  // namespace platform
