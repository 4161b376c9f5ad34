// Texture atlas for a low-polygon mesh: charts of nearly co-planar triangles, each projected
// onto its mean plane and packed into a square texture.
#pragma once

#include "mesh.h"

namespace datagen {

struct Atlas {
    int size = 0;     // texels per side
    int padding = 0;  // texels this close to a chart's triangles belong to that chart alone
    int block = 1;    // charts take whole, aligned blocks of block x block texels
    uint32_t chartCount = 0;
    float texelsPerUnit = 0;          // one density for every chart
    std::vector<uint32_t> faceChart;  // chart of each triangle
    std::vector<Vec2> cornerTexel;    // three per triangle: x right, y down from the top row
    size_t rejectedCharts = 0;        // charts split again because they folded over themselves
    size_t mergedCharts = 0;          // small charts merged into a neighbour
};

// Charts are grown across manifold edges while the triangles stay within `maxAngleDegrees`
// of the chart's mean normal; a chart whose projection overlaps itself is split again.
// Each chart keeps every texel within `padding` of its triangles to itself, and takes the
// aligned blocks of `block` x `block` texels that hold them whole, so that the blocks of
// a box-filtered mip chain, down to that size, never mix two charts.
Atlas buildAtlas(const Mesh& mesh, int size, int padding, int block, float maxAngleDegrees);

// Smallest distance in texels between triangles of two different charts, or `limit` when
// no two charts come closer.
float smallestChartGap(const Atlas& atlas, float limit);

}  // namespace datagen
