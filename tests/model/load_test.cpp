// Loading a model file: the counting pass, the value pass, indices, groups and materials.
#include <gtest/gtest.h>

#include <string>

#include "model/obj_model.h"
#include "model_test_util.h"

namespace {

class LoadTest : public ModelFileTest {};

const std::string THREE_POSITIONS = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

TEST_F(LoadTest, CountsAndGroups) {
    struct Case {
        std::string obj;
        const char* counts;
        std::string groups;
    } cases[] = {
        // empty files, comments only
        {"", "v0 vn0 vx0 vt0 t0 fn0 m0", "'default' m0 []"},
        {"# only\n# comments\n", "v0 vn0 vx0 vt0 t0 fn0 m0", "'default' m0 []"},
        // every value line counts, whatever follows its keyword
        {"v 1 2 3\nvn 0 0 1\nvn\nvt 0 0\nv\n", "v2 vn2 vx0 vt1 t0 fn0 m0", "'default' m0 []"},
        {"vx\nvx 1\n", "v0 vn0 vx2 vt0 t0 fn0 m0", "'default' m0 []"},
        // a face of n vertex tokens makes n - 2 triangles
        {THREE_POSITIONS + "v 1 1 0\nv 2 2 0\nf 1 2 3 4 5\n", "v5 vn5 vx0 vt0 t3 fn3 m0",
         "'default' m0 [0 1 2]"},
        // faces before the first group statement are the group "default"'s
        {"f 1 2 3\ng body\nf 1 2 3\nf 1 2 3\n", "v0 vn0 vx0 vt0 t3 fn3 m0",
         "' body' m0 [1 2], 'default' m0 [0]"},
        // a group name keeps its leading blanks; "g default" is not the group "default"
        {"g body\ng  body\ng default\nf 1 2 3\n", "v0 vn0 vx0 vt0 t1 fn1 m0",
         "' default' m0 [0], '  body' m0 [], ' body' m0 [], 'default' m0 []"},
        {"g a b\nf 1 2 3\n", "v0 vn0 vx0 vt0 t1 fn1 m0", "' a b' m0 [0], 'default' m0 []"},
        {"g\tb\n", "v0 vn0 vx0 vt0 t0 fn0 m0", "'\tb' m0 [], 'default' m0 []"},
        // a group named again becomes current again; its list goes on
        {"g a\nf 1 2 3\ng b\nf 1 2 3\ng a\nf 1 2 3\n", "v0 vn0 vx0 vt0 t3 fn3 m0",
         "' b' m0 [1], ' a' m0 [0 2], 'default' m0 []"},
        // the last line without a line feed loses its last real character
        {"f 1 2 3\ng body", "v0 vn0 vx0 vt0 t1 fn1 m0", "' bod' m0 [], 'default' m0 [0]"},
        {"g", "v0 vn0 vx0 vt0 t0 fn0 m0", "'' m0 [], 'default' m0 []"},
        {"g\nf 1 2 3\n", "v0 vn0 vx0 vt0 t1 fn1 m0", "'' m0 [0], 'default' m0 []"},
        {"gxyz", "v0 vn0 vx0 vt0 t0 fn0 m0", "'gxy' m0 [], 'default' m0 []"},
        // a group line longer than 127 characters: its first 127 less one make the name,
        // the rest is read as tokens
        {"g " + std::string(200, 'n') + "\nf 1 2 3\n", "v0 vn0 vx0 vt0 t1 fn1 m0",
         "' " + std::string(125, 'n') + "' m0 [0], 'default' m0 []"},
        // statements by their first character
        {"fo 1 2 3\nfoo\n", "v0 vn0 vx0 vt0 t2 fn2 m0", "'default' m0 [0 1]"},
        {"s 1\no obj\nl 1 2\nusemtl x\n", "v0 vn0 vx0 vt0 t0 fn0 m0", "'default' m0 []"},
        // a face takes the numbers of the lines after it for as long as they begin one
        {"f 1 2 3\n4 5\n", "v0 vn0 vx0 vt0 t3 fn3 m0", "'default' m0 [0 1 2]"},
        {"f 1 2 3\n4 5\ng x\n", "v0 vn0 vx0 vt0 t3 fn3 m0", "' x' m0 [], 'default' m0 [0 1 2]"},
        // a face with fewer than three vertices still counts one triangle
        {"f 1\n", "v0 vn0 vx0 vt0 t1 fn1 m0", "'default' m0 [0]"},
        {"f", "v0 vn0 vx0 vt0 t1 fn1 m0", "'default' m0 [0]"},
        {"f 1 2 3", "v0 vn0 vx0 vt0 t1 fn1 m0", "'default' m0 [0]"},
        // a tab does not end a vertex: the skip swallows the next vertex token
        {"f 1\t2 3 4\n", "v0 vn0 vx0 vt0 t1 fn1 m0", "'default' m0 [0]"},
        // a comment longer than 127 characters: the rest is read as statements
        {"# " + std::string(126, 'x') + "f 1 2 3\n", "v0 vn0 vx0 vt0 t1 fn1 m0",
         "'default' m0 [0]"},
        {"# " + std::string(125, 'x') + "f 1 2 3\n", "v0 vn0 vx0 vt0 t0 fn0 m0", "'default' m0 []"},
        // a second statement on a value line is skipped by both passes
        {"v 1 2 3 f 1 1 1\n", "v1 vn1 vx0 vt0 t0 fn0 m0", "'default' m0 []"},
        {"v 1 2 3 g x\nf 1 1 1\n", "v1 vn1 vx0 vt0 t1 fn1 m0", "'default' m0 [0]"},
        {"v\n1 2 3 f 1 1 1\n", "v1 vn1 vx0 vt0 t0 fn0 m0", "'default' m0 []"},
        // CR LF reads as one line end
        {"g body\r\nf 1 2 3\r\n", "v0 vn0 vx0 vt0 t1 fn1 m0", "' body' m0 [0], 'default' m0 []"},
    };
    for (const Case& c : cases) {
        model.Destroy();
        ASSERT_EQ(LoadText(c.obj), 0) << c.obj;
        EXPECT_EQ(Counts(model), c.counts) << "file:\n" << c.obj;
        EXPECT_EQ(Groups(model), c.groups) << "file:\n" << c.obj;
        EXPECT_EQ(model.materialLibrary, nullptr);
    }
}

TEST_F(LoadTest, FaceIndices) {
    // "vn" first keeps the file's normal indices (no vertex normals are computed)
    const std::string VN = "vn 0 0 1\n";
    struct Case {
        std::string obj;
        const char* triangles;
    } cases[] = {
        // the four forms, chosen by the first vertex token
        {VN + "f 1 2 3\n", "p0,1,2 t-1,-1,-1 n-1,-1,-1"},
        {VN + "f 3//7 4//8 5//9\n", "p2,3,4 t-1,-1,-1 n6,7,8"},
        {VN + "f 3/5/7 4/6/8 5/7/9\n", "p2,3,4 t4,5,6 n6,7,8"},
        {VN + "f 3/5 4/6 5/7\n", "p2,3,4 t4,5,6 n-1,-1,-1"},
        {VN + "f 1/2//3 4//5 6//7\n", "p0,3,5 t-1,-1,-1 n-1,4,6"},  // "//" anywhere
        {VN + "f 1 2/2/2 3//3\n", "p0,1,2 t-1,-1,-1 n-1,-1,-1"},
        // fans
        {VN + "f 1 2 3 4 5\n",
         "p0,1,2 t-1,-1,-1 n-1,-1,-1; p0,2,3 t-1,-1,-1 n-1,-1,-1; "
         "p0,3,4 t-1,-1,-1 n-1,-1,-1"},
        {VN + "f 1/1/1 2/2/2 3/3/3 4/4/4\n", "p0,1,2 t0,1,2 n0,1,2; p0,2,3 t0,2,3 n0,2,3"},
        {VN + "f 1 2 3\n4 5\n",
         "p0,1,2 t-1,-1,-1 n-1,-1,-1; p0,2,3 t-1,-1,-1 n-1,-1,-1; "
         "p0,3,4 t-1,-1,-1 n-1,-1,-1"},
        {VN + "f 1\t2 3 4\n", "p0,2,3 t-1,-1,-1 n-1,-1,-1"},
        // negative numbers are not counted back: -1 is the index base - 2
        {VN + "f -1 -2 -3\n", "p-2,-3,-4 t-1,-1,-1 n-1,-1,-1"},
        // numbers a read did not convert keep the face's earlier numbers (0 at its start)
        {VN + "f 1/1/1 2/2 3/3/3\n", "p0,1,2 t0,1,2 n0,0,2"},
        {VN + "f 5\n", "p4,4,4 t-1,-1,-1 n-1,-1,-1"},
        {VN + "f", "p-1,-1,-1 t-1,-1,-1 n-1,-1,-1"},
        // a number beyond the 32-bit range wraps as "%d" gives it
        {VN + "f 4294967297 2 3\n", "p0,1,2 t-1,-1,-1 n-1,-1,-1"},
        // faces before any value statement, and blocks opened by "vt" lines
        {"f 1 2 3\n" + VN, "p0,1,2 t-1,-1,-1 n-1,-1,-1"},
        {VN + THREE_POSITIONS + "f 1 2 3\nvt 0 0\n" + "v 0 0 0\nf 1 2 3\n",
         "p0,1,2 t-1,-1,-1 n-1,-1,-1; p3,4,5 t-1,-1,-1 n-1,-1,-1"},
        {VN + THREE_POSITIONS + "f 1 2 3\ng x\nf 1 2 3\n",  // no value line: the base stays
         "p0,1,2 t-1,-1,-1 n-1,-1,-1; p0,1,2 t-1,-1,-1 n-1,-1,-1"},
        // the two-block example: numbers count from the latest block's first position,
        // for texture coordinates too (normal indices are the computed ones)
        {THREE_POSITIONS + "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n" +
             "v 0 0 1\nv 1 0 1\nv 0 1 1\nv 1 1 1\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n" +
             "f 1/1 2/2 3/3 4/4\nf 4/4 3/3 1/1\n",
         "p0,1,2 t0,1,2 n0,1,2; p3,4,5 t3,4,5 n3,4,5; p3,5,6 t3,5,6 n3,5,6; "
         "p6,5,3 t6,5,3 n6,5,3"},
        // without normal and tangent-frame lines the normal indices become the position
        // indices
        {THREE_POSITIONS + "f 1//3 2//2 3//1\n", "p0,1,2 t-1,-1,-1 n0,1,2"},
    };
    for (const Case& c : cases) {
        model.Destroy();
        ASSERT_EQ(LoadText(c.obj), 0) << c.obj;
        EXPECT_EQ(Triangles(model), c.triangles) << "file:\n" << c.obj;
    }
}

TEST_F(LoadTest, ValueLines) {
    // numbers are decimal: "0x10" is the number 0, and "nan" or "inf" is none, which ends
    // the statement's numbers (the missing components are 0)
    ASSERT_EQ(LoadText("v 1 2 3 1\nv 4 5 6\nv\n7 8 9\nv 1\nv -1.5e1 .5 0x10\n"
                       "vt 0.25 0.75 1\nvt 1\n"
                       "vx 0 0 1 1 0 0 0 1 0\nvx 1 2 3 4 5 6 7 8 9 10\n"
                       "v 0x10 1 2\nv nan 1 2\nv 3 inf 4\nv 1e 5 6\n"),
              0);
    EXPECT_EQ(Counts(model), "v9 vn0 vx2 vt2 t0 fn0 m0");
    const char* positions[] = {"(1, 2, 3)", "(4, 5, 6)", "(7, 8, 9)", "(1, 0, 0)", "(-15, 0.5, 0)",
                               "(0, 0, 0)", "(0, 0, 0)", "(3, 0, 0)", "(1, 0, 0)"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Vec(model.positions[i]), positions[i]) << i;
    EXPECT_EQ(model.texCoords[0][0], 0.25f);
    EXPECT_EQ(model.texCoords[0][1], 0.75f);
    EXPECT_EQ(model.texCoords[1][0], 1.0f);
    EXPECT_EQ(model.texCoords[1][1], 0.0f);
    EXPECT_EQ(Vec(model.normals[0]), "(0, 0, 1)");
    EXPECT_EQ(Vec(model.tangents[0]), "(1, 0, 0)");
    EXPECT_EQ(Vec(model.binormals[0]), "(0, 1, 0)");
    EXPECT_EQ(Vec(model.normals[1]), "(1, 2, 3)");
    EXPECT_EQ(Vec(model.tangents[1]), "(4, 5, 6)");
    EXPECT_EQ(Vec(model.binormals[1]), "(7, 8, 9)");
}

TEST_F(LoadTest, NormalLinesBesideTangentFramesShareOneArrayOfTheFramesSize) {
    ASSERT_EQ(LoadText("vn 1 0 0\nvn 0 1 0\nvn 0 0 1\nvx 0 0 1 1 0 0 0 1 0\n"
                       "vx 0 0 1 1 0 0 0 1 0\n"),
              0);
    // the array has the two frames' elements; the normal lines beyond them are dropped,
    // and at an index that both reach the later line wins
    EXPECT_EQ(Counts(model), "v0 vn2 vx2 vt0 t0 fn0 m0");
    EXPECT_EQ(Vec(model.normals[0]), "(0, 0, 1)");
    EXPECT_EQ(Vec(model.normals[1]), "(0, 0, 1)");
}

TEST_F(LoadTest, TangentFramesWithoutNormalLinesKeepTheFileIndices) {
    ASSERT_EQ(LoadText(THREE_POSITIONS + "vx 0 0 1 1 0 0 0 1 0\nvt 0 0\nf 1/1/1 2/1/1 3/1/1\n"), 0);
    EXPECT_EQ(model.numNormals, 0u);
    EXPECT_EQ(Triangles(model), "p0,1,2 t0,0,0 n0,0,0");
}

TEST_F(LoadTest, GroupMaterials) {
    dir.Write("lib.mtl", "newmtl red\nnewmtl blue\n");
    struct Case {
        std::string obj;
        const char* groups;
    } cases[] = {
        // a use statement inside a group gives the whole group its material
        {"usemtl red\ng body\nf 1 2 3\nusemtl blue\nf 1 2 3\n",
         "' body' m2 [0 1], 'default' m1 []"},
        // before the first group statement: the group "default"
        {"usemtl blue\nf 1 2 3\n", "'default' m2 [0]"},
        // a name no record has: 0
        {"usemtl blue\nusemtl green\n", "'default' m0 []"},
        // each group statement gives its group the current material
        {"usemtl red\ng a\ng b\nusemtl blue\n", "' b' m2 [], ' a' m1 [], 'default' m1 []"},
        {"g a\nusemtl red\ng b\nusemtl blue\ng a\n", "' b' m2 [], ' a' m2 [], 'default' m0 []"},
        // the name rule: the second word, else the only one
        {"usemtl red blue\n", "'default' m2 []"},
        {"usemtl", "'default' m0 []"},
    };
    for (const Case& c : cases) {
        model.Destroy();
        ASSERT_EQ(LoadText("mtllib lib.mtl\n" + c.obj), 0) << c.obj;
        EXPECT_EQ(Groups(model), c.groups) << "file:\n" << c.obj;
    }
}

TEST_F(LoadTest, IndicesOutsideTheArraysAreStoredAndNeverFollowed) {
    // positions that do not exist: the face normal and the vertex normals stay zero
    ASSERT_EQ(LoadText(THREE_POSITIONS + "f 1 2 9\nf 0 1 2\nf -5 1 2\nf 1 2 3\n"), 0);
    EXPECT_EQ(Counts(model), "v3 vn3 vx0 vt0 t4 fn4 m0");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Vec(model.faceNormals[i]), "(0, 0, 0)") << i;
    EXPECT_EQ(Vec(model.faceNormals[3]), "(0, 0, 1)");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Vec(model.normals[i]), "(0, 0, 1)") << i;
    model.FitToBox();
}

}  // namespace
