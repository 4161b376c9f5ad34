// The model-file conditions that end the process with exit code 1 and no message, and a
// load that the heap cannot serve (in a child process with little address space).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "model/obj_model.h"
#include "model_test_util.h"
#include "recording_device.h"

namespace {

void loadAndKeepGoing(const std::string& path) {
    ObjModel model;
    model.Load(path.c_str());
    model.Destroy();
    exit(0);  // reached only when the load did not end the process
}

TEST(ModelFatalExitDeathTest, UnsupportedVertexStatements) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* files[] = {
        "vp 1 2 3\n",     "v 1 2 3\nv 4 5 6\nf 1 2 3\n# all read before it\nvp 0.5\n",
        "vz\n",           "v1 2 3\n",
        "vt 0 0\nv/ 1\n",
    };
    TempDir dir;
    for (const char* text : files) {
        std::string path = dir.Write("model.obj", text);
        EXPECT_EXIT(loadAndKeepGoing(path), testing::ExitedWithCode(1), "^$") << text;
    }
    // words that merely begin with "vn", "vt" or "vx" are value lines: no exit
    std::string path = dir.Write("model.obj", "vnx 1 2 3\nvtt 0 0\nvxy\n");
    EXPECT_EXIT(loadAndKeepGoing(path), testing::ExitedWithCode(0), "^$");
}

TEST(ModelFatalExitDeathTest, AMaterialLibraryThatCannotBeOpened) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    std::string path = dir.Write("model.obj", "v 0 0 0\nmtllib missing.mtl\nf 1 1 1\n");
    EXPECT_EXIT(loadAndKeepGoing(path), testing::ExitedWithCode(1), "^$");
    // the second of two libraries is missing: the first was read, the exit comes all the same
    dir.Write("present.mtl", "newmtl a\n");
    path = dir.Write("model.obj", "mtllib present.mtl\nmtllib absent.mtl\n");
    EXPECT_EXIT(loadAndKeepGoing(path), testing::ExitedWithCode(1), "^$");
    // the first is missing and the last is present: the missing one still ends the process
    path = dir.Write("model.obj", "mtllib absent.mtl\nmtllib present.mtl\n");
    EXPECT_EXIT(loadAndKeepGoing(path), testing::ExitedWithCode(1), "^$");
    // a library line at the very end of the file names the keyword itself
    path = dir.Write("model.obj", "mtllib");
    EXPECT_EXIT(loadAndKeepGoing(path), testing::ExitedWithCode(1), "^$");
}

// Address space of this process, in bytes.
size_t addressSpaceInUse() {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    size_t kilobytes = 0;
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, "VmSize:", 7) == 0) kilobytes = strtoul(line + 7, nullptr, 10);
    if (f) fclose(f);
    return kilobytes * 1024;
}

// In a child process with little address space left: the load fails cleanly and the model
// goes through every later step. Exits 0 when all held.
void loadWithoutRoomForTheArrays(const std::string& path) {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = addressSpaceInUse() + (size_t{24} << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) exit(3);
    ObjModel model;
    bool ok = model.Load(path.c_str()) == -1;
    ok = ok && model.positions == nullptr && model.triangles == nullptr;
    ok = ok && model.numPositions == 0 && model.numTriangles == 0 && model.numNormals == 0;
    ok = ok && model.numGroups == 2 && model.path != nullptr;
    for (ObjGroup* g = model.groups; g; g = g->next)
        ok = ok && g->numTriangles == 0 && g->triangleIndices == nullptr;
    model.FitToBox();
    {
        RecordingDevice device;
        model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
        model.Draw(&device);
        ok = ok && model.vertexBuffer == nullptr && device.log.size() == 1 &&
             device.log[0] == "CreateVertexBuffer 0 0x28 0x50312 1";
        model.Destroy();
    }
    exit(ok ? 0 : 2);
}

TEST(ModelLoadDeathTest, ArraysTheHeapRefusesFailTheLoadCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    std::string text;
    for (int i = 0; i < 3000000; ++i) text += "v\n";  // 36 MB of positions
    text += "g part\nf 1 2 3\nf 1 2 3 4\n";
    std::string path = dir.Write("big.obj", text);
    EXPECT_EXIT(loadWithoutRoomForTheArrays(path), testing::ExitedWithCode(0), "^$");
}

}  // namespace
