// The scene of one frame: transforms, what the effect is handed, technique and passes.
#include <cmath>

#include "viewer_fixture.h"

using fake::config;
using fake::record;
using ::testing::ElementsAre;

namespace {

// Row-major 4 x 4 in double, for expectations built from the textbook formulas.
struct M4 {
    // Indexed m[row][column], the same layout D3DMATRIX uses, so entries compare directly.
    double m[4][4];
};

M4 multiply(const M4& a, const M4& b) {
    // Plain row-by-column product; with Direct3D's row vectors, multiply(world, view) applies
    // world first.
    M4 r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

M4 transpose(const M4& a) {
    M4 r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.m[i][j] = a.m[j][i];
    return r;
}

// Left-handed perspective with the field of view 45 taken as radians.
M4 projection() {
    // Half of 45 is 22.5, and its cotangent is about 1.79259; both diagonal scales use it, which
    // matches an aspect of 1.
    double yScale = std::cos(22.5) / std::sin(22.5);
    // The third column follows from near 3 and far 30: 30 / (30 - 3) = 30/27 and -3 * 30 / 27 =
    // -90/27.
    return M4{
        {{yScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, 30.0 / 27.0, 1}, {0, 0, -90.0 / 27.0, 0}}};
}

// Left-handed look-at from (10, 5, 10) to the origin, up (0, 1, 0).
M4 view() {
    const double r2 = std::sqrt(2.0);
    double x[3] = {-r2 / 2, 0, r2 / 2};
    double y[3] = {-r2 / 6, 2 * r2 / 3, -r2 / 6};
    // Forward is the eye-to-origin direction (-10, -5, -10) divided by its length 15; right is up
    // crossed with forward, normalized, and up is forward crossed with right.
    double z[3] = {-2.0 / 3, -1.0 / 3, -2.0 / 3};
    // The translation row is minus each axis dotted with the eye (10, 5, 10): 0, 0 and 15.
    return M4{{{x[0], y[0], z[0], 0}, {x[1], y[1], z[1], 0}, {x[2], y[2], z[2], 0}, {0, 0, 15, 1}}};
}

M4 rotationY(double theta) {
    double c = std::cos(theta), s = std::sin(theta);
    // Same layout as D3DXMatrixRotationY for row vectors: the sine is negated in the first row and
    // positive in the third.
    return M4{{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
}

void expectMatrixNear(const D3DMATRIX& actual, const M4& expected, double tolerance,
                      const char* what) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance)
                << what << " at row " << i << " column " << j;
}

void expectVectorNear(const D3DXVECTOR4& v, double x, double y, double z, double w,
                      const char* what) {
    EXPECT_NEAR(v.x, x, 1e-4) << what;
    EXPECT_NEAR(v.y, y, 1e-4) << what;
    EXPECT_NEAR(v.z, z, 1e-4) << what;
    // w is expected to be exactly 1, hence the tighter tolerance.
    EXPECT_NEAR(v.w, w, 1e-6) << what;
}

}  // namespace

class SceneTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        startViewer();
    }
};

TEST_F(SceneTest, OneFrameSetsEverythingBeforeBeginThenDrawsEachPass) {
    RenderScene();
    // All state reaches the effect before Begin; inside the single pass the model's buffer is
    // bound with a 56-byte stride and drawn, the 2 matching the square model's triangle count.
    EXPECT_THAT(record.events,
                ElementsAre("SetTransform 3", "SetTransform 256", "effect SetVector lightPosition",
                            "effect SetVector cameraPosition", "effect SetTechnique VuzozoDudizi11",
                            "effect SetMatrix matWVP", "effect SetTexture normalTexture texture#1",
                            "effect SetMatrix matWV", "effect Begin 0x0", "effect Pass 0",
                            "SetStreamSource 0 vertexbuffer#1 0 56", "SetFVF 0x50312",
                            "DrawPrimitive 4 0 2", "effect End"));
}

// What the effect and the device receive at three tick counts: light and camera in model
// space, the transposed matrices, and the projection and world transforms.
TEST_F(SceneTest, HandsTheEffectModelSpacePositionsAndTransposedMatrices) {
    struct Case {
        DWORD ticks;
        double degrees;
        double light[3];
        double camera[3];
    };
    // Degrees are ticks times 0.021 (0.03 then 0.7): 1000 gives 21 and 30000 gives 630; the
    // expected light and camera are the world light (0, 0, 12) and eye (10, 5, 10) turned by the
    // negative angle about Y, so at 630 degrees (sine -1, cosine 0) they become (12, 0, 0) and
    // (10, 5, -10).
    const Case cases[] = {
        {0, 0.0, {0, 0, 12}, {10, 5, 10}},
        {1000,
         21.0,
         {-12 * std::sin(21.0 * M_PI / 180), 0, 12 * std::cos(21.0 * M_PI / 180)},
         {10 * std::cos(21.0 * M_PI / 180) - 10 * std::sin(21.0 * M_PI / 180), 5,
          10 * std::sin(21.0 * M_PI / 180) + 10 * std::cos(21.0 * M_PI / 180)}},
        {30000, 630.0, {12, 0, 0}, {10, 5, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        config.tickCount = c.ticks;
        // Each case overwrites the recorded vectors and matrices, so the maps hold only this
        // case's values.
        RenderScene();

        M4 world = rotationY(c.degrees * M_PI / 180);
        M4 worldView = multiply(world, view());
        expectVectorNear(record.vectors["lightPosition"], c.light[0], c.light[1], c.light[2], 1,
                         "light");
        expectVectorNear(record.vectors["cameraPosition"], c.camera[0], c.camera[1], c.camera[2], 1,
                         "camera");
        // The effect receives world times view, and world times view times projection, both
        // transposed, while the device receives the untransposed world and projection.
        expectMatrixNear(record.matrices["matWV"], transpose(worldView), 1e-4, "matWV");
        expectMatrixNear(record.matrices["matWVP"], transpose(multiply(worldView, projection())),
                         1e-4, "matWVP");
        expectMatrixNear(record.transforms[D3DTS_WORLD], world, 1e-5, "world");
        expectMatrixNear(record.transforms[D3DTS_PROJECTION], projection(), 1e-5, "projection");
    }
    // the field of view is 45 radians, not degrees
    EXPECT_NEAR(record.transforms[D3DTS_PROJECTION].m[0][0], 1.79259, 1e-4);
    EXPECT_NEAR(record.transforms[D3DTS_PROJECTION].m[1][1], 1.79259, 1e-4);
}

TEST_F(SceneTest, TickCountsFromTwoToTheThirtyFirstStillTurnForwards) {
    // A count past 2^31 would be negative if read as a signed 32-bit value; the expected angle
    // repeats the float steps with the same constants, because at about 45 million degrees one
    // float step is several degrees wide.
    const DWORD ticks = 0x80000000u + 12345u;
    config.tickCount = ticks;
    RenderScene();

    float angle = (float)ticks * 0.03f;
    angle = angle * 0.7f;
    ASSERT_GT(angle, 0.0f);
    float yaw = angle * 0.017453292f;
    const D3DMATRIX& world = record.transforms[D3DTS_WORLD];
    EXPECT_NEAR(world.m[0][0], std::cos(yaw), 1e-3);
    EXPECT_NEAR(world.m[0][2], -std::sin(yaw), 1e-3);
    EXPECT_NEAR(record.vectors["lightPosition"].x, -12 * std::sin(yaw), 1e-2);
}

TEST_F(SceneTest, TechniqueFollowsTheRenderMode) {
    struct Case {
        int mode;
        const char* technique;  // none: no SetTechnique call
    };
    // Modes 0 to 2 pick a technique; 3 and -1 pick none, yet the pass still draws once.
    const Case cases[] = {
        {0, "VuzozoDudizi11"}, {1, "Gouraud"}, {2, "Normals"}, {3, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        record.events.clear();
        g_renderMode = c.mode;
        RenderScene();
        std::vector<std::string> calls = fake::eventsStartingWith({"effect SetTechnique"});
        if (c.technique) {
            EXPECT_THAT(calls, ElementsAre(std::string("effect SetTechnique ") + c.technique));
        } else {
            EXPECT_TRUE(calls.empty()) << c.mode;
            // the rest of the frame goes on
            EXPECT_EQ(fake::eventsStartingWith({"DrawPrimitive"}).size(), 1u) << c.mode;
        }
    }
}

TEST_F(SceneTest, DrawsTheModelOnceAfterEveryPass) {
    struct Case {
        UINT passes;
        std::vector<std::string> expected;
    };
    // Each pass i is followed by exactly one draw; with 0 passes Begin goes straight to End.
    const Case cases[] = {
        {0, {"effect Begin 0x0", "effect End"}},
        {1, {"effect Begin 0x0", "effect Pass 0", "DrawPrimitive 4 0 2", "effect End"}},
        {3,
         {"effect Begin 0x0", "effect Pass 0", "DrawPrimitive 4 0 2", "effect Pass 1",
          "DrawPrimitive 4 0 2", "effect Pass 2", "DrawPrimitive 4 0 2", "effect End"}},
    };
    for (const Case& c : cases) {
        record.events.clear();
        config.passes = c.passes;
        RenderScene();
        EXPECT_EQ(fake::eventsStartingWith(
                      {"effect Begin", "effect Pass", "DrawPrimitive", "effect End"}),
                  c.expected)
            << c.passes << " passes";
    }
}

TEST_F(SceneTest, FailedBeginDrawsNothingButStillEnds) {
    config.passes = 2;
    config.beginResult = E_FAIL;
    // With Begin failing and 2 passes reported, no pass starts, yet End is still issued.
    RenderScene();
    EXPECT_THAT(
        fake::eventsStartingWith({"effect Begin", "effect Pass", "DrawPrimitive", "effect End"}),
        ElementsAre("effect Begin 0x0", "effect End"));
}

TEST_F(SceneTest, WithoutAnEffectOnlyTheTransformsAreSet) {
    g_effect->Release();
    g_effect = NULL;
    // The log is cleared after the Release so that only the scene's own calls remain.
    record.events.clear();
    RenderScene();
    EXPECT_THAT(record.events, ElementsAre("SetTransform 3", "SetTransform 256"));
}

TEST_F(SceneTest, MissingNormalMapIsHandedOverAsNoTextureAndTheModelIsStillDrawn) {
    g_normalMap->Release();
    g_normalMap = NULL;
    // A null normal map is still passed to SetTexture and is recorded as a null entry under
    // normalTexture.
    RenderScene();
    EXPECT_EQ(record.textures.count("normalTexture"), 1u);
    EXPECT_EQ(record.textures["normalTexture"], nullptr);
    EXPECT_EQ(fake::eventsStartingWith({"DrawPrimitive"}).size(), 1u);
}
