/*
 * Turns a flexible vertex format code into a VertexLayout. Elements come in Direct3D's fixed
 * order: position, normal, point size, diffuse, specular, then the texture sets, each placed at
 * the running stride. elementLocation gives an element's attribute location.
 */
#include "device/vertex_layout.h"

#include "device/shader_blob.h"

namespace platform {
namespace {

constexpr DWORD kPositionMask = 0x400E;
// Any bit outside these makes decodeFvf refuse the code; the top 16 bits hold two size bits for
// each texture set.
constexpr DWORD kKnownBits = kPositionMask | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                             D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u;
constexpr uint32_t kMaxTextureSets = 8;

void add(VertexLayout* layout, uint32_t usage, uint32_t index, GLint components, GLenum type,
         GLboolean normalized, uint32_t bytes) {
    // Each element starts where the last ended: XYZ, DIFFUSE and one two-float set give offsets 0,
    // 12 and 16 and a stride of 24.
    VertexElement& element = layout->elements[layout->count++];
    element.usage = usage;
    element.usageIndex = index;
    element.components = components;
    element.type = type;
    element.normalized = normalized;
    element.offset = layout->stride;
    layout->stride += bytes;
}

// Floats in texture-coordinate set i, from its two size bits.
GLint textureSetSize(DWORD fvf, uint32_t set) {
    // Set i uses bits 16 + 2i and the bit above it, so set 1 reads bits 18 and 19; the one value
    // not listed gives two floats.
    switch ((fvf >> (16 + 2 * set)) & 3u) {
        case D3DFVF_TEXTUREFORMAT1:
            return 1;
        case D3DFVF_TEXTUREFORMAT3:
            return 3;
        case D3DFVF_TEXTUREFORMAT4:
            return 4;
        default:
            return 2;
    }
}

}  // namespace

uint32_t elementLocation(uint32_t usage, uint32_t usageIndex) {
    // POSITIONT shares POSITION0's location 0, since attributeLocation has no case for it.
    if (usage == D3DDECLUSAGE_POSITIONT) usage = D3DDECLUSAGE_POSITION;
    return attributeLocation(usage, usageIndex);
}

bool decodeFvf(DWORD fvf, VertexLayout* layout) {
    // The layout is built in a local copy, so *layout changes only on success.
    VertexLayout result;
    result.fvf = fvf;
    if ((fvf & ~kKnownBits) != 0) return false;
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // At most 8 sets, so a layout holds at most 13 elements.
    if (sets > kMaxTextureSets) return false;

    // position: three floats, or four for a pre-transformed one
    switch (fvf & kPositionMask) {
        case D3DFVF_XYZ:
            add(&result, D3DDECLUSAGE_POSITION, 0, 3, GL_FLOAT, GL_FALSE, 12);
            break;
        case D3DFVF_XYZRHW:
            add(&result, D3DDECLUSAGE_POSITIONT, 0, 4, GL_FLOAT, GL_FALSE, 16);
            break;
        // A code with no position, or any other value under the mask, is refused.
        default:
            return false;
    }
    if (fvf & D3DFVF_NORMAL) add(&result, D3DDECLUSAGE_NORMAL, 0, 3, GL_FLOAT, GL_FALSE, 12);
    if (fvf & D3DFVF_PSIZE) add(&result, D3DDECLUSAGE_PSIZE, 0, 1, GL_FLOAT, GL_FALSE, 4);
    // colours are D3DCOLOR words, bytes B, G, R, A in memory: GL's BGRA order gives r, g, b, a
    if (fvf & D3DFVF_DIFFUSE)
        add(&result, D3DDECLUSAGE_COLOR, 0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    if (fvf & D3DFVF_SPECULAR)
        add(&result, D3DDECLUSAGE_COLOR, 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    for (uint32_t set = 0; set < sets; ++set) {
        GLint size = textureSetSize(fvf, set);
        add(&result, D3DDECLUSAGE_TEXCOORD, set, size, GL_FLOAT, GL_FALSE,
            static_cast<uint32_t>(size) * 4);
    }
    *layout = result;
    return true;
}

}  // namespace platform
