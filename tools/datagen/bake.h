// Baking the full-resolution scan's normals into the low-polygon mesh's atlas.
#pragma once

#include "atlas.h"
#include "image.h"
#include "mesh.h"

namespace datagen {

struct BakeStats {
    size_t texels = 0;        // texels that lie on or next to a chart
    size_t samples = 0;       // rays cast (pairs, one each way)
    size_t misses = 0;        // samples that found no facing surface within reach
    double meanDistance = 0;  // mean distance to the surface that was hit
    float maxDistance = 0;
    // per mip level: the fraction of the blocks of 2^level x 2^level texels that cover a
    // chart and hold the bake of more than one chart, which a box-filtered level averages
    static constexpr int kLevels = 6;
    double mixedBlocks[kLevels] = {};
};

struct BakeInput {
    const Mesh* high;
    const std::vector<Vec3>* highNormals;  // smooth normals of `high`, per position
    const Mesh* low;
    const std::vector<Vec3>* lowNormals;  // smooth normals of `low`, per position
    const Atlas* atlas;
    float reach;  // longest ray, either way along the low-polygon normal
};

// Texels on a chart and within the atlas's padding around it get the scan's normal found
// along the low-polygon normal, encoded as normal * 0.5 + 0.5; every other texel takes the
// colour of the nearest such texel, of the chart that holds its block where one does.
Image bakeNormalMap(const BakeInput& input, BakeStats& stats);

}  // namespace datagen
