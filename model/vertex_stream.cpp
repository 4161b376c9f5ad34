// ObjModel::BuildVertexBuffer and ObjModel::Draw: the model as an unindexed triangle list
// in one Direct3D vertex buffer, in the layout the flags choose, drawn whole or by groups.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/obj_model.h"

namespace {

const uint32_t TANGENT_FRAME_FVF =
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE3(1);
const uint32_t TANGENT_FRAME_STRIDE = 56;
const float ZERO[3] = {0.0f, 0.0f, 0.0f};

// The element at `index` of an array of `count` vectors, or zeros when the index names none.
const float* vectorAt(const D3DXVECTOR3* array, uint32_t count, int64_t index) {
    if (!array || index < 0 || index >= count) return ZERO;
    return &array[index].x;
}

const float* texCoordAt(const float (*array)[2], uint32_t count, int64_t index) {
    if (!array || index < 0 || index >= count) return ZERO;
    return array[index];
}

// One channel: times 255, truncated toward zero, the low 8 bits (no clamping).
uint32_t channelByte(float c) {
    double scaled = std::trunc(static_cast<double>(c) * 255.0);
    if (!std::isfinite(scaled)) return 0;
    double low = std::fmod(scaled, 256.0);
    if (low < 0) low += 256.0;
    return static_cast<uint32_t>(low);
}

// The built-in values of a material, for groups whose material index names no record.
D3DMATERIAL9 defaultMaterial() {
    D3DMATERIAL9 m;
    m.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    m.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    m.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    m.Power = 65.0f;
    return m;
}

D3DMATERIAL9 groupMaterial(const ObjModel& model, const ObjGroup& group) {
    if (model.materials && group.material < model.numMaterials)
        return model.materials[group.material].material;
    return defaultMaterial();
}

uint8_t* put(uint8_t* out, const float* values, size_t count) {
    memcpy(out, values, count * sizeof(float));
    return out + count * sizeof(float);
}

}  // namespace

void ObjModel::BuildVertexBuffer(IDirect3DDevice9* device, uint32_t flags) {
    // the previous buffer goes
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    layoutFlags = flags;

    // choose the layout on a working copy of the flags
    uint32_t work = flags;
    uint32_t code = D3DFVF_XYZ;
    uint32_t stride = 12;
    if (work & LAYOUT_DIFFUSE) {
        code = D3DFVF_XYZ | D3DFVF_DIFFUSE;
        stride = 16;
    }
    if (work & (LAYOUT_FACE_NORMAL | LAYOUT_VERTEX_NORMAL)) {
        code |= D3DFVF_NORMAL;
        stride += 12;
    }
    if (work & LAYOUT_TEXCOORD) {
        if (texCoords) {
            code |= D3DFVF_TEX1;
            stride += 8;
        } else {
            work &= ~static_cast<uint32_t>(LAYOUT_TEXCOORD);
        }
    }
    const bool tangentFrame = work == LAYOUT_TANGENT_FRAME;
    if (tangentFrame) {
        code = TANGENT_FRAME_FVF;
        stride = TANGENT_FRAME_STRIDE;
    }
    fvf = code;
    vertexStride = stride;

    // create and lock the buffer; a length beyond 32 bits gets none
    uint64_t length = static_cast<uint64_t>(numTriangles) * stride * 3;
    if (length > UINT32_MAX) return;
    IDirect3DVertexBuffer9* buffer = nullptr;
    HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(length),
                                            D3DUSAGE_WRITEONLY | D3DUSAGE_DONOTCLIP, code,
                                            D3DPOOL_MANAGED, &buffer, nullptr);
    if (hr < 0 || !buffer) return;
    vertexBuffer = buffer;
    void* data = nullptr;
    if (vertexBuffer->Lock(0, 0, &data, 0) < 0 || !data) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
        return;
    }

    // the vertices: groups in list order, their triangles in list order, corners 0, 1, 2
    uint8_t* out = static_cast<uint8_t*>(data);
    uint8_t* const limit = out + length;
    const uint32_t normalCount = std::max(numNormals, numFrames);
    uint32_t written = 0;
    ObjGroup* group = groups;
    for (uint32_t g = 0; g < numGroups && group && written < numTriangles; ++g) {
        D3DMATERIAL9 material = groupMaterial(*this, *group);
        uint32_t colour = channelByte(material.Diffuse.a) << 24 |
                          channelByte(material.Diffuse.r) << 16 |
                          channelByte(material.Diffuse.g) << 8 | channelByte(material.Diffuse.b);
        for (uint32_t j = 0; j < group->numTriangles && written < numTriangles; ++j, ++written) {
            uint32_t index = group->triangleIndices ? group->triangleIndices[j] : numTriangles;
            const ObjTriangle* t =
                (triangles && index < numTriangles) ? &triangles[index] : nullptr;
            for (int k = 0; k < 3; ++k) {
                int64_t p = t ? t->positionIndex[k] : -1;
                int64_t n = t ? t->normalIndex[k] : -1;
                int64_t uv = t ? t->texCoordIndex[k] : -1;
                out = put(out, vectorAt(positions, numPositions, p), 3);
                if (tangentFrame) {
                    out = put(out, vectorAt(normals, normalCount, n), 3);
                    out = put(out, vectorAt(tangents, numFrames, n), 3);
                    out = put(out, vectorAt(binormals, numFrames, n), 3);
                    out = put(out, texCoordAt(texCoords, numTexCoords, uv), 2);
                    continue;
                }
                if (work & LAYOUT_FACE_NORMAL) {
                    int64_t f = t ? static_cast<int64_t>(t->faceIndex) : -1;
                    out = put(out, vectorAt(faceNormals, numFaceNormals, f), 3);
                } else if (work & LAYOUT_VERTEX_NORMAL) {
                    out = put(out, vectorAt(normals, normalCount, n), 3);
                }
                if (work & LAYOUT_DIFFUSE) {
                    memcpy(out, &colour, 4);
                    out += 4;
                }
                if (work & LAYOUT_TEXCOORD)
                    out = put(out, texCoordAt(texCoords, numTexCoords, uv), 2);
            }
        }
        group = group->next;
    }
    // groups that list fewer triangles than the model leave the rest of the buffer zero
    memset(out, 0, static_cast<size_t>(limit - out));
    vertexBuffer->Unlock();
}

void ObjModel::Draw(IDirect3DDevice9* device) {
    if (!vertexBuffer) return;  // a build that got no buffer draws nothing
    device->SetStreamSource(0, vertexBuffer, 0, vertexStride);
    device->SetFVF(fvf);
    if (!(layoutFlags & LAYOUT_GROUPS)) {
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, numTriangles);
        return;
    }
    // group by group, each with its material, from the group's first vertex in the stream
    uint32_t start = 0;
    ObjGroup* group = groups;
    for (uint32_t g = 0; g < numGroups && group; ++g, group = group->next) {
        D3DMATERIAL9 material = groupMaterial(*this, *group);
        device->SetMaterial(&material);
        uint32_t count = std::min(group->numTriangles, numTriangles - start);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 3 * start, count);
        start += count;
    }
}
