// Large and broken model files: counts whose vertex stream would pass 2^32 bytes, lines and
// tokens of a million characters, files of NUL bytes, files that end inside a statement.
// Each model goes the viewer's whole way (load, fit, vertex stream, draw, destroy) on a
// device double whose buffers are heap blocks of exactly the length asked for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "counting_device.h"
#include "model/obj_model.h"
#include "stress_folder.h"

namespace {

using stress::Folder;

// The rest of the viewer's way after a load; the model is destroyed and nothing of the
// device's is left alive.
void DrawAndDestroy(ObjModel& model, stress::CountingDevice& device) {
    model.FitToBox();
    model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    model.Draw(&device);
    model.Destroy();
    device.unbindAll();
    EXPECT_EQ(device.liveObjects, 0);
}

// Every triangle listed once by the groups, each listed index naming a triangle.
void ExpectGroupsListEveryTriangle(const ObjModel& model) {
    uint64_t listed = 0;
    for (const ObjGroup* group = model.groups; group; group = group->next) {
        listed += group->numTriangles;
        for (uint32_t j = 0; j < group->numTriangles; ++j)
            ASSERT_LT(group->triangleIndices[j], model.numTriangles);
    }
    EXPECT_EQ(listed, model.numTriangles);
}

const size_t kMillion = 1000000;

std::string Repeat(const std::string& piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// ---- vertex streams past 2^32 bytes ---------------------------------------------------

struct LayoutCase {
    const char* name;
    uint32_t flags;
    uint32_t stride;
};

class StreamLength : public ::testing::TestWithParam<LayoutCase> {};

// numTriangles x stride x 3 is worked out in 64 bits: one triangle short of 2^32 bytes asks
// the device for exactly that length; one more asks for nothing, and nothing is drawn.
TEST_P(StreamLength, PastTwoToThe32BytesAsksForNoBuffer) {
    const LayoutCase& layout = GetParam();
    const uint64_t perTriangle = uint64_t(layout.stride) * 3;
    const uint32_t over = static_cast<uint32_t>(UINT32_MAX / perTriangle + 1);

    for (uint32_t count : {over - 1, over}) {
        SCOPED_TRACE(count);
        stress::CountingDevice device;
        ObjModel model;
        model.numTriangles = count;  // no arrays: nothing may be read for a buffer not made
        model.BuildVertexBuffer(&device, layout.flags);
        EXPECT_EQ(model.vertexStride, layout.stride);
        EXPECT_EQ(model.vertexBuffer, nullptr);
        if (count == over) {
            EXPECT_TRUE(device.requestedLengths.empty()) << "a wrapped length was asked for";
        } else {
            ASSERT_EQ(device.requestedLengths.size(), 1u);
            EXPECT_EQ(device.requestedLengths[0], uint64_t(count) * perTriangle);
        }
        model.Draw(&device);  // the double aborts on a draw without its buffer
        model.numTriangles = 0;
        model.Destroy();
        EXPECT_EQ(device.liveObjects, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StreamLength,
    ::testing::Values(LayoutCase{"Positions", 0, 12}, LayoutCase{"Diffuse", LAYOUT_DIFFUSE, 16},
                      LayoutCase{"FaceNormalGroups", LAYOUT_FACE_NORMAL | LAYOUT_GROUPS, 24},
                      LayoutCase{"DiffuseVertexNormal", LAYOUT_DIFFUSE | LAYOUT_VERTEX_NORMAL, 28},
                      LayoutCase{"TangentFrame", LAYOUT_TANGENT_FRAME, 56}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// The cheapest model file that reaches it: one face of 25,565,284 vertex tokens "1" (51 MB,
// read twice) is 25,565,282 triangles, whose tangent-frame stream needs 4,294,967,376 bytes.
TEST(LargeFile, FaceWhoseStreamPassesTwoToThe32BytesLoadsButGetsNoBuffer) {
    // the model holds 1.5 GB of triangles, face normals and group lists
    const long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0 && double(pages) * pageSize < 4.0e9)
        GTEST_SKIP() << "needs 4 GB of free memory";

    const uint32_t triangles = static_cast<uint32_t>(UINT32_MAX / (56 * 3) + 1);
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    text += Repeat(" 1", size_t(triangles) + 2);
    text += "\n";
    Folder folder;
    std::string path = folder.Write("big.obj", text);
    text.clear();
    text.shrink_to_fit();

    ObjModel model;
    ASSERT_EQ(model.Load(path.c_str()), 0);
    EXPECT_EQ(model.numTriangles, triangles);
    ASSERT_NE(model.FindGroup("default"), nullptr);
    EXPECT_EQ(model.FindGroup("default")->numTriangles, triangles);
    EXPECT_EQ(model.numFaceNormals, triangles);

    stress::CountingDevice device;
    model.FitToBox();
    model.BuildVertexBuffer(&device, LAYOUT_TANGENT_FRAME);
    EXPECT_EQ(model.vertexBuffer, nullptr);
    EXPECT_TRUE(device.requestedLengths.empty());
    model.Draw(&device);
    // positions alone fit in 32 bits: the exact length is asked for (and refused by the double)
    model.BuildVertexBuffer(&device, 0);
    ASSERT_EQ(device.requestedLengths.size(), 1u);
    EXPECT_EQ(device.requestedLengths[0], uint64_t(triangles) * 36);
    model.Draw(&device);
    model.Destroy();
    EXPECT_EQ(device.liveObjects, 0);
}

// ---- long lines, long tokens, NUL bytes, files that end inside a statement ----------------

struct FileCase {
    const char* name;
    std::string obj;
    std::string mtl;  // written as m.mtl beside the model when not empty
    uint32_t positions, frames, triangles, groups, materials;
    std::string group;  // a group that must exist ("-" for none)
    uint32_t groupTriangles;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FileCase> FileCases() {
    const std::string x(kMillion, 'x');
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    return {
        // the line is read in pieces of 127 characters, each piece a token of no statement
        {"MillionCharacterComment", "#" + x + "\nv 1 2 3\n", "", 1, 0, 0, 1, 0, "-", 0},
        {"MillionCharacterToken", x + "\nv 1 2 3\n", "", 1, 0, 0, 1, 0, "-", 0},
        // its first 127 characters "vx..." are one tangent-frame statement without numbers
        {"MillionCharacterFrameToken", "v" + x + "\nv 1 2 3\n", "", 1, 1, 0, 1, 0, "-", 0},
        // the first vertex token is cut at 127 digits, the rest skipped up to its blank
        {"MillionDigitVertex", triangle + "f " + std::string(kMillion, '1') + " 2 3\n", "", 3, 0, 1,
         1, 0, "-", 0},
        {"MillionTokenFace", triangle + "f" + Repeat(" 1", kMillion / 2) + "\n", "", 3, 0,
         kMillion / 2 - 2, 1, 0, "-", 0},
        // the name is the blank and 126 characters less the last one
        {"MillionCharacterGroupName", triangle + "g " + std::string(kMillion, 'y') + "\nf 1 2 3\n",
         "", 3, 0, 1, 2, 0, " " + std::string(125, 'y'), 1},
        {"NulBytes", std::string(kMillion, '\0'), "", 0, 0, 0, 1, 0, "-", 0},
        {"NulBytesBetweenStatements", triangle + std::string(1000, '\0') + "\nf 1 2 3\n", "", 3, 0,
         1, 1, 0, "-", 0},
        {"EndsInsideFace", triangle + "f 1 2", "", 3, 0, 1, 1, 0, "-", 0},
        {"EndsAfterFaceKeyword", triangle + "f", "", 3, 0, 1, 1, 0, "-", 0},
        // without its line feed the name loses its last real character
        {"EndsInsideGroupName", triangle + "f 1 2 3\ng body", "", 3, 0, 1, 2, 0, " bod", 0},
        {"EndsAfterGroupKeyword", triangle + "g", "", 3, 0, 0, 2, 0, "", 0},
        // the material name is the one word of the first 127 characters after the keyword
        {"MillionCharacterMaterialName", "mtllib m.mtl\n" + triangle + "f 1 2 3\n",
         "newmtl " + std::string(kMillion, 'z') + "\nKd 1 0 0\n", 3, 0, 1, 1, 2, "-", 0},
        {"LibraryOfNulBytes", "mtllib m.mtl\n" + triangle + "f 1 2 3\n",
         std::string(kMillion, '\0'), 3, 0, 1, 1, 1, "-", 0},
    };
}

class BrokenFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(BrokenFile, LoadsAsDocumentedWithinTheArrays) {
    const FileCase& c = GetParam();
    Folder folder;
    if (!c.mtl.empty()) folder.Write("m.mtl", c.mtl);
    std::string path = folder.Write("model.obj", c.obj);

    ObjModel model;
    ASSERT_EQ(model.Load(path.c_str()), 0);
    EXPECT_EQ(model.numPositions, c.positions);
    EXPECT_EQ(model.numFrames, c.frames);
    EXPECT_EQ(model.numTriangles, c.triangles);
    EXPECT_EQ(model.numGroups, c.groups);
    EXPECT_EQ(model.numMaterials, c.materials);
    EXPECT_EQ(model.numFaceNormals, c.triangles);
    ExpectGroupsListEveryTriangle(model);
    if (c.group != "-") {
        const ObjGroup* group = model.FindGroup(c.group.c_str());
        ASSERT_NE(group, nullptr) << "no group of " << c.group.size() << " characters";
        EXPECT_EQ(group->numTriangles, c.groupTriangles);
    }
    if (c.materials == 2) {
        ASSERT_NE(model.materials[1].name, nullptr);
        EXPECT_EQ(std::string(model.materials[1].name), std::string(126, 'z'));
        EXPECT_EQ(model.materials[1].material.Diffuse.r, 1.0f);
        EXPECT_EQ(model.materials[1].material.Diffuse.g, 0.0f);
    }

    stress::CountingDevice device;
    DrawAndDestroy(model, device);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFile, ::testing::ValuesIn(FileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
