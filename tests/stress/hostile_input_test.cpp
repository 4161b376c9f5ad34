// Model files and material libraries made to hang, exhaust or slow a load: a library or a
// model path that is a FIFO, a device or a folder; hundreds of thousands of group and
// material names; one face of millions of corners. Each load runs in a child process with
// a watchdog, and ends as documented within a bound on its CPU time and, where the model is
// small, a memory bound (the plain build; the sanitizers only check the outcome).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "model/obj_model.h"
#include "stress_folder.h"
#include "support/child_process.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const bool kTimed = false;
#else
const bool kTimed = true;
#endif
const double kSeconds = 2.0;  // of the child's CPU time
const double kMegabytes = 200.0;

// What a child reports with its exit code.
enum Outcome {
    LOADED = 0,          // Load returned 0 and the model holds what it should
    EXITED = 1,          // the model's exit (an unusable library)
    REFUSED = 10,        // Load returned -1 and the model is as constructed
    WRONG_CONTENT = 11,  // loaded, but not as expected
    WRONG_STATE = 12,    // Load returned -1 and left something in the model
};

// The bytes of the arrays, records and group lists the model owns.
double modelBytes(const ObjModel& m) {
    double bytes =
        12.0 * m.numPositions + 12.0 * (m.numNormals > m.numFrames ? m.numNormals : m.numFrames) +
        24.0 * m.numFrames + 8.0 * m.numTexCoords + 12.0 * m.numFaceNormals +
        double(sizeof(ObjTriangle)) * m.numTriangles + double(sizeof(ObjMaterial)) * m.numMaterials;
    for (const ObjGroup* g = m.groups; g; g = g->next)
        bytes += double(sizeof(ObjGroup)) + 4.0 * g->numTriangles + strlen(g->name) + 1;
    return bytes;
}

struct LoadRun {
    test_support::ChildRun child;
    double peakGrowth = 0;  // the child's peak resident memory above what it started with
    double arrays = 0;      // the model's own bytes after a load
};

// Loads `path` in a child process, which checks the model with `check` (true: as
// expected) and ends with its Outcome; a child that runs for `watchdog` seconds is ended.
LoadRun loadInChild(const std::string& path, const std::function<bool(ObjModel&)>& check,
                    unsigned watchdog) {
    LoadRun result;
    result.child = test_support::runInChild(
        [&](int reportFd) {
            double before = test_support::residentBytes("VmRSS:");
            ObjModel model;  // on the stack: the model's exit leaves nothing unreachable
            int32_t loaded = model.Load(path.c_str());
            double figures[2] = {test_support::residentBytes("VmHWM:") - before, modelBytes(model)};
            if (write(reportFd, figures, sizeof figures) != sizeof figures) return 2;
            int outcome;
            if (loaded == 0) {
                outcome = check(model) ? LOADED : WRONG_CONTENT;
            } else {
                bool empty = !model.path && !model.groups && model.numGroups == 0 &&
                             !model.positions && !model.triangles && !model.materials;
                outcome = loaded == -1 && empty ? REFUSED : WRONG_STATE;
            }
            model.Destroy();
            return outcome;
        },
        watchdog);
    double figures[2] = {0, 0};
    if (result.child.report.size() == sizeof figures) {
        memcpy(figures, result.child.report.data(), sizeof figures);
        result.peakGrowth = figures[0];
        result.arrays = figures[1];
    }
    return result;
}

std::string describe(const test_support::ChildRun& run) {
    int status = run.status;
    if (run.killedByWatchdog) return "no end (the watchdog ended it)";
    if (status == -1) return "the child could not be started";
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string repeatNumbered(const char* before, const char* after, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += before + std::to_string(i) + after;
    return text;
}

const int kNames = 200000;

struct HostileCase {
    const char* name;
    // Makes the files in the folder; returns the model path.
    std::function<std::string(stress::Folder&)> make;
    Outcome outcome;
    std::function<bool(ObjModel&)> check;  // for LOADED
    bool memoryBound;                      // the model is small: the load stays within kMegabytes
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// A model file that names `library`, which `make` puts in the folder.
std::function<std::string(stress::Folder&)> withLibrary(
    const std::function<void(const std::string&)>& make) {
    return [make](stress::Folder& folder) {
        make(folder.Adopt("m.mtl"));
        return folder.Write("model.obj", "v 0 0 0\nmtllib m.mtl\nf 1 1 1\n");
    };
}

std::vector<HostileCase> HostileCases() {
    return {
        // a library that is not a regular file is one that cannot be opened
        {"LibraryIsDevZero",
         withLibrary([](const std::string& p) { EXPECT_EQ(symlink("/dev/zero", p.c_str()), 0); }),
         EXITED, nullptr, true},
        {"LibraryIsFifo",
         withLibrary([](const std::string& p) { EXPECT_EQ(mkfifo(p.c_str(), 0600), 0); }), EXITED,
         nullptr, true},
        {"LibraryIsFolder",
         withLibrary([](const std::string& p) { EXPECT_EQ(mkdir(p.c_str(), 0700), 0); }), EXITED,
         nullptr, true},
        // so is a model file: Load refuses it and the model stays empty
        {"ModelIsFifo",
         [](stress::Folder& folder) {
             std::string path = folder.Adopt("model.obj");
             EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         REFUSED, nullptr, true},
        {"ModelIsDevZero", [](stress::Folder&) { return std::string("/dev/zero"); }, REFUSED,
         nullptr, true},
        {"ModelIsFolder", [](stress::Folder& folder) { return folder.Path(); }, REFUSED, nullptr,
         true},
        // names: every lookup in constant expected time
        {"DistinctGroupNames",
         [](stress::Folder& folder) {
             return folder.Write("model.obj",
                                 "v 0 0 0\n" + repeatNumbered("g group", "\nf 1 1 1\n", kNames));
         },
         LOADED,
         [](ObjModel& m) {
             const ObjGroup* g = m.FindGroup(" group123456");
             return m.numGroups == kNames + 1 && m.numTriangles == kNames && g &&
                    g->numTriangles == 1 && g->triangleIndices[0] == 123456 &&
                    m.groups == m.FindGroup(" group199999");
         },
         true},
        {"MaterialUseAgainstAsManyMaterials",
         [](stress::Folder& folder) {
             folder.Write("m.mtl", repeatNumbered("newmtl m", "\nKd 1 0 0\n", kNames));
             return folder.Write("model.obj", "mtllib m.mtl\nv 0 0 0\nf 1 1 1\n" +
                                                  repeatNumbered("usemtl m", "\n", kNames));
         },
         LOADED,
         [](ObjModel& m) {
             return m.numMaterials == kNames + 1 && m.groups->material == kNames &&
                    m.FindMaterial("m12345") == 12346;
         },
         true},
        {"GroupsEachWithTheirMaterial",
         [](stress::Folder& folder) {
             folder.Write("m.mtl", repeatNumbered("newmtl m", "\n", kNames));
             std::string text = "mtllib m.mtl\nv 0 0 0\n";
             for (int i = 0; i < kNames; ++i)
                 text +=
                     "g g" + std::to_string(i) + "\nusemtl m" + std::to_string(i) + "\nf 1 1 1\n";
             return folder.Write("model.obj", text);
         },
         LOADED,
         [](ObjModel& m) {
             const ObjGroup* g = m.FindGroup(" g777");
             return m.numGroups == kNames + 1 && g && g->material == 778;
         },
         true},
        // one name for every material: the lowest index is found, each name in constant time
        {"OneNameForEveryMaterial",
         [](stress::Folder& folder) {
             std::string library, model = "mtllib m.mtl\n";
             for (int i = 0; i < kNames; ++i) {
                 library += "newmtl same\n";
                 model += "usemtl same\n";
             }
             folder.Write("m.mtl", library);
             return folder.Write("model.obj", model);
         },
         LOADED, [](ObjModel& m) { return m.groups->material == 1; }, true},
        // 100,000 library lines naming one library of 100,000 materials: read once, not per line
        {"ManyLibraryLinesNamingALargeLibrary",
         [](stress::Folder& folder) {
             folder.Write("m.mtl", repeatNumbered("newmtl m", "\nKd 1 0 0\n", 100000));
             std::string model = "v 0 0 0\nf 1 1 1\n";
             for (int i = 0; i < 100000; ++i) model += "mtllib m.mtl\n";
             return folder.Write("model.obj", model);
         },
         LOADED,
         [](ObjModel& m) {
             return m.numMaterials == 100001 && m.FindMaterial("m99999") == 100000 &&
                    strcmp(m.materialLibrary, "m.mtl") == 0;
         },
         true},
        // 10 MB: one face of 5 million corners, which holds only the model's own arrays
        {"FaceOfFiveMillionCorners",
         [](stress::Folder& folder) {
             std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
             text.reserve(10000100);
             for (int i = 0; i < 5000000; ++i) text += i % 2 ? " 2" : " 3";
             return folder.Write("model.obj", text + "\n");
         },
         LOADED,
         [](ObjModel& m) { return m.numTriangles == 4999998 && m.numFaceNormals == 4999998; },
         false},
    };
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsAsDocumentedWithinBounds) {
    const HostileCase& c = GetParam();
    stress::Folder folder;
    std::string path = c.make(folder);
    // the watchdog is against a hang only, well above the bound on CPU time
    LoadRun r = loadInChild(
        path, c.check ? c.check : [](ObjModel&) { return true; }, kTimed ? 60 : 120);
    ASSERT_TRUE(WIFEXITED(r.child.status)) << describe(r.child);
    EXPECT_EQ(WEXITSTATUS(r.child.status), c.outcome) << describe(r.child);
    printf("  %s: %.3f s CPU, peak %.1f MB above the process's start, the model's arrays %.1f MB\n",
           c.name, r.child.cpuSeconds, r.peakGrowth / 1e6, r.arrays / 1e6);
    if (!kTimed) return;
    EXPECT_LE(r.child.cpuSeconds, kSeconds);
    if (c.memoryBound) {
        EXPECT_LE(r.peakGrowth / 1e6, kMegabytes);
    } else {
        // the model's arrays and a little more: no copy of the file or of the arrays
        EXPECT_LE(r.peakGrowth, 1.1 * r.arrays + 16e6);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
