// Cutting out the knots of turned-over triangles that decimation leaves at small handles.
#pragma once

#include "mesh.h"

namespace datagen {

// Where the scan has a small handle (a tunnel through a crevice), edge collapses that keep
// the topology end in a knot of small triangles turned over against their smooth normals
// (a corner normal whose dot product with the unit face normal is not above
// `minCornerCos`). Each knot, with a few rings of triangles around it, is cut out and every
// hole left is closed again over its border; a cut is kept when it leaves fewer triangles
// turned over. Positions the cut triangles leave unused stay in the mesh. Returns the
// number of cuts.
size_t cutTurnedOverKnots(Mesh& mesh, float minCornerCos);

}  // namespace datagen
