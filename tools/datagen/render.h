// A small ray-cast renderer for the comparison picture: the viewer's camera and light,
// the full scan against the low-polygon model with and without its normal map.
#pragma once

#include "atlas.h"
#include "image.h"
#include "mesh.h"

namespace datagen {

struct CompareStats {
    double meanErrorMapped = 0;  // degrees between scan and normal-mapped model, per pixel
    double meanErrorSmooth = 0;  // the same for the smooth low-polygon normals alone
    size_t pixels = 0;           // pixels where both show the same place of the surface
};

// Three panels side by side, each `panel` pixels square: scan, low polygon with the normal
// map (trilinear, through a box-filtered mip chain), low polygon with smooth normals; the
// model turned by `turnDegrees` about its vertical axis as the viewer turns it.
Image renderComparison(const Mesh& high, const std::vector<Vec3>& highNormals, const Mesh& low,
                       const std::vector<Vec3>& lowNormals, const Atlas& atlas,
                       const Image& normalMap, int panel, float turnDegrees, CompareStats& stats);

}  // namespace datagen
