// Flexible-vertex-format codes as vertex layouts: which elements a vertex holds, at which
// byte offsets, and how GL reads each of them.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>

#include "d3d9.h"

namespace platform {

struct VertexElement {
    uint32_t usage = 0;  // D3DDECLUSAGE_*
    uint32_t usageIndex = 0;
    GLint components = 0;  // GL_BGRA for a packed D3DCOLOR
    GLenum type = GL_FLOAT;
    GLboolean normalized = GL_FALSE;
    uint32_t offset = 0;
};

struct VertexLayout {
    static constexpr uint32_t kMaxElements = 13;  // position, normal, point size, 2 colours, 8 sets
    DWORD fvf = 0;
    uint32_t stride = 0;
    uint32_t count = 0;
    VertexElement elements[kMaxElements];
};

// Decodes a code; false when it is not one the device draws (no position, a position kind
// other than XYZ or XYZRHW, more than eight texture-coordinate sets, unknown bits).
bool decodeFvf(DWORD fvf, VertexLayout* layout);

// The attribute location that an element of this semantic feeds: shader_blob.h's
// attributeLocation, with pre-transformed positions read as the position.
uint32_t elementLocation(uint32_t usage, uint32_t usageIndex);

}  // namespace platform
