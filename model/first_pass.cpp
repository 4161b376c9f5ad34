// ObjModel::FirstPass, the counting pass over the model file: counts every kind of value
// line and the triangles of each group, creates the groups and reads the material library.
// Each material-library line is carried out, but as each one replaces every record of the
// one before, only the last library is read, once the pass is through; the earlier ones are
// opened (once while the name stays the same), so that one that cannot be ends the process
// as it would have. A file of many such lines naming a large library so takes the time of
// one reading, not of one per line.
// Load takes the form that also hands back each group's list size, so that the value pass
// stays within the lists should the file change between the two passes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/model_internal.h"
#include "model/obj_model.h"
#include "model/obj_statements.h"
#include "model/text_scanner.h"

void ObjModel::FirstPass(FILE* file) {
    ModelFirstPass(*this, file, nullptr);
}

void ModelFirstPass(ObjModel& model, FILE* file, std::vector<uint32_t>* capacities) {
    TextScanner in(file);
    char buffer[TEXT_BUFFER_SIZE];

    ObjGroup* group = model.AddGroup("default");
    bool libraryNamed = false;
    model.numPositions = model.numNormals = model.numTexCoords = model.numTriangles = 0;

    // one statement per token, chosen by its first one or two characters
    while (in.ReadWord(buffer)) {
        switch (buffer[0]) {
            case 'v':
                switch (buffer[1]) {
                    case '\0':
                        ModelCountUp(model.numPositions);
                        break;
                    case 'n':
                        ModelCountUp(model.numNormals);
                        break;
                    case 't':
                        ModelCountUp(model.numTexCoords);
                        break;
                    case 'x':
                        ModelCountUp(model.numFrames);
                        break;
                    default:
                        ModelFatalExit();  // vp and the like
                }
                in.SkipLine();
                break;
            case 'f': {
                uint32_t faceTriangles = CountFaceTriangles(in, buffer);
                ModelCountAdd(model.numTriangles, faceTriangles);
                ModelCountAdd(group->numTriangles, faceTriangles);
                break;
            }
            case 'g':
                ReadGroupName(in, buffer);
                group = model.AddGroup(buffer);
                break;
            case 'm': {
                in.ReadLine(buffer);  // at the end of the file the buffer keeps the keyword
                const char* name = TakeName(buffer);
                bool same = libraryNamed && strcmp(name, model.materialLibrary) == 0;
                free(model.materialLibrary);
                model.materialLibrary = ModelCopyText(name);
                if (!same) fclose(ModelOpenMaterialLibrary(model, model.materialLibrary));
                libraryNamed = true;
                break;
            }
            default:  // comments, material use and every other statement
                in.SkipLine();
                break;
        }
    }

    if (libraryNamed) model.ReadMaterialLibrary(model.materialLibrary);

    // each group's triangle list at its counted size, to be filled by the value pass; a
    // count at the 32-bit limit gets no list, which fails the load
    if (capacities) capacities->clear();
    for (ObjGroup* g = model.groups; g; g = g->next) {
        free(g->triangleIndices);
        g->triangleIndices = g->numTriangles == MODEL_COUNT_OVERFLOW
                                 ? nullptr
                                 : ModelAllocArray<uint32_t>(g->numTriangles);
        if (capacities) capacities->push_back(g->triangleIndices ? g->numTriangles : 0);
        g->numTriangles = 0;
    }
}
