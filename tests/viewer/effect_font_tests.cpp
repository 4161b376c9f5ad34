// The effect file's compilation and the text font, with their failure boxes.
#include "viewer_fixture.h"

using fake::config;
using fake::record;
using ::testing::ElementsAre;

// Each test starts from a started viewer that keeps its device but has lost its effect and font,
// so the code under test makes them again and its calls are checked against a log and font list
// that begin empty.
class EffectAndFontTest : public ViewerTest {
protected:
    // Only the device: what InitGraphics has made before the effect and the font.
    void SetUp() override {
        ViewerTest::SetUp();
        startViewer();
        // The objects made during start-up stay in the registry, so the ones made again in these
        // tests are numbered #2 while the device stays device#1.
        g_effect->Release();
        g_effect = NULL;
        g_font->Release();
        g_font = NULL;
        record.events.clear();
        record.createFonts.clear();
    }
};

TEST_F(EffectAndFontTest, CompiledEffectShowsNoBox) {
    LoadEffectFile();
    EXPECT_EQ(fake::nameOf(g_effect), "effect#2");
    EXPECT_TRUE(record.messageBoxes.empty());
    EXPECT_THAT(record.events,
                ElementsAre("D3DXCreateEffectFromFileA device#1 ryv.fx defines=(nil) "
                            "include=(nil) flags=0 pool=(nil)"));
}

// The fake hands back an error buffer even when compilation succeeds. A reference count of 0 shows
// the buffer was released, and the absence of any GetBufferPointer event shows its text was never
// read.
TEST_F(EffectAndFontTest, ErrorBufferHandedBackWithSuccessIsReleasedUnread) {
    config.effectErrors = "warning X3206: implicit truncation";
    LoadEffectFile();
    EXPECT_NE(g_effect, nullptr);
    EXPECT_TRUE(record.messageBoxes.empty());
    std::vector<IUnknown*> buffers = fake::objectsOfKind("buffer");
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(fake::refsOf(buffers[0]), 0);
    EXPECT_TRUE(fake::eventsStartingWith({"GetBufferPointer"}).empty());
}

TEST_F(EffectAndFontTest, CompileErrorShowsTheCompilersTextOnce) {
    config.effectResult = E_FAIL;
    config.effectErrors = "ryv.fx(12,5): error X3000: syntax error: unexpected token '}'";
    LoadEffectFile();

    EXPECT_EQ(g_effect, nullptr);
    // The box has no owner window, and its text is exactly the compiler's text held in the error
    // buffer.
    ASSERT_EQ(record.messageBoxes.size(), 1u);
    EXPECT_EQ(record.messageBoxes[0].owner, nullptr);
    EXPECT_EQ(record.messageBoxes[0].text, config.effectErrors);
    EXPECT_EQ(record.messageBoxes[0].caption, "Fx Compile Error");
    EXPECT_EQ(record.messageBoxes[0].type, (UINT)MB_ICONWARNING);
    std::vector<IUnknown*> buffers = fake::objectsOfKind("buffer");
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(fake::refsOf(buffers[0]), 0);
    // the box is shown before the buffer that holds its text goes
    EXPECT_THAT(
        fake::eventsStartingWith({"MessageBoxA", "Release"}),
        ElementsAre(::testing::StartsWith("MessageBoxA Fx Compile Error"), "Release buffer#1"));
}

// With effectResult failing and no error text configured, the fake hands back no buffer, so the
// box has to carry the viewer's own text naming the file.
TEST_F(EffectAndFontTest, MissingEffectFileSaysItCouldNotBeRead) {
    config.effectResult = E_FAIL;
    LoadEffectFile();
    EXPECT_EQ(g_effect, nullptr);
    ASSERT_EQ(record.messageBoxes.size(), 1u);
    EXPECT_EQ(record.messageBoxes[0].caption, "Fx Compile Error");
    EXPECT_EQ(record.messageBoxes[0].text, "ryv.fx: the effect file could not be read");
    EXPECT_EQ(record.messageBoxes[0].type, (UINT)MB_ICONWARNING);
}

// Each expected height is 11 points at the given resolution, rounded: 11*96/72 = 14.67 gives 15,
// 11*120/72 = 18.33 gives 18, 11*144/72 gives 22, and 11*72/72 gives 11. The font is requested
// with the negated value.
TEST_F(EffectAndFontTest, FontHeightIsElevenPointsAtTheScreensResolution) {
    struct Case {
        int pixelsPerInch;
        int height;
    };
    const Case cases[] = {{96, 15}, {120, 18}, {144, 22}, {72, 11}};
    for (const Case& c : cases) {
        record.createFonts.clear();
        config.pixelsPerInch = c.pixelsPerInch;
        CreateHudFont();
        ASSERT_EQ(record.createFonts.size(), 1u);
        EXPECT_EQ(record.createFonts[0].height, -c.height) << c.pixelsPerInch;
        // The case's font is released and cleared so that the next case starts from no font.
        g_font->Release();
        g_font = NULL;
    }
}

TEST_F(EffectAndFontTest, FontIsTahomaWithDefaultsAndTheGdiFontIsDeletedAfter) {
    CreateHudFont();
    ASSERT_EQ(record.createFonts.size(), 1u);
    const fake::CreateFontCall& f = record.createFonts[0];
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.escapement, 0);
    EXPECT_EQ(f.orientation, 0);
    EXPECT_EQ(f.weight, FW_DONTCARE);
    EXPECT_EQ(f.italic, 0u);
    EXPECT_EQ(f.underline, 0u);
    EXPECT_EQ(f.strikeOut, 0u);
    EXPECT_EQ(f.charSet, (DWORD)DEFAULT_CHARSET);
    EXPECT_EQ(f.outPrecision, (DWORD)OUT_DEFAULT_PRECIS);
    EXPECT_EQ(f.clipPrecision, (DWORD)CLIP_DEFAULT_PRECIS);
    EXPECT_EQ(f.quality, (DWORD)DEFAULT_QUALITY);
    EXPECT_EQ(f.pitchAndFamily, (DWORD)(DEFAULT_PITCH | FF_DONTCARE));
    EXPECT_EQ(f.face, "Tahoma");
    // The screen's device context is released before the GDI font is made. The GDI font handed to
    // D3DXCreateFont is deleted after it; 90 in the log is the LOGPIXELSY index.
    EXPECT_THAT(record.events,
                ElementsAre("GetDC (nil)", "GetDeviceCaps 0x3000 90", "ReleaseDC (nil) 0x3000",
                            "CreateFontA -15 Tahoma", "D3DXCreateFont device#1 0x7000",
                            "DeleteObject 0x7000"));
    EXPECT_EQ(fake::nameOf(g_font), "font#2");
    EXPECT_TRUE(record.messageBoxes.empty());
}

// When CreateFontA returns null, no D3DX font is attempted and no GDI font is deleted.
TEST_F(EffectAndFontTest, NoGdiFontShowsTheBoxOnceAndMakesNoD3dxFont) {
    config.createFontFails = true;
    CreateHudFont();
    EXPECT_EQ(g_font, nullptr);
    ASSERT_EQ(record.messageBoxes.size(), 1u);
    EXPECT_EQ(record.messageBoxes[0].text, "error creating font");
    EXPECT_EQ(record.messageBoxes[0].caption, "REZadE3Z9");
    EXPECT_EQ(record.messageBoxes[0].type, (UINT)MB_OK);
    EXPECT_TRUE(fake::eventsStartingWith({"D3DXCreateFont", "DeleteObject"}).empty());
}

// The box falls between the failed D3DXCreateFont and the DeleteObject, so the GDI font is deleted
// on the failure path too.
TEST_F(EffectAndFontTest, D3dxFontFailureShowsTheBoxOnceAndStillDeletesTheGdiFont) {
    config.fontResult = E_OUTOFMEMORY;
    CreateHudFont();
    EXPECT_EQ(g_font, nullptr);
    ASSERT_EQ(record.messageBoxes.size(), 1u);
    EXPECT_EQ(record.messageBoxes[0].text, "error creating font");
    EXPECT_EQ(record.messageBoxes[0].caption, "REZadE3Z9");
    EXPECT_EQ(record.messageBoxes[0].type, (UINT)MB_OK);
    EXPECT_THAT(fake::eventsStartingWith({"D3DXCreateFont", "MessageBoxA", "DeleteObject"}),
                ElementsAre("D3DXCreateFont device#1 0x7000",
                            "MessageBoxA REZadE3Z9 0: error creating font", "DeleteObject 0x7000"));
}

TEST_F(EffectAndFontTest, FailuresLetStartUpGoOn) {
    // reset() empties the registry, the log and the configuration, so InitGraphics runs against a
    // fresh fake in which both the effect and the font fail. Each failure shows its own box, and
    // the device is still made.
    ReleaseResources();
    fake::reset();
    config.effectResult = E_FAIL;
    config.fontResult = E_FAIL;
    g_window = fake::windowHandle();
    InitGraphics();
    EXPECT_EQ(g_effect, nullptr);
    EXPECT_EQ(g_font, nullptr);
    EXPECT_NE(g_device, nullptr);
    EXPECT_EQ(record.messageBoxes.size(), 2u);
}
