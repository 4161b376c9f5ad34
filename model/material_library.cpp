// ObjModel::ReadMaterialLibrary: reads the MTL file named by the model file into the
// material records, record 0 being the built-in "default".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/model_internal.h"
#include "model/name_index.h"
#include "model/obj_model.h"
#include "model/obj_statements.h"
#include "model/text_scanner.h"

namespace {

// The values every record starts with.
ObjMaterial defaultRecord() {
    ObjMaterial m;
    m.name = nullptr;
    m.material.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    m.material.Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    m.material.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m.material.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
    m.material.Power = 65.0f;
    return m;
}

// "%f %f %f" into r, g, b: the components up to the first number that cannot be read.
void readColour(TextScanner& in, D3DCOLORVALUE& colour) {
    float* components[3] = {&colour.r, &colour.g, &colour.b};
    for (float* component : components)
        if (in.ScanFloat(component) != 1) return;
}

}  // namespace

// The library file, opened for reading: it lies in the model file's directory. Anything but
// a regular file ends the process as a missing library does (the path text goes first, so
// that nothing of the reader's is left when it ends).
FILE* ModelOpenMaterialLibrary(const ObjModel& model, const char* name) {
    char* directory = DirectoryOfPath(model.path ? model.path : "");
    size_t directoryLength = strlen(directory);
    size_t nameLength = strlen(name);
    char* libraryPath = static_cast<char*>(malloc(directoryLength + nameLength + 1));
    if (!libraryPath) abort();
    memcpy(libraryPath, directory, directoryLength);
    memcpy(libraryPath + directoryLength, name, nameLength + 1);
    free(directory);

    FILE* file = ModelOpenRegularFile(libraryPath);
    free(libraryPath);
    if (!file) ModelFatalExit();
    return file;
}

void ObjModel::ReadMaterialLibrary(const char* name) {
    FILE* file = ModelOpenMaterialLibrary(*this, name);
    TextScanner in(file);
    char buffer[TEXT_BUFFER_SIZE];

    // counting pass: one record per word beginning with n, after record 0
    uint32_t count = 1;
    while (in.ReadWord(buffer)) {
        if (buffer[0] == 'n') ModelCountUp(count);
        in.SkipLine();
    }

    // the records of an earlier library give way to these
    ModelNameIndex::MaterialsReplaced(*this);
    if (materials) {
        for (uint32_t i = 0; i < numMaterials; ++i) free(materials[i].name);
        free(materials);
    }
    materials = count == MODEL_COUNT_OVERFLOW ? nullptr : ModelAllocArray<ObjMaterial>(count);
    if (!materials) {  // no records at all: every group then uses the default values
        numMaterials = 0;
        fclose(file);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) materials[i] = defaultRecord();
    materials[0].name = ModelCopyText("default");
    numMaterials = count;

    // value pass; values after a material name the counting pass did not count go to a
    // spare record and are dropped
    in.Rewind();
    uint32_t current = 0;
    ObjMaterial spare = defaultRecord();
    ObjMaterial* record = &materials[0];
    while (in.ReadWord(buffer)) {
        switch (buffer[0]) {
            case 'K':
                switch (buffer[1]) {
                    case 'a':
                        readColour(in, record->material.Ambient);
                        break;
                    case 'd':
                        readColour(in, record->material.Diffuse);
                        break;
                    case 's':
                        readColour(in, record->material.Specular);
                        break;
                    default:
                        in.SkipLine();
                        break;
                }
                break;
            case 'N': {
                // the exponent of 0 to 1000 becomes a power of 0 to 128
                D3DMATERIAL9& m = record->material;
                in.ScanFloat(&m.Power);
                m.Power = static_cast<float>(m.Power * 0.001);
                m.Power = static_cast<float>(m.Power * 128.0);
                break;
            }
            case 'n':
                in.ReadLine(buffer);  // at the end of the file the buffer keeps the keyword
                if (current + 1 < numMaterials) {
                    record = &materials[++current];
                    record->name = ModelCopyText(TakeName(buffer));
                } else {
                    record = &spare;
                }
                break;
            default:
                in.SkipLine();
                break;
        }
    }
    fclose(file);
}
