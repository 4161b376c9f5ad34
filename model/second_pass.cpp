// ObjModel::SecondPass, the value pass: reads the same text as the counting pass and
// stores the values, the fan-triangulated faces with block-relative indices, each group's
// triangle list and each group's material.
//
// The two passes consume the text identically: a value statement's numbers are read ahead
// of the statement and the pass then returns and skips the line as the counting pass did.
// So the value pass meets exactly the statements the counting pass counted, and a second
// statement on a value line (which the counting pass skipped) is skipped here too.
//
// Should the file change between the passes, no array is written past its counted size:
// values and triangles beyond an array's room, and triangles beyond their group list's
// room, are dropped.
#include <malloc.h>

#include <unordered_map>
#include <vector>

#include "model/model_internal.h"
#include "model/obj_model.h"
#include "model/obj_statements.h"
#include "model/text_scanner.h"

namespace {

// The index rule, number + base - 1, in 64 bits; a result outside the 32-bit range is
// stored as -1, which names no element of any array.
int32_t toIndex(int32_t number, int64_t base) {
    int64_t index = static_cast<int64_t>(number) + base - 1;
    return (index < INT32_MIN || index > INT32_MAX) ? -1 : static_cast<int32_t>(index);
}

// Writes the indices of the kinds the form carries into corner k.
void setCorner(ObjTriangle& t, int k, FaceForm form, const int32_t numbers[3], int64_t base) {
    t.positionIndex[k] = toIndex(numbers[VERTEX_POSITION], base);
    if (FormHasTexCoord(form)) t.texCoordIndex[k] = toIndex(numbers[VERTEX_TEXCOORD], base);
    if (FormHasNormal(form)) t.normalIndex[k] = toIndex(numbers[VERTEX_NORMAL], base);
}

// Copies corner `from` of `source` into corner `to` of `t`, for the kinds the form carries.
void copyCorner(ObjTriangle& t, int to, const ObjTriangle& source, int from, FaceForm form) {
    t.positionIndex[to] = source.positionIndex[from];
    if (FormHasTexCoord(form)) t.texCoordIndex[to] = source.texCoordIndex[from];
    if (FormHasNormal(form)) t.normalIndex[to] = source.normalIndex[from];
}

// A new triangle record: index kinds that no face form writes stay -1, "no index".
void clearTriangle(ObjTriangle& t) {
    for (int k = 0; k < 3; ++k) t.positionIndex[k] = t.normalIndex[k] = t.texCoordIndex[k] = -1;
    t.faceIndex = 0;
}

void storeVector(D3DXVECTOR3* array, uint32_t index, const float values[3]) {
    array[index] = D3DXVECTOR3(values[0], values[1], values[2]);
}

// The groups' capacities from the counting pass (in list order) by group node.
typedef std::unordered_map<const ObjGroup*, uint32_t> GroupRooms;

GroupRooms roomsByGroup(const ObjModel& model, const std::vector<uint32_t>* capacities) {
    GroupRooms rooms;
    if (!capacities) return rooms;
    rooms.reserve(model.numGroups);
    size_t index = 0;
    for (const ObjGroup* g = model.groups; g; g = g->next, ++index)
        rooms[g] = index < capacities->size() ? (*capacities)[index] : 0;
    return rooms;
}

// How many indices a group's list has room for: its capacity from the counting pass, or
// without one what the list's heap block holds.
uint32_t listRoom(const ObjGroup* group, const std::vector<uint32_t>* capacities,
                  const GroupRooms& rooms) {
    if (!group->triangleIndices) return 0;
    if (!capacities) {
#if defined(__GLIBC__)
        size_t room = malloc_usable_size(group->triangleIndices) / sizeof(uint32_t);
        return room > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(room);
#else
        return 0;
#endif
    }
    GroupRooms::const_iterator found = rooms.find(group);
    return found != rooms.end() ? found->second : 0;
}

}  // namespace

void ObjModel::SecondPass(FILE* file) {
    ModelSecondPass(*this, file, nullptr);
}

void ModelSecondPass(ObjModel& model, FILE* file, const std::vector<uint32_t>* capacities) {
    TextScanner in(file);
    char buffer[TEXT_BUFFER_SIZE];

    // the sizes the arrays were allocated at; the counts start again from 0
    const uint32_t positionRoom = model.positions ? model.numPositions : 0;
    const uint32_t normalRoom =
        model.normals ? (model.numFrames > 0 ? model.numFrames : model.numNormals) : 0;
    const uint32_t frameRoom =
        (model.normals && model.tangents && model.binormals) ? model.numFrames : 0;
    const uint32_t texCoordRoom = model.texCoords ? model.numTexCoords : 0;
    const uint32_t triangleRoom = model.triangles ? model.numTriangles : 0;
    model.numPositions = model.numNormals = model.numFrames = model.numTexCoords =
        model.numTriangles = 0;

    const GroupRooms rooms = roomsByGroup(model, capacities);
    ObjGroup* group = model.AddGroup("default");
    uint32_t groupRoom = listRoom(group, capacities, rooms);
    uint32_t material = 0;
    int64_t base = 0;
    bool baseTaken = false;

    // a plain face's fan, each triangle stored straight into its record when both the
    // triangle array and the group's list have room for it
    auto storePlainFace = [&](const PlainFace& face) {
        const bool hasTexCoord = FormHasTexCoord(face.form);
        const bool hasNormal = FormHasNormal(face.form);
        for (int j = 2; j < face.count; ++j) {
            if (model.numTriangles >= triangleRoom || group->numTriangles >= groupRoom) return;
            ObjTriangle& t = model.triangles[model.numTriangles];
            const int32_t* corners[3] = {face.numbers[0], face.numbers[j - 1], face.numbers[j]};
            for (int k = 0; k < 3; ++k) {
                t.positionIndex[k] = toIndex(corners[k][VERTEX_POSITION], base);
                t.texCoordIndex[k] = hasTexCoord ? toIndex(corners[k][VERTEX_TEXCOORD], base) : -1;
                t.normalIndex[k] = hasNormal ? toIndex(corners[k][VERTEX_NORMAL], base) : -1;
            }
            t.faceIndex = 0;
            group->triangleIndices[group->numTriangles++] = model.numTriangles;
            ++model.numTriangles;
        }
    };

    while (in.ReadWord(buffer)) {
        switch (buffer[0]) {
            case 'v': {
                // the first value statement after a face opens a new block of indices
                if (!baseTaken) {
                    base = model.numPositions;
                    baseTaken = true;
                }
                // read the numbers ahead, then skip the line as the counting pass did;
                // components that cannot be read are 0
                float v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
                int wanted = buffer[1] == 'x' ? 9 : buffer[1] == 't' ? 2 : 3;
                if (!ReadValueLine(in, v, wanted)) {
                    in.Mark();
                    in.ScanFloats(v, wanted);
                    in.ReturnToMark();
                    in.SkipLine();
                }
                if (buffer[1] == '\0') {
                    if (model.numPositions < positionRoom)
                        storeVector(model.positions, model.numPositions++, v);
                } else if (buffer[1] == 'n') {
                    // beside tangent frames the one normals array has room for the frames
                    // only; further normal lines are dropped
                    if (model.numNormals < normalRoom)
                        storeVector(model.normals, model.numNormals++, v);
                } else if (buffer[1] == 't') {
                    if (model.numTexCoords < texCoordRoom) {
                        model.texCoords[model.numTexCoords][0] = v[0];
                        model.texCoords[model.numTexCoords][1] = v[1];
                        ++model.numTexCoords;
                    }
                } else if (buffer[1] == 'x') {
                    if (model.numFrames < frameRoom) {
                        storeVector(model.normals, model.numFrames, v);
                        storeVector(model.tangents, model.numFrames, v + 3);
                        storeVector(model.binormals, model.numFrames, v + 6);
                        ++model.numFrames;
                    }
                }
                break;
            }
            case 'f': {
                baseTaken = false;
                PlainFace face;
                if (ScanPlainFace<true>(in, face)) {
                    storePlainFace(face);
                    break;
                }
                // the fan (w0, w1, w2), (w0, w2, w3), ... in consecutive records
                ObjTriangle spare;  // takes a face that the arrays have no room for
                ObjTriangle* t = &spare;
                auto nextRecord = [&]() {
                    return model.numTriangles < triangleRoom ? &model.triangles[model.numTriangles]
                                                             : &spare;
                };
                ReadFaceGeneral(in, buffer, [&](int i, FaceForm form, const int32_t* numbers) {
                    if (i == 0) {
                        t = nextRecord();
                        clearTriangle(*t);
                    } else if (i >= 3) {
                        ObjTriangle* previous = t;
                        t = nextRecord();
                        if (t != previous) {
                            clearTriangle(*t);
                            copyCorner(*t, 0, *previous, 0, form);
                        }
                        copyCorner(*t, 1, *previous, 2, form);
                    }
                    setCorner(*t, i < 2 ? i : 2, form, numbers, base);
                    // complete: list it in the current group (a record that is not
                    // listed is taken again by the next triangle)
                    if (i < 2 || t == &spare || group->numTriangles >= groupRoom) return;
                    group->triangleIndices[group->numTriangles++] = model.numTriangles;
                    ++model.numTriangles;
                });
                break;
            }
            case 'g': {
                ReadGroupName(in, buffer);
                ObjGroup* named = model.FindGroup(buffer);
                if (named && named != group) {  // the counting pass created every group it met
                    group = named;
                    groupRoom = listRoom(group, capacities, rooms);
                }
                group->material = material;
                break;
            }
            case 'u':
                in.ReadLine(buffer);  // at the end of the file the buffer keeps the keyword
                material = model.FindMaterial(TakeName(buffer));
                group->material = material;
                break;
            default:  // comments, the material library (read already) and the rest
                in.SkipLine();
                break;
        }
    }
}
