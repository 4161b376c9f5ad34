// ObjModel::Load: opens the model file, counts it, allocates every array once at its
// counted size, reads the values and completes the normals.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/model_internal.h"
#include "model/obj_model.h"

namespace {

// Frees the value arrays and the groups' triangle lists and sets their counts to 0: the
// model keeps its path, library, materials and groups, and has nothing to draw.
void dropValueArrays(ObjModel& model) {
    free(model.positions);
    free(model.normals);
    free(model.tangents);
    free(model.binormals);
    free(model.texCoords);
    free(model.triangles);
    model.positions = model.normals = model.tangents = model.binormals = nullptr;
    model.texCoords = nullptr;
    model.triangles = nullptr;
    model.numPositions = model.numNormals = model.numFrames = model.numTexCoords = 0;
    model.numTriangles = 0;
    for (ObjGroup* group = model.groups; group; group = group->next) {
        free(group->triangleIndices);
        group->triangleIndices = nullptr;
        group->numTriangles = 0;
    }
}

// Allocates the value arrays at the counted sizes. False when a count reached the 32-bit
// limit or the heap refused an array (a group's triangle list included).
bool allocateValueArrays(ObjModel& model) {
    if (model.numPositions == MODEL_COUNT_OVERFLOW || model.numNormals == MODEL_COUNT_OVERFLOW ||
        model.numFrames == MODEL_COUNT_OVERFLOW || model.numTexCoords == MODEL_COUNT_OVERFLOW ||
        model.numTriangles == MODEL_COUNT_OVERFLOW)
        return false;
    for (ObjGroup* group = model.groups; group; group = group->next)
        if (!group->triangleIndices) return false;

    model.positions = ModelAllocArray<D3DXVECTOR3>(model.numPositions);
    model.triangles = ModelAllocArray<ObjTriangle>(model.numTriangles);
    if (!model.positions || !model.triangles) return false;
    if (model.numFrames > 0) {
        model.normals = ModelAllocArray<D3DXVECTOR3>(model.numFrames);
        model.tangents = ModelAllocArray<D3DXVECTOR3>(model.numFrames);
        model.binormals = ModelAllocArray<D3DXVECTOR3>(model.numFrames);
        if (!model.normals || !model.tangents || !model.binormals) return false;
    } else if (model.numNormals > 0) {
        model.normals = ModelAllocArray<D3DXVECTOR3>(model.numNormals);
        if (!model.normals) return false;
    }
    if (model.numTexCoords > 0) {
        model.texCoords = ModelAllocArray<float[2]>(model.numTexCoords);
        if (!model.texCoords) return false;
    }
    return true;
}

}  // namespace

int32_t ObjModel::Load(const char* filePath) {
    // open the file, a regular file only (the scanner reads it as text: CR LF is one line
    // end)
    FILE* file = ModelOpenRegularFile(filePath);
    if (!file) return -1;

    // start from an empty model that knows its path
    ModelReleaseData(*this);
    path = ModelCopyText(filePath);

    // counting pass, then every array once at its counted size
    std::vector<uint32_t> capacities;
    ModelFirstPass(*this, file, &capacities);
    if (!allocateValueArrays(*this)) {
        dropValueArrays(*this);
        fclose(file);
        return -1;
    }

    // value pass over the same text
    rewind(file);
    ModelSecondPass(*this, file, &capacities);

    // the normals the file does not give
    if (!faceNormals) ComputeFaceNormals();
    if (!normals) ComputeVertexNormals();

    fclose(file);
    return 0;
}
