// ObjModel::FirstPass, the counting pass over the model file: counts every kind of value
// line and the triangles of each group, creates the groups and reads the material library.
#include <cstdlib>

#include "model/model_internal.h"
#include "model/obj_model.h"
#include "model/obj_statements.h"
#include "model/text_scanner.h"

void ObjModel::FirstPass(FILE* file) {
    TextScanner in(file);
    char buffer[TEXT_BUFFER_SIZE];

    ObjGroup* group = AddGroup("default");
    numPositions = numNormals = numTexCoords = numTriangles = 0;

    // one statement per token, chosen by its first one or two characters
    while (in.ReadWord(buffer)) {
        switch (buffer[0]) {
            case 'v':
                switch (buffer[1]) {
                    case '\0':
                        ModelCountUp(numPositions);
                        break;
                    case 'n':
                        ModelCountUp(numNormals);
                        break;
                    case 't':
                        ModelCountUp(numTexCoords);
                        break;
                    case 'x':
                        ModelCountUp(numFrames);
                        break;
                    default:
                        ModelFatalExit();  // vp and the like
                }
                in.SkipLine();
                break;
            case 'f': {
                uint32_t faceTriangles = CountFaceTriangles(in, buffer);
                ModelCountAdd(numTriangles, faceTriangles);
                ModelCountAdd(group->numTriangles, faceTriangles);
                break;
            }
            case 'g':
                ReadGroupName(in, buffer);
                group = AddGroup(buffer);
                break;
            case 'm': {
                in.ReadLine(buffer);  // at the end of the file the buffer keeps the keyword
                const char* name = TakeName(buffer);
                free(materialLibrary);
                materialLibrary = ModelCopyText(name);
                ReadMaterialLibrary(materialLibrary);
                break;
            }
            default:  // comments, material use and every other statement
                in.SkipLine();
                break;
        }
    }

    // each group's triangle list at its counted size, to be filled by the value pass; a
    // count at the 32-bit limit gets no list, which fails the load
    for (ObjGroup* g = groups; g; g = g->next) {
        free(g->triangleIndices);
        g->triangleIndices = g->numTriangles == MODEL_COUNT_OVERFLOW
                                 ? nullptr
                                 : ModelAllocArray<uint32_t>(g->numTriangles);
        g->numTriangles = 0;
    }
}
