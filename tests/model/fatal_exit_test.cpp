// The model-file conditions that end the process with exit code 1 and no message.
#include <gtest/gtest.h>

#include <string>

#include "model/obj_model.h"
#include "model_test_util.h"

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
    // a library line at the very end of the file names the keyword itself
    path = dir.Write("model.obj", "mtllib");
    EXPECT_EXIT(loadAndKeepGoing(path), testing::ExitedWithCode(1), "^$");
}

}  // namespace
