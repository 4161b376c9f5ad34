// One whole frame: clear, scene, the four text lines, present.
#include "viewer_fixture.h"

using fake::config;
using fake::record;
using ::testing::ElementsAre;

// Every frame test starts from a viewer already through start-up, with the event log and message
// boxes emptied by startViewer.
class FrameTest : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        startViewer();
    }
};

// Only the listed prefixes are kept, so the scene's own calls between BeginScene and effect End
// drop out; the text is drawn inside the scene, after the effect ends and before EndScene, and all
// four Present arguments are null.
TEST_F(FrameTest, ClearsDrawsTheSceneThenTheTextAndPresents) {
    RenderFrame();
    std::vector<std::string> frame = fake::eventsStartingWith(
        {"Clear", "BeginScene", "effect End", "font", "EndScene", "Present"});
    EXPECT_THAT(frame,
                ElementsAre("Clear 0 (nil) 0x3 0x00707070 1 0", "BeginScene", "effect End",
                            "font Begin", "font DrawTextA Object Space Bump Mapping",
                            "font DrawTextA hit 1, 2, or 3 for render modes, A or B for models",
                            "font DrawTextA render mode: normal mapper",
                            "font DrawTextA vertices: 4, triangles: 2", "font End", "EndScene",
                            "Present (nil) (nil) (nil) (nil)"));
}

TEST_F(FrameTest, LinesStartAtLeftFiveEveryTwentyPixelsInWhite) {
    RenderFrame();
    ASSERT_EQ(record.drawTexts.size(), 4u);
    // Each line's top is 5 plus 20 times its index: 5, 25, 45, 65.
    const LONG tops[4] = {5, 25, 45, 65};
    for (int i = 0; i < 4; i++) {
        const fake::DrawTextCall& call = record.drawTexts[i];
        EXPECT_EQ(call.rect.left, 5) << i;
        EXPECT_EQ(call.rect.top, tops[i]) << i;
        EXPECT_EQ(call.rect.right, 0) << i;
        EXPECT_EQ(call.rect.bottom, 0) << i;
        // A count of -1 tells DrawText to read the string up to its terminating null.
        EXPECT_EQ(call.count, -1) << i;
        EXPECT_EQ(call.format, (DWORD)DT_SINGLELINE) << i;
        EXPECT_EQ(call.color, 0xFFFFFFFFu) << i;
    }
}

TEST_F(FrameTest, ThirdLineNamesTheRenderMode) {
    const char* const texts[3] = {"render mode: normal mapper", "render mode: gouraud shading",
                                  "render mode: show normals"};
    for (int mode = 0; mode < 3; mode++) {
        // The list is cleared for each mode so that index 2 is always this frame's third line.
        record.drawTexts.clear();
        g_renderMode = mode;
        RenderFrame();
        ASSERT_EQ(record.drawTexts.size(), 4u);
        EXPECT_EQ(record.drawTexts[2].text, texts[mode]);
    }
}

TEST_F(FrameTest, FourthLineCountsPositionsAndTrianglesOfTheCurrentModel) {
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"dragon", "vertices: 4, triangles: 2"},
        {"bunny", "vertices: 5, triangles: 3"},
        {"missing", "vertices: 0, triangles: 0"},
    };
    for (const Case& c : cases) {
        // Loading by name swaps the model before the frame; a name with no file behind it yields
        // an empty model, hence the zero counts.
        LoadModelByName(c.name);
        record.drawTexts.clear();
        RenderFrame();
        ASSERT_EQ(record.drawTexts.size(), 4u);
        EXPECT_EQ(record.drawTexts[3].text, c.line);
    }
}

TEST_F(FrameTest, WithoutAFontTheFrameHasNoText) {
    // Dropping the font leaves the scene and Present in place; only the text is skipped.
    g_font->Release();
    g_font = NULL;
    RenderFrame();
    EXPECT_TRUE(fake::eventsStartingWith({"font"}).empty());
    EXPECT_EQ(fake::eventsStartingWith({"DrawPrimitive"}).size(), 1u);
    EXPECT_EQ(fake::eventsStartingWith({"Present"}).size(), 1u);
}

TEST_F(FrameTest, WithoutAnEffectTheFrameHasBackgroundAndTextOnly) {
    g_effect->Release();
    g_effect = NULL;
    RenderFrame();
    // Two frames give 8 DrawTextA calls, 4 each, and still no message box, so a missing effect is
    // not reported frame after frame.
    RenderFrame();
    EXPECT_TRUE(fake::eventsStartingWith({"DrawPrimitive", "effect"}).empty());
    EXPECT_EQ(fake::eventsStartingWith({"font DrawTextA"}).size(), 8u);
    EXPECT_TRUE(record.messageBoxes.empty());
}

TEST_F(FrameTest, ReturnsThePresentStatus) {
    config.presentResult = D3DERR_DEVICELOST;
    // RenderFrame's result follows Present from one frame to the next: first a lost device, then
    // success.
    EXPECT_EQ(RenderFrame(), D3DERR_DEVICELOST);
    config.presentResult = D3D_OK;
    EXPECT_EQ(RenderFrame(), D3D_OK);
}
