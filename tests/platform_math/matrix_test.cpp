// The matrix operations against the values the viewer's frame depends on.
#include "d3dx9_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTolerance = 1e-5f;

D3DXMATRIX fromRows(const float (&v)[16]) {
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = v[i];
    return m;
}

void expectRows(const D3DXMATRIX& m, const float (&v)[16], float tolerance = kTolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(m.m[i / 4][i % 4], v[i], tolerance) << "row " << i / 4 << " column " << i % 4;
    }
}

void expectIdentity(const D3DXMATRIX& m, float tolerance) {
    expectRows(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, tolerance);
}

// A matrix with no special structure: rotation, shear, scale, translation and projection
// terms all present.
const D3DXMATRIX kGeneral = fromRows({2, 1, 0, 0.5f, -1, 3, 1, 0, 0.25f, 0, 1.5f, 2, 4, -2, 1, 1});

TEST(MatrixMultiply, RowTimesColumnAndAliasing) {
    D3DXMATRIX a = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    D3DXMATRIX b = fromRows({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 1, 1, 1});
    const float expected[16] = {5, 8, 13, 4, 13, 20, 29, 8, 21, 32, 45, 12, 29, 44, 61, 16};

    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixMultiply(&out, &a, &b), &out);
    expectRows(out, expected);

    D3DXMATRIX first = a;
    D3DXMatrixMultiply(&first, &first, &b);  // out is the first factor
    expectRows(first, expected);
    D3DXMATRIX second = b;
    D3DXMatrixMultiply(&second, &a, &second);  // out is the second factor
    expectRows(second, expected);
    D3DXMATRIX square = b;
    D3DXMatrixMultiply(&square, &square, &square);
    expectRows(square, {1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 9, 0, 2, 3, 4, 1});
}

TEST(MatrixTranspose, InPlaceAndApart) {
    D3DXMATRIX a = fromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixTranspose(&out, &a), &out);
    expectRows(out, expected);
    EXPECT_EQ(D3DXMatrixTranspose(&a, &a), &a);
    expectRows(a, expected);
}

TEST(MatrixIdentity, SetsEveryElement) {
    D3DXMATRIX m = kGeneral;
    EXPECT_EQ(D3DXMatrixIdentity(&m), &m);
    expectIdentity(m, 0.0f);
}

TEST(MatrixInverse, InverseTimesMatrixIsIdentity) {
    float det = 0;
    D3DXMATRIX inverse;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &det, &kGeneral), &inverse);
    EXPECT_NEAR(det, -26.125f, 1e-4f);  // -209 / 8, by Laplace expansion in exact fractions

    D3DXMATRIX p;
    expectIdentity(*D3DXMatrixMultiply(&p, &inverse, &kGeneral), 1e-5f);
    expectIdentity(*D3DXMatrixMultiply(&p, &kGeneral, &inverse), 1e-5f);

    // no determinant requested; out may be the input
    D3DXMATRIX aliased = kGeneral;
    ASSERT_EQ(D3DXMatrixInverse(&aliased, nullptr, &aliased), &aliased);
    expectRows(aliased,
               {inverse._11, inverse._12, inverse._13, inverse._14, inverse._21, inverse._22,
                inverse._23, inverse._24, inverse._31, inverse._32, inverse._33, inverse._34,
                inverse._41, inverse._42, inverse._43, inverse._44},
               0.0f);
}

TEST(MatrixInverse, SingularLeavesOutUntouched) {
    // the third row is the sum of the first two
    D3DXMATRIX singular = fromRows({1, 2, 3, 0, 4, 5, 6, 0, 5, 7, 9, 0, 1, 1, 1, 1});
    D3DXMATRIX out = kGeneral;
    float det = 7;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    expectRows(out, {2, 1, 0, 0.5f, -1, 3, 1, 0, 0.25f, 0, 1.5f, 2, 4, -2, 1, 1}, 0.0f);

    D3DXMATRIX zero = fromRows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
    EXPECT_EQ(out._11, 2.0f);
}

TEST(MatrixPerspectiveFovLH, ViewerProjection) {
    // 45.0 handed over as radians: cot(22.5) = 1.79259, not the 2.41421 of 45 degrees
    D3DXMATRIX p;
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&p, 45.0f, 1.0f, 3.0f, 30.0f), &p);
    expectRows(p, {1.79259f, 0, 0, 0, 0, 1.79259f, 0, 0, 0, 0, 1.111111f, 1, 0, 0, -3.333333f, 0});

    D3DXMatrixPerspectiveFovLH(&p, 3.14159265f / 2.0f, 2.0f, 1.0f, 11.0f);
    expectRows(p, {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0});
}

TEST(MatrixLookAtLH, ViewerCamera) {
    const D3DXVECTOR3 eye(10, 5, 10), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX v;
    EXPECT_EQ(D3DXMatrixLookAtLH(&v, &eye, &at, &up), &v);
    const float h = std::sqrt(2.0f) / 2.0f;        // xaxis = (-h, 0, h)
    const float s = std::sqrt(2.0f) / 6.0f;        // yaxis = (-s, 4s, -s)
    const float t = 2.0f / 3.0f, o = 1.0f / 3.0f;  // zaxis = (-t, -o, -t)
    expectRows(v, {-h, -s, -t, 0, 0, 4 * s, -o, 0, h, -s, -t, 0, 0, 0, 15, 1});

    // the eye itself lands on the view-space origin, the look-at point 15 units ahead
    D3DXVECTOR4 e(10, 5, 10, 1), out;
    D3DXVec4Transform(&out, &e, &v);
    EXPECT_NEAR(out.x, 0, kTolerance);
    EXPECT_NEAR(out.y, 0, kTolerance);
    EXPECT_NEAR(out.z, 0, kTolerance);
}

TEST(MatrixRotationYawPitchRoll, SingleAxes) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    D3DXMATRIX r;
    EXPECT_EQ(D3DXMatrixRotationYawPitchRoll(&r, 0.5f, 0, 0), &r);
    expectRows(r, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
    D3DXMatrixRotationYawPitchRoll(&r, 0, 0.5f, 0);
    expectRows(r, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
    D3DXMatrixRotationYawPitchRoll(&r, 0, 0, 0.5f);
    expectRows(r, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(MatrixRotationYawPitchRoll, RollThenPitchThenYaw) {
    // x axis, rolled a quarter turn about z -> y, pitched a quarter about x -> z, yawed a
    // quarter about y -> x
    const float quarter = 3.14159265f / 2.0f;
    D3DXMATRIX r;
    D3DXMatrixRotationYawPitchRoll(&r, quarter, quarter, quarter);
    D3DXVECTOR4 x(1, 0, 0, 0), out;
    D3DXVec4Transform(&out, &x, &r);
    EXPECT_NEAR(out.x, 1, kTolerance);
    EXPECT_NEAR(out.y, 0, kTolerance);
    EXPECT_NEAR(out.z, 0, kTolerance);
    // y -> -x by roll, stays -x by pitch, -> z by yaw
    D3DXVECTOR4 y(0, 1, 0, 0);
    D3DXVec4Transform(&out, &y, &r);
    EXPECT_NEAR(out.x, 0, kTolerance);
    EXPECT_NEAR(out.y, 0, kTolerance);
    EXPECT_NEAR(out.z, 1, kTolerance);
}

TEST(Vec4Transform, RowVectorTimesMatrixAllComponents) {
    D3DXVECTOR4 v(1, 2, 3, 4), out;
    EXPECT_EQ(D3DXVec4Transform(&out, &v, &kGeneral), &out);
    // (1,2,3,4) * kGeneral, column by column
    EXPECT_FLOAT_EQ(out.x, 2 - 2 + 0.75f + 16);
    EXPECT_FLOAT_EQ(out.y, 1 + 6 + 0 - 8);
    EXPECT_FLOAT_EQ(out.z, 0 + 2 + 4.5f + 4);
    EXPECT_FLOAT_EQ(out.w, 0.5f + 0 + 6 + 4);
    D3DXVec4Transform(&v, &v, &kGeneral);  // out may be the input
    EXPECT_FLOAT_EQ(v.x, out.x);
    EXPECT_FLOAT_EQ(v.w, out.w);
}

// The light and camera in model space, computed as the viewer's frame does.
struct FrameCase {
    unsigned ticks;
    float angleDegrees;
    D3DXVECTOR4 light;
    D3DXVECTOR4 camera;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.ticks << " ms";
}

class ModelSpacePositions : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ModelSpacePositions, LightAndCamera) {
    const FrameCase& c = GetParam();
    float angle = float(c.ticks) * 0.03f * 0.7f;
    EXPECT_NEAR(angle, c.angleDegrees, 1e-3f);
    float yaw = angle * 0.017453292f;

    D3DXMATRIX world, inverse;
    D3DXMatrixRotationYawPitchRoll(&world, yaw, 0, 0);
    ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &world), nullptr);

    // for a rotation the inverse is the transpose
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &world);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(inverse.m[i / 4][i % 4], transposed.m[i / 4][i % 4], 1e-6f);

    const D3DXVECTOR4 light(0, 0, 12, 1), camera(10, 5, 10, 1);
    D3DXVECTOR4 l, e;
    D3DXVec4Transform(&l, &light, &inverse);
    D3DXVec4Transform(&e, &camera, &inverse);
    EXPECT_NEAR(l.x, c.light.x, 1e-4f);
    EXPECT_NEAR(l.y, c.light.y, 1e-4f);
    EXPECT_NEAR(l.z, c.light.z, 1e-4f);
    EXPECT_NEAR(l.w, 1.0f, 1e-6f);
    EXPECT_NEAR(e.x, c.camera.x, 1e-4f);
    EXPECT_NEAR(e.y, c.camera.y, 1e-4f);
    EXPECT_NEAR(e.z, c.camera.z, 1e-4f);
    EXPECT_NEAR(e.w, 1.0f, 1e-6f);
}

// At 21 degrees: sin = 0.3583679, cos = 0.9335804.
INSTANTIATE_TEST_SUITE_P(Ticks, ModelSpacePositions,
                         ::testing::Values(FrameCase{0, 0.0f, {0, 0, 12, 1}, {10, 5, 10, 1}},
                                           FrameCase{1000,
                                                     21.0f,
                                                     {-12 * 0.3583679f, 0, 12 * 0.9335804f, 1},
                                                     {10 * (0.9335804f - 0.3583679f), 5,
                                                      10 * (0.3583679f + 0.9335804f), 1}},
                                           FrameCase{
                                               30000, 630.0f, {12, 0, 0, 1}, {10, 5, -10, 1}}));

TEST(ViewerMatrices, TickZeroGivesViewTimesProjection) {
    D3DXMATRIX projection, view, world, wv, wvp, vp;
    const D3DXVECTOR3 eye(10, 5, 10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixPerspectiveFovLH(&projection, 45.0f, 1.0f, 3.0f, 30.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixRotationYawPitchRoll(&world, 0, 0, 0);
    expectIdentity(world, 0.0f);
    D3DXMatrixMultiply(&wv, &world, &view);
    D3DXMatrixMultiply(&wvp, &wv, &projection);
    D3DXMatrixMultiply(&vp, &view, &projection);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(wvp.m[i / 4][i % 4], vp.m[i / 4][i % 4]);
    // the origin projects to the centre of the picture at depth (15 * 1.1111 - 3.3333) / 15
    D3DXVECTOR4 origin(0, 0, 0, 1), clip;
    D3DXVec4Transform(&clip, &origin, &wvp);
    EXPECT_NEAR(clip.x / clip.w, 0, kTolerance);
    EXPECT_NEAR(clip.y / clip.w, 0, kTolerance);
    EXPECT_NEAR(clip.z / clip.w, (15 * 30.0f / 27 - 90.0f / 27) / 15, kTolerance);
}

}  // namespace
