// Face normals, vertex normals and the vector operations they use.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/obj_model.h"
#include "model_test_util.h"

namespace {

TEST(VectorOperations, ResultsAsDefined) {
    D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(Dot3(a, b), 32.0f);
    EXPECT_EQ(Vec(Subtract3(a, b)), "(-3, -3, -3)");
    EXPECT_EQ(Vec(Cross3(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0))), "(0, 0, 1)");
    EXPECT_EQ(Vec(Cross3(a, b)), "(-3, 6, -3)");
    D3DXVECTOR3 c = a;
    EXPECT_EQ(&AddTo3(c, b), &c);
    EXPECT_EQ(Vec(c), "(5, 7, 9)");
    EXPECT_EQ(&Scale3(c, 2), &c);
    EXPECT_EQ(Vec(c), "(10, 14, 18)");
}

TEST(VectorOperations, DotSumsZThenYThenX) {
    // with z first the large terms cancel before x is added; x first would lose x
    D3DXVECTOR3 a(1, 1e8f, 1e8f), b(1, 1, -1);
    EXPECT_EQ(Dot3(a, b), 1.0f);
}

TEST(VectorOperations, Normalize) {
    struct Case {
        D3DXVECTOR3 v;
        D3DXVECTOR3 unit;
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, 4}, {0, 0, 1}},
        {{0, 0, 0}, {0, 0, 0}},
        {{1e-30f, 0, 0}, {0, 0, 0}},  // squared length rounds to 0
    };
    for (const Case& c : cases) {
        D3DXVECTOR3 v = c.v;
        EXPECT_EQ(&Normalize3(v), &v);
        EXPECT_EQ(Vec(v), Vec(c.unit)) << Vec(c.v);
    }
    // no tolerance: a squared length that is positive at all, however small, gives a
    // unit vector (up to the rounding of a subnormal)
    D3DXVECTOR3 tiny(1e-20f, 0, 0);
    Normalize3(tiny);
    EXPECT_NEAR(tiny.x, 1.0f, 1e-5f);
}

class NormalsTest : public ModelFileTest {};

TEST_F(NormalsTest, FaceAndVertexNormals) {
    struct Case {
        std::string obj;
        std::string faceNormals;    // one per triangle
        std::string vertexNormals;  // one per position
    } cases[] = {
        // one triangle; the direction follows the corner order
        {"v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\n", "(0, 0, 1)", "(0, 0, 1) (0, 0, 1) (0, 0, 1)"},
        {"v 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", "(0, 0, -1)", "(0, 0, -1) (0, 0, -1) (0, 0, -1)"},
        // opposite triangles on the same positions cancel
        {"v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\nf 1 3 2\n", "(0, 0, 1) (0, 0, -1)",
         "(0, 0, 0) (0, 0, 0) (0, 0, 0)"},
        // equal weight per triangle whatever its size: (0, 1/sqrt2, 1/sqrt2)
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1000000\nf 1 2 3\nf 1 4 2\n", "(0, 0, 1) (0, 1, 0)",
         "(0, 0.707106769, 0.707106769) (0, 0.707106769, 0.707106769) "
         "(0, 0, 1) (0, 1, 0)"},
        // a position no triangle names, and a triangle without area
        {"v 0 0 0\nv 2 0 0\nv 0 2 0\nv 5 5 5\nf 1 2 3\nf 1 1 2\n", "(0, 0, 1) (0, 0, 0)",
         "(0, 0, 1) (0, 0, 1) (0, 0, 1) (0, 0, 0)"},
        // no triangles
        {"v 1 2 3\nv 4 5 6\n", "", "(0, 0, 0) (0, 0, 0)"},
    };
    for (const Case& c : cases) {
        model.Destroy();
        ASSERT_EQ(LoadText(c.obj), 0);
        std::string faces, vertices;
        ASSERT_EQ(model.numFaceNormals, model.numTriangles);
        for (uint32_t i = 0; i < model.numFaceNormals; ++i) {
            faces += (i ? " " : "") + Vec(model.faceNormals[i]);
            EXPECT_EQ(model.triangles[i].faceIndex, i);
        }
        ASSERT_EQ(model.numNormals, model.numPositions);
        for (uint32_t i = 0; i < model.numNormals; ++i)
            vertices += (i ? " " : "") + Vec(model.normals[i]);
        EXPECT_EQ(faces, c.faceNormals) << c.obj;
        EXPECT_EQ(vertices, c.vertexNormals) << c.obj;
    }
    EXPECT_EQ(0.707106769f, 1.0f / std::sqrt(2.0f));
}

TEST_F(NormalsTest, NormalLinesAreKeptAndNotRecomputed) {
    ASSERT_EQ(LoadText("v 0 0 0\nv 2 0 0\nv 0 2 0\nvn 1 0 0\nvn 0 1 0\nf 1//2 2//1 3//2\n"), 0);
    EXPECT_EQ(model.numNormals, 2u);
    EXPECT_EQ(Vec(model.normals[0]), "(1, 0, 0)");
    EXPECT_EQ(Vec(model.normals[1]), "(0, 1, 0)");
    EXPECT_EQ(Triangles(model), "p0,1,2 t-1,-1,-1 n1,0,1");
    EXPECT_EQ(Vec(model.faceNormals[0]), "(0, 0, 1)");
}

TEST_F(NormalsTest, RecomputingReplacesTheArrays) {
    ASSERT_EQ(LoadText("v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\n"), 0);
    model.positions[2] = D3DXVECTOR3(0, 0, 2);
    model.ComputeFaceNormals();
    model.ComputeVertexNormals();
    EXPECT_EQ(Vec(model.faceNormals[0]), "(0, -1, 0)");
    EXPECT_EQ(Vec(model.normals[1]), "(0, -1, 0)");
    EXPECT_EQ(model.numFaceNormals, 1u);
    EXPECT_EQ(model.numNormals, 3u);
}

}  // namespace
