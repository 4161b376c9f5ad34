// ObjModel: construction, the lookups of groups and materials by name (through the name
// index), and Destroy.
#include "model/obj_model.h"

#include <cstdlib>
#include <cstring>

#include "model/model_internal.h"
#include "model/name_index.h"

ObjModel::ObjModel()
    : path(nullptr),
      materialLibrary(nullptr),
      numPositions(0),
      positions(nullptr),
      numNormals(0),
      normals(nullptr),
      numFrames(0),
      tangents(nullptr),
      binormals(nullptr),
      numTexCoords(0),
      texCoords(nullptr),
      numFaceNormals(0),
      faceNormals(nullptr),
      numTriangles(0),
      triangles(nullptr),
      numMaterials(0),
      materials(nullptr),
      numGroups(0),
      groups(nullptr),
      vertexBuffer(nullptr),
      fvf(0),
      vertexStride(0),
      layoutFlags(0),
      nameIndex(nullptr) {}

ObjGroup* ObjModel::FindGroup(const char* name) {
    return ModelNameIndex::FindGroup(*this, name);
}

ObjGroup* ObjModel::AddGroup(const char* name) {
    ObjGroup* group = FindGroup(name);
    if (group) return group;
    group = static_cast<ObjGroup*>(calloc(1, sizeof(ObjGroup)));
    if (!group) abort();
    group->name = ModelCopyText(name);
    group->numTriangles = 0;
    group->triangleIndices = nullptr;
    group->material = 0;
    group->next = groups;
    groups = group;
    ++numGroups;
    ModelNameIndex::GroupAdded(*this, group);
    return group;
}

uint32_t ObjModel::FindMaterial(const char* name) {
    return ModelNameIndex::FindMaterial(*this, name);
}

void ModelReleaseData(ObjModel& model) {
    // the name index, then texts and arrays
    ModelNameIndex::Release(model);
    free(model.path);
    free(model.materialLibrary);
    free(model.positions);
    free(model.normals);
    free(model.tangents);
    free(model.binormals);
    free(model.texCoords);
    free(model.faceNormals);
    free(model.triangles);
    // material records
    if (model.materials) {
        for (uint32_t i = 0; i < model.numMaterials; ++i) free(model.materials[i].name);
        free(model.materials);
    }
    // group nodes, from the head of the list
    while (model.groups) {
        ObjGroup* group = model.groups;
        model.groups = group->next;
        free(group->name);
        free(group->triangleIndices);
        free(group);
    }
    // empty again, apart from the vertex-buffer fields
    ObjModel empty;
    empty.vertexBuffer = model.vertexBuffer;
    empty.fvf = model.fvf;
    empty.vertexStride = model.vertexStride;
    empty.layoutFlags = model.layoutFlags;
    model = empty;
}

void ObjModel::Destroy() {
    if (vertexBuffer) vertexBuffer->Release();
    vertexBuffer = nullptr;
    ModelReleaseData(*this);
    // nothing is left to point at: a second Destroy, or any later operation, finds the
    // constructed state
    *this = ObjModel();
}

char* DirectoryOfPath(const char* path) {
    char* directory = ModelCopyText(path);
    char* slash = strrchr(directory, '/');
    if (slash) {
        slash[1] = '\0';
    } else {
        directory[0] = '\0';
    }
    return directory;
}
