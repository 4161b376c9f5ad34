// Decimation of a triangle mesh by edge collapse.
#pragma once

#include "mesh.h"

namespace datagen {

struct SimplifyStats {
    float relativeError = 0;  // largest collapse error (a distance) over the largest extent
    size_t refusedTurns = 0;  // collapses refused because they would turn a triangle over
    size_t cutKnots = 0;      // knots of turned-over triangles cut out (knots.h)
};

// Decimates to about `targetTriangles` by collapsing edges onto one of their ends, so every
// position stays a scan position, cheapest first by the quadric error. A collapse is
// refused when it would change the topology, flip a triangle, or leave more triangles
// turned over against their smooth normals (a corner normal whose dot product with the
// unit face normal is not above `minCornerCos`); the knots of turned-over triangles that
// the scan's small handles leave are cut out, on the way at four times the target and at
// the end. Drops positions no triangle uses.
SimplifyStats simplifyMesh(const Mesh& high, size_t targetTriangles, float minCornerCos, Mesh& low);

}  // namespace datagen
