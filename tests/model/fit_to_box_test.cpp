// Fitting the positions into the box centred on the origin with a largest side of 10.
#include <gtest/gtest.h>

#include <string>

#include "model/obj_model.h"
#include "model_test_util.h"

namespace {

class FitToBoxTest : public ModelFileTest {};

TEST_F(FitToBoxTest, PositionsAfterTheFit) {
    struct Case {
        const char* obj;
        std::string positions;
    } cases[] = {
        {"v -3 1 2\nv 5 1 2\nv 1 3 0\n", "(-5, -1.25, 1.25) (5, -1.25, 1.25) (0, 1.25, -1.25)"},
        // equal extents on all axes, negative coordinates
        {"v -2 -2 -2\nv 0 0 0\n", "(-5, -5, -5) (5, 5, 5)"},
        {"v -10 -20 -30\nv -8 -18 -28\n", "(-5, -5, -5) (5, 5, 5)"},
        // flat along two axes: fitted by the third, the flat axes end at 0
        {"v 7 3 1\nv 7 3 5\n", "(0, 0, -5) (0, 0, 5)"},
        // an unused position widens the box all the same
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 4 0 0\nf 1 2 3\n",
         "(-5, -1.25, 0) (-2.5, -1.25, 0) (-5, 1.25, 0) (5, -1.25, 0)"},
        // a box without size: moved to the origin, not scaled
        {"v 3 4 5\n", "(0, 0, 0)"},
        {"v 3 4 5\nv 3 4 5\n", "(0, 0, 0) (0, 0, 0)"},
        // a box that is not finite (a number beyond the float range): left where it is
        {"v 1e39 0 0\nv 1 2 3\n", "(inf, 0, 0) (1, 2, 3)"},
        // "nan" and "inf" are no numbers: the line is a position (0, 0, 0), and the box is
        // finite
        {"v nan 1 2\nv 2 4 4\n", "(-2.5, -5, -5) (2.5, 5, 5)"},
        {"v -inf 1 2\nv 2 4 4\n", "(-2.5, -5, -5) (2.5, 5, 5)"},
        // no positions
        {"", ""},
    };
    for (const Case& c : cases) {
        model.Destroy();
        ASSERT_EQ(LoadText(c.obj), 0);
        model.FitToBox();
        std::string positions;
        for (uint32_t i = 0; i < model.numPositions; ++i)
            positions += (i ? " " : "") + Vec(model.positions[i]);
        EXPECT_EQ(positions, c.positions) << c.obj;
    }
}

TEST_F(FitToBoxTest, ASecondFitChangesNoMoreThanRounding) {
    ASSERT_EQ(LoadText("v 0.1 0.2 0.3\nv 1.7 -0.4 2.9\nv -3.3 1.1 0.05\n"), 0);
    model.FitToBox();
    D3DXVECTOR3 first[3] = {model.positions[0], model.positions[1], model.positions[2]};
    model.FitToBox();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(model.positions[i].x, first[i].x, 1e-5);
        EXPECT_NEAR(model.positions[i].y, first[i].y, 1e-5);
        EXPECT_NEAR(model.positions[i].z, first[i].z, 1e-5);
    }
}

TEST(FitToBox, AConstructedModelIsLeftAsItIs) {
    ObjModel m;
    m.FitToBox();
    EXPECT_EQ(m.numPositions, 0u);
    EXPECT_EQ(m.positions, nullptr);
}

}  // namespace
