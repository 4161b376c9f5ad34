// Debugging aids of the GL backend.
#pragma once

namespace platform {

// Number of GL objects (buffers, textures, samplers, shaders, programs, vertex arrays,
// framebuffers, renderbuffers) that the device layer holds now; 0 once everything made
// through it has been released.
int liveGlObjectCount();

}  // namespace platform
