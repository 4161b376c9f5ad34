// Feeds arbitrary model files and material libraries to ObjModel: load, fit, both kinds of
// vertex stream and their draws, destroy. Nothing may read or write outside what the model
// owns, hang, or leak, and the only way out of a load besides its result is the documented
// exit (an unsupported "v" statement, a material library that cannot be opened).
//
// Input: the model file's text, optionally followed by the line "@@mtl@@" and the text of the
// library "m.mtl". Both are written into a private temporary directory, from which the model
// is loaded, so the library is looked up as the viewer's would be.
//
// The exit: this file's ModelFatalExit throws instead of ending the process. What the
// process would have dropped at its end is then freed here: the files the load left open
// (fdopen, through which the model opens its files, and fclose are wrapped at link time).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "counting_device.h"
#include "model/obj_model.h"

namespace {

struct ModelExit {};

const char kLibrarySeparator[] = "\n@@mtl@@\n";

std::string g_directory;
std::string g_modelPath;
std::string g_libraryPath;

bool g_tracking = false;
std::vector<FILE*> g_openFiles;

void removeDirectory() {
    unlink(g_modelPath.c_str());
    unlink(g_libraryPath.c_str());
    rmdir(g_directory.c_str());
}

// The private directory, made once per process.
void makeDirectory() {
    if (!g_directory.empty()) return;
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/model_fuzzer.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        perror("mkdtemp");
        abort();
    }
    g_directory = name.data();
    g_modelPath = g_directory + "/model.obj";
    g_libraryPath = g_directory + "/m.mtl";
    atexit(removeDirectory);
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror(path.c_str());
        abort();
    }
}

void check(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "model_fuzzer: %s\n", what);
        abort();
    }
}

// What a successful load promises: every triangle listed once, in range, with a face normal.
void checkLoaded(const ObjModel& model) {
    uint64_t listed = 0;
    uint32_t nodes = 0;
    for (const ObjGroup* group = model.groups; group; group = group->next, ++nodes) {
        listed += group->numTriangles;
        for (uint32_t j = 0; j < group->numTriangles; ++j)
            check(group->triangleIndices[j] < model.numTriangles, "a group lists no triangle");
    }
    check(nodes == model.numGroups, "numGroups is not the length of the list");
    check(listed == model.numTriangles, "the groups do not list every triangle once");
    check(model.numFaceNormals == model.numTriangles, "a triangle has no face normal");
}

}  // namespace

void ModelFatalExit() {
    throw ModelExit{};
}

extern "C" {

FILE* __real_fdopen(int fd, const char* mode);
int __real_fclose(FILE* file);

FILE* __wrap_fdopen(int fd, const char* mode) {
    FILE* file = __real_fdopen(fd, mode);
    if (g_tracking && file) g_openFiles.push_back(file);
    return file;
}

int __wrap_fclose(FILE* file) {
    g_openFiles.erase(std::remove(g_openFiles.begin(), g_openFiles.end(), file), g_openFiles.end());
    return __real_fclose(file);
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    makeDirectory();

    // the two texts
    const uint8_t* separator = std::search(data, data + size, kLibrarySeparator,
                                           kLibrarySeparator + sizeof kLibrarySeparator - 1);
    size_t modelSize = static_cast<size_t>(separator - data);
    size_t libraryStart = std::min(size, modelSize + sizeof kLibrarySeparator - 1);
    writeFile(g_modelPath, data, modelSize);
    writeFile(g_libraryPath, data + libraryStart, size - libraryStart);

    // load as the viewer does, on a model of its own
    ObjModel* model = new ObjModel();
    g_tracking = true;
    g_openFiles.clear();
    bool exited = false;
    int32_t result = 0;
    try {
        result = model->Load(g_modelPath.c_str());
    } catch (const ModelExit&) {
        exited = true;
    }
    g_tracking = false;

    if (exited) {
        // what the process's end would have taken with it
        for (FILE* file : g_openFiles) __real_fclose(file);
        g_openFiles.clear();
        model->Destroy();
        delete model;
        return 0;
    }
    check(g_openFiles.empty(), "the load left a file open");
    check(result == 0, "a file that exists did not load");
    checkLoaded(*model);

    // fit, then the viewer's stream and one chosen by the input, each drawn
    stress::CountingDevice device;
    model->FitToBox();
    model->BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    model->Draw(&device);
    model->BuildVertexBuffer(&device, static_cast<uint32_t>(size % 64));
    model->Draw(&device);
    model->Destroy();
    delete model;
    device.unbindAll();
    check(device.liveObjects == 0, "a vertex buffer outlived its model");
    return 0;
}

}  // extern "C"
