// Writing the low-polygon model: OBJ with tangent frames (vx lines) and its MTL.
#pragma once

#include <string>

#include "atlas.h"
#include "mesh.h"

namespace datagen {

struct FrameStats {
    size_t corners = 0;            // distinct (position, chart) corners: vt and vx lines
    float worstOrthogonality = 0;  // largest |dot| or |length - 1| among the written frames
};

// Writes `<dir>/<name>.obj` and `<dir>/<name>.mtl`. Texture coordinates and tangent frames
// are split at chart borders; the normal of a frame is the position's smooth normal, its
// tangent and binormal follow the texture-coordinate gradients, made orthonormal to it.
bool writeModel(const std::string& dir, const std::string& name, const Mesh& mesh,
                const std::vector<Vec3>& normals, const Atlas& atlas, FrameStats& stats);

}  // namespace datagen
