// ObjModel::SecondPass, the value pass: reads the same text as the counting pass and
// stores the values, the fan-triangulated faces with block-relative indices, each group's
// triangle list and each group's material.
//
// The two passes consume the text identically: a value statement's numbers are read ahead
// of the statement and the pass then returns and skips the line as the counting pass did.
// So the value pass meets exactly the statements the counting pass counted, and a second
// statement on a value line (which the counting pass skipped) is skipped here too.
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

}  // namespace

void ObjModel::SecondPass(FILE* file) {
    TextScanner in(file);
    char buffer[TEXT_BUFFER_SIZE];

    // the sizes the arrays were allocated at; the counts start again from 0
    const uint32_t positionRoom = positions ? numPositions : 0;
    const uint32_t normalRoom = normals ? (numFrames > 0 ? numFrames : numNormals) : 0;
    const uint32_t frameRoom = (normals && tangents && binormals) ? numFrames : 0;
    const uint32_t texCoordRoom = texCoords ? numTexCoords : 0;
    const uint32_t triangleRoom = triangles ? numTriangles : 0;
    numPositions = numNormals = numFrames = numTexCoords = numTriangles = 0;

    ObjGroup* group = AddGroup("default");
    uint32_t material = 0;
    int64_t base = 0;
    bool baseTaken = false;

    // a plain face's fan, each triangle stored straight into its record when the triangle
    // array has room for it
    auto storePlainFace = [&](const PlainFace& face) {
        const bool hasTexCoord = FormHasTexCoord(face.form);
        const bool hasNormal = FormHasNormal(face.form);
        for (int j = 2; j < face.count; ++j) {
            if (numTriangles >= triangleRoom || !group->triangleIndices) return;
            ObjTriangle& t = triangles[numTriangles];
            const int32_t* corners[3] = {face.numbers[0], face.numbers[j - 1], face.numbers[j]};
            for (int k = 0; k < 3; ++k) {
                t.positionIndex[k] = toIndex(corners[k][VERTEX_POSITION], base);
                t.texCoordIndex[k] = hasTexCoord ? toIndex(corners[k][VERTEX_TEXCOORD], base) : -1;
                t.normalIndex[k] = hasNormal ? toIndex(corners[k][VERTEX_NORMAL], base) : -1;
            }
            t.faceIndex = 0;
            group->triangleIndices[group->numTriangles++] = numTriangles;
            ++numTriangles;
        }
    };

    while (in.ReadWord(buffer)) {
        switch (buffer[0]) {
            case 'v': {
                // the first value statement after a face opens a new block of indices
                if (!baseTaken) {
                    base = numPositions;
                    baseTaken = true;
                }
                // read the numbers ahead, then skip the line as the counting pass did;
                // components that cannot be read are 0
                float v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
                int wanted = buffer[1] == 'x' ? 9 : buffer[1] == 't' ? 2 : 3;
                in.Mark();
                in.ScanFloats(v, wanted);
                in.ReturnToMark();
                in.SkipLine();
                if (buffer[1] == '\0') {
                    if (numPositions < positionRoom) storeVector(positions, numPositions++, v);
                } else if (buffer[1] == 'n') {
                    // beside tangent frames the one normals array has room for the frames
                    // only; further normal lines are dropped
                    if (numNormals < normalRoom) storeVector(normals, numNormals++, v);
                } else if (buffer[1] == 't') {
                    if (numTexCoords < texCoordRoom) {
                        texCoords[numTexCoords][0] = v[0];
                        texCoords[numTexCoords][1] = v[1];
                        ++numTexCoords;
                    }
                } else if (buffer[1] == 'x') {
                    if (numFrames < frameRoom) {
                        storeVector(normals, numFrames, v);
                        storeVector(tangents, numFrames, v + 3);
                        storeVector(binormals, numFrames, v + 6);
                        ++numFrames;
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
                    return numTriangles < triangleRoom ? &triangles[numTriangles] : &spare;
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
                    if (i < 2 || t == &spare || !group->triangleIndices) return;
                    // complete: list it in the current group
                    group->triangleIndices[group->numTriangles++] = numTriangles;
                    ++numTriangles;
                });
                break;
            }
            case 'g': {
                ReadGroupName(in, buffer);
                ObjGroup* named = FindGroup(buffer);
                if (named) group = named;  // the counting pass created every group it met
                group->material = material;
                break;
            }
            case 'u':
                in.ReadLine(buffer);  // at the end of the file the buffer keeps the keyword
                material = FindMaterial(TakeName(buffer));
                group->material = material;
                break;
            default:  // comments, the material library (read already) and the rest
                in.SkipLine();
                break;
        }
    }
}
