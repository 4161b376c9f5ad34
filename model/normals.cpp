// Face normals for every triangle and, where the model file gives none, one smooth normal
// per position; and the three-float vector operations they are made of. All arithmetic is
// in 32-bit floats.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/model_internal.h"
#include "model/obj_model.h"

float Dot3(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.z * b.z + a.y * b.y + a.x * b.x;
}

D3DXVECTOR3 Subtract3(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}

D3DXVECTOR3& AddTo3(D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    a.x += b.x;
    a.y += b.y;
    a.z += b.z;
    return a;
}

D3DXVECTOR3 Cross3(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

D3DXVECTOR3& Scale3(D3DXVECTOR3& v, float s) {
    v.x *= s;
    v.y *= s;
    v.z *= s;
    return v;
}

// Scales by 1 / sqrt(v . v); a vector whose squared length is not above 0 becomes zero.
D3DXVECTOR3& Normalize3(D3DXVECTOR3& v) {
    float d = Dot3(v, v);
    if (d > 0.0f) d = 1.0f / std::sqrt(d);
    return Scale3(v, d);
}

namespace {

// True when all three position indices of the triangle name a position.
bool hasPositions(const ObjTriangle& t, uint32_t numPositions) {
    for (int k = 0; k < 3; ++k)
        if (t.positionIndex[k] < 0 || static_cast<uint32_t>(t.positionIndex[k]) >= numPositions)
            return false;
    return true;
}

}  // namespace

void ObjModel::ComputeFaceNormals() {
    free(faceNormals);
    numFaceNormals = 0;
    faceNormals = ModelAllocArray<D3DXVECTOR3>(numTriangles);
    if (!faceNormals) return;
    numFaceNormals = numTriangles;
    if (!triangles) return;

    // (p1 - p0) x (p2 - p0), normalised; a triangle with a corner that names no position
    // keeps the zero vector
    for (uint32_t i = 0; i < numTriangles; ++i) {
        ObjTriangle& t = triangles[i];
        t.faceIndex = i;
        if (!positions || !hasPositions(t, numPositions)) continue;
        const D3DXVECTOR3& p0 = positions[t.positionIndex[0]];
        const D3DXVECTOR3& p1 = positions[t.positionIndex[1]];
        const D3DXVECTOR3& p2 = positions[t.positionIndex[2]];
        faceNormals[i] = Cross3(Subtract3(p1, p0), Subtract3(p2, p0));
        Normalize3(faceNormals[i]);
    }
}

void ObjModel::ComputeVertexNormals() {
    free(normals);
    numNormals = 0;
    // beside tangent frames the one normals array keeps room for every frame
    normals = ModelAllocArray<D3DXVECTOR3>(std::max(numPositions, numFrames));
    if (!normals) return;
    numNormals = numPositions;
    if (!triangles) return;

    // every triangle adds its face normal to its three positions, with equal weight
    for (uint32_t i = 0; i < numTriangles; ++i) {
        const ObjTriangle& t = triangles[i];
        if (!faceNormals || t.faceIndex >= numFaceNormals) continue;
        const D3DXVECTOR3& faceNormal = faceNormals[t.faceIndex];
        for (int k = 0; k < 3; ++k) {
            int32_t p = t.positionIndex[k];
            if (p >= 0 && static_cast<uint32_t>(p) < numPositions) AddTo3(normals[p], faceNormal);
        }
    }
    for (uint32_t p = 0; p < numPositions; ++p) Normalize3(normals[p]);

    // each corner's normal is its position's
    for (uint32_t i = 0; i < numTriangles; ++i)
        for (int k = 0; k < 3; ++k) triangles[i].normalIndex[k] = triangles[i].positionIndex[k];
}
