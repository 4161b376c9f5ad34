// ObjModel: one triangle model read from a Wavefront OBJ subset (with the "vx" tangent-frame
// line) and its MTL material library, fitted into a box and turned into a Direct3D vertex
// stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "d3d9.h"
#include "d3dx9_math.h"

// Vertex-layout flags of ObjModel::BuildVertexBuffer.
enum : uint32_t {
    LAYOUT_GROUPS = 0x01,         // draw group by group, each with its material
    LAYOUT_DIFFUSE = 0x02,        // packed diffuse colour of the group's material
    LAYOUT_FACE_NORMAL = 0x04,    // the triangle's face normal
    LAYOUT_VERTEX_NORMAL = 0x08,  // the corner's normal
    LAYOUT_TEXCOORD = 0x10,       // the corner's texture coordinates
    LAYOUT_TANGENT_FRAME = 0x20,  // the 56-byte tangent-frame layout
};

struct ObjTriangle {
    int32_t positionIndex[3];
    int32_t normalIndex[3];
    int32_t texCoordIndex[3];
    uint32_t faceIndex;
};

struct ObjGroup {
    char* name;
    uint32_t numTriangles;
    uint32_t* triangleIndices;
    uint32_t material;
    ObjGroup* next;
};

struct ObjMaterial {
    char* name;
    D3DMATERIAL9 material;
};

struct ModelNameTables;
struct ModelNameIndex;

class ObjModel {
public:
    ObjModel();

    // Lifecycle and lookups
    int32_t Load(const char* path);
    void Destroy();
    ObjGroup* FindGroup(const char* name);
    ObjGroup* AddGroup(const char* name);
    uint32_t FindMaterial(const char* name);

    // Reading
    void FirstPass(FILE* file);
    void SecondPass(FILE* file);
    void ReadMaterialLibrary(const char* name);

    // Shading data and placement
    void ComputeFaceNormals();
    void ComputeVertexNormals();
    void FitToBox();

    // Vertex stream
    void BuildVertexBuffer(IDirect3DDevice9* device, uint32_t flags);
    void Draw(IDirect3DDevice9* device);

    char* path;
    char* materialLibrary;
    uint32_t numPositions;
    D3DXVECTOR3* positions;
    uint32_t numNormals;
    D3DXVECTOR3* normals;
    uint32_t numFrames;
    D3DXVECTOR3* tangents;
    D3DXVECTOR3* binormals;
    uint32_t numTexCoords;
    float (*texCoords)[2];
    uint32_t numFaceNormals;
    D3DXVECTOR3* faceNormals;
    uint32_t numTriangles;
    ObjTriangle* triangles;
    uint32_t numMaterials;
    ObjMaterial* materials;
    uint32_t numGroups;
    ObjGroup* groups;
    IDirect3DVertexBuffer9* vertexBuffer;
    uint32_t fvf;
    uint32_t vertexStride;
    uint32_t layoutFlags;

private:
    friend struct ModelNameIndex;
    // The hash index of the group and material names (model/name_index.h); none until a
    // lookup builds it. Freed with the groups and the materials.
    ModelNameTables* nameIndex;
};

// A newly allocated copy of `path` cut right after its last '/', or "" without one.
char* DirectoryOfPath(const char* path);

// Three-float vector operations of the normal computation.
float Dot3(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
D3DXVECTOR3 Subtract3(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
D3DXVECTOR3& AddTo3(D3DXVECTOR3& a, const D3DXVECTOR3& b);
D3DXVECTOR3 Cross3(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
D3DXVECTOR3& Scale3(D3DXVECTOR3& v, float s);
D3DXVECTOR3& Normalize3(D3DXVECTOR3& v);

// Ends the process with exit code 1 and no message (an unsupported statement in a model
// file, a material library that cannot be opened).
[[noreturn]] void ModelFatalExit();
