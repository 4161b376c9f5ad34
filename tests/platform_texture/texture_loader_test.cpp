// The texture loader: every supported file form decodes texel-exact (JPEG: near), the
// texture gets the loader's defaults and a box-filtered mip chain, and bad files fail
// without touching the out-parameter or reading past the bytes given.
#include "d3dx9_texture.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "image_files.h"
#include "recording_device.h"
#include "texture/image_decoder.h"

namespace {

using image_files::Expected;
using platform::Image;
using testing_device::RecordingDevice;
using testing_device::RecordingTexture;

// The decoder gets a heap copy of exactly the file's bytes, so that ASan sees any read
// past its end.
HRESULT decodeExact(const std::vector<uint8_t>& file, Image* image) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() ? file.size() : 1]);
    std::copy(file.begin(), file.end(), copy.get());
    return platform::decodeImage(copy.get(), file.size(), image);
}

void expectTexels(const Image& image, const Expected& expected, int tolerance = 0) {
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    ASSERT_EQ(image.texels.size(), expected.texels.size());
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < image.texels.size(); ++i) {
        int d = std::abs(int(image.texels[i]) - int(expected.texels[i]));
        if (d > worst) worst = d, worstAt = i;
    }
    EXPECT_LE(worst, tolerance) << "texel " << worstAt / 4 % image.width << ","
                                << worstAt / 4 / image.width << " channel " << worstAt % 4;
}

// ---- BMP ----------------------------------------------------------------------------

class BmpForms : public ::testing::TestWithParam<image_files::BmpForm> {};

// Each form is decoded at three widths with height 3. Both the alpha flag and every texel must
// match what makeBmp reports it wrote.
TEST_P(BmpForms, DecodeTexelExact) {
    const auto& form = GetParam();
    // odd sizes, so that rows carry padding and sub-byte indices end mid-byte
    for (uint32_t width : {1u, 5u, 13u}) {
        Expected expected;
        // makeBmp fills expected with the texels the file holds, so the check does not depend on
        // how each form lays out its bytes.
        std::vector<uint8_t> file = image_files::makeBmp(form, width, 3, &expected);
        Image image;
        // The width goes into the failure message because the three widths share one test.
        ASSERT_EQ(decodeExact(file, &image), D3D_OK) << "width " << width;
        EXPECT_EQ(image.hasAlpha, form.hasAlpha);
        expectTexels(image, expected);
    }
}

constexpr uint32_t kNoMasks[4] = {0, 0, 0, 0};
// The lambda turns each form's first field into the test's name, so names must be unique and valid
// as identifiers. Compression 3 is BI_BITFIELDS and 6 is BI_ALPHABITFIELDS. The fourth field
// varies the info header size over 40, 56, 108 and 124 bytes.
INSTANTIATE_TEST_SUITE_P(
    Forms, BmpForms,
    ::testing::Values(
        image_files::BmpForm{"pal1", 1, 0, 40, false, {}, false},
        image_files::BmpForm{"pal4", 4, 0, 40, false, {}, false},
        image_files::BmpForm{"pal8", 8, 0, 40, false, {}, false},
        image_files::BmpForm{"pal8_topdown", 8, 0, 40, true, {}, false},
        image_files::BmpForm{"rgb555", 16, 0, 40, false, {}, false},
        image_files::BmpForm{"bitfields565", 16, 3, 40, false, {0xF800, 0x07E0, 0x001F, 0}, false},
        image_files::BmpForm{
            "bitfields4444_v5", 16, 3, 124, false, {0x0F00, 0x00F0, 0x000F, 0xF000}, true},
        image_files::BmpForm{"bgr24", 24, 0, 40, false, {}, false},
        image_files::BmpForm{"bgr24_topdown", 24, 0, 40, true, {}, false},
        image_files::BmpForm{"xrgb32", 32, 0, 40, false, {}, false},
        image_files::BmpForm{"xrgb32_v4", 32, 0, 108, false, {}, false},
        image_files::BmpForm{"bitfields32_noalpha",
                             32,
                             3,
                             40,
                             false,
                             {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
                             false},
        image_files::BmpForm{"alphabitfields32",
                             32,
                             6,
                             40,
                             false,
                             {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                             true},
        image_files::BmpForm{"bitfields32_v4_alpha",
                             32,
                             3,
                             108,
                             true,
                             {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
                             true},
        image_files::BmpForm{"bitfields32_v5_10bit",
                             32,
                             3,
                             124,
                             false,
                             {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                             true},
        image_files::BmpForm{
            "bitfields16_v3_alpha", 16, 3, 56, false, {0x7C00, 0x03E0, 0x001F, 0x8000}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bmp, ChannelWideningOfKnownValues) {
    // 565: red 31 -> 255, green 32 of 63 -> 130, blue 1 of 31 -> 8
    const image_files::BmpForm form{"565", 16, 3, 40, true, {0xF800, 0x07E0, 0x001F, 0}, false};
    // The expected texels are not used: the test overwrites the one texel and states its own
    // expectation.
    Expected unused;
    std::vector<uint8_t> file = image_files::makeBmp(form, 1, 1, &unused);
    uint16_t texel = (31 << 11) | (32 << 5) | 1;
    // A 1 x 1 file at 16 bits has a single 2-byte row padded to 4, so its texel is the first two
    // of the last four bytes. It is stored little-endian: 31 << 11 | 32 << 5 | 1 = 0xFC01 is
    // written as 0x01, 0xFC.
    file[file.size() - 4] = uint8_t(texel), file[file.size() - 3] = uint8_t(texel >> 8);
    Image image;
    ASSERT_EQ(decodeExact(file, &image), D3D_OK);
    // The order is B, G, R, A: blue 8, green 130, red 255, and opaque because the form has no
    // alpha mask.
    EXPECT_EQ(image.texels, (std::vector<uint8_t>{8, 130, 255, 255}));
}

TEST(Bmp, PaletteIndexPastColoursUsedReadsBlack) {
    const image_files::BmpForm form{"pal8", 8, 0, 40, true, {}, false};
    Expected unused;
    std::vector<uint8_t> file = image_files::makeBmp(form, 2, 1, &unused);
    // say only 4 colours are used; the texels index 0 and 5
    file[14 + 32] = 4;
    // Width 2 at 8 bits gives a 2-byte row padded to 4, so the two indices are the first two of
    // the last four bytes.
    file[file.size() - 4] = 0, file[file.size() - 3] = 5;
    Image image;
    ASSERT_EQ(decodeExact(file, &image), D3D_OK);
    // Index 0 reads palette entry 0 as makeBmp wrote it. Index 5 lies past the 4 colours declared,
    // so it must read as opaque black rather than as whatever entry 5 holds.
    EXPECT_EQ(image.texels, (std::vector<uint8_t>{1, 7, 255, 255, 0, 0, 0, 255}));
}

// ---- run-length BMP -------------------------------------------------------------------

// A hand-made run-length file and the picture it makes: rows top first, a hex digit per
// texel for its palette index, '.' for a texel the file leaves out (black, opaque); no rows
// when the file must be refused.
struct RleCase {
    const char* name;
    bool four;  // BI_RLE4, else BI_RLE8
    uint32_t width;
    // Negative means rows stored top first, which a run-length file must not use (see "top_down").
    int32_t height;
    // The run-length stream that makeRleBmp puts after the headers.
    std::vector<uint8_t> data;
    std::vector<std::string> rows;
};

// The streams go in byte pairs. A count and an index make a run. A 0 then 0 ends the line, 0 then
// 1 ends the bitmap, and 0 then 2 reads dx, dy. A 0 then 3 or more gives that many literal
// indices, padded to an even byte count. For "runs": four 1s fill the bottom row, 0 0 moves up,
// then two 2s and two 3s, then 0 1. Listed top first, this gives {"2233", "1111"}. In "delta", 0 2
// 2 1 moves from x 1 to x 3 one row up.
std::vector<RleCase> rleCases() {
    return {
        {"runs", false, 4, 2, {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}, {"2233", "1111"}},
        {"long_runs",
         false,
         1000,
         1,
         {255, 1, 255, 2, 255, 1, 235, 2, 0, 1},
         {std::string(255, '1') + std::string(255, '2') + std::string(255, '1') +
          std::string(235, '2')}},
        {"absolute_odd_padded", false, 5, 1, {0, 3, 5, 6, 7, 0, 2, 9, 0, 1}, {"56799"}},
        {"absolute_even", false, 4, 1, {0, 4, 1, 2, 3, 4, 0, 1}, {"1234"}},
        {"end_of_line_early", false, 4, 2, {2, 5, 0, 0, 1, 6, 0, 1}, {"6...", "55.."}},
        {"delta", false, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {"....", "...2", "1..."}},
        {"end_of_bitmap_early", false, 3, 2, {3, 4, 0, 1}, {"...", "444"}},
        {"end_of_line_then_of_bitmap", false, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0, 0, 1}, {"22", "11"}},
        {"bytes_after_the_end", false, 1, 1, {1, 3, 0, 1, 0xFF, 0xFF, 0xFF}, {"3"}},
        {"rle4_runs_alternate", true, 5, 1, {5, 0x12, 0, 1}, {"12121"}},
        {"rle4_absolute_odd_padded", true, 5, 1, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {"12345"}},
        {"rle4_absolute_then_run", true, 4, 1, {0, 3, 0xAB, 0xC0, 1, 0xD0, 0, 1}, {"ABCD"}},
        {"rle4_delta_then_end_of_line",
         true,
         3,
         2,
         {0, 2, 1, 0, 2, 0xEF, 0, 0, 0, 1},
         {"...", ".EF"}},
        // runs past the row's edge are cut there, as encoders that pad rows write them
        {"run_past_the_row_cut", false, 4, 1, {5, 1, 0, 1}, {"1111"}},
        {"runs_after_a_full_row_dropped", false, 4, 2, {4, 1, 1, 2, 3, 3, 0, 1}, {"....", "1111"}},
        {"absolute_past_the_row_cut", false, 3, 1, {0, 4, 1, 2, 3, 4, 0, 1}, {"123"}},
        {"padded_row_then_end_of_line",
         false,
         3,
         2,
         {4, 5, 0, 0, 0, 4, 1, 2, 3, 4, 0, 0, 0, 1},
         {"123", "555"}},
        {"rle4_run_past_the_row_cut", true, 3, 1, {4, 0x12, 0, 1}, {"121"}},
        {"rle4_absolute_past_the_row_cut", true, 3, 1, {0, 4, 0x12, 0x34, 0, 1}, {"123"}},
        // refused
        {"missing_end", false, 2, 1, {2, 1}, {}},
        {"missing_end_after_the_last_row", false, 2, 1, {2, 1, 0, 0}, {}},
        {"odd_byte_at_the_end", false, 2, 1, {2, 1, 0}, {}},
        {"run_past_the_height", false, 2, 1, {2, 1, 0, 0, 2, 1, 0, 1}, {}},
        {"end_of_line_past_the_height", false, 2, 1, {2, 1, 0, 0, 0, 0, 0, 1}, {}},
        {"delta_past_the_edge", false, 4, 2, {0, 2, 5, 0, 0, 1}, {}},
        {"delta_past_the_height", false, 4, 2, {0, 2, 0, 3, 0, 1}, {}},
        {"delta_beside_the_last_row", false, 4, 2, {0, 2, 1, 2, 0, 1}, {}},
        {"delta_cut_by_the_end", false, 4, 2, {0, 2, 1}, {}},
        {"absolute_past_the_file_end", false, 5, 1, {0, 5, 1, 2}, {}},
        {"absolute_padding_missing", false, 3, 1, {0, 3, 1, 2, 3}, {}},
        {"rle4_absolute_past_the_file_end", true, 8, 1, {0, 7, 0x12, 0x34}, {}},
        {"top_down", false, 2, -1, {2, 1, 0, 1}, {}},
        {"more_texels_than_runs_cover", false, 4096, 4096, {0, 1}, {}},
    };
}

// The BGRA texels of the picture.
std::vector<uint8_t> rleTexels(const std::vector<std::string>& rows) {
    // Texels are appended in the order the rows are listed, so index (y * width + x) * 4 addresses
    // texel x, y from the top.
    std::vector<uint8_t> texels;
    for (const std::string& row : rows) {
        for (char c : row) {
            // A '.' stays opaque black.
            uint8_t t[4] = {0, 0, 0, 255};
            if (c != '.')
                image_files::paletteColour(uint32_t(std::stoi(std::string(1, c), nullptr, 16)), t);
            texels.insert(texels.end(), t, t + 4);
        }
    }
    return texels;
}

TEST(RunLengthBmp, DecodesTexelExactOrIsRefused) {
    for (const RleCase& c : rleCases()) {
        SCOPED_TRACE(c.name);
        // Every case is decoded from a fresh file, so one refusal cannot affect the next case.
        std::vector<uint8_t> file = image_files::makeRleBmp(c.four, c.width, c.height, c.data);
        Image image;
        HRESULT hr = decodeExact(file, &image);
        if (c.rows.empty()) {
            // A refused stream must give exactly D3DXERR_INVALIDDATA and leave no texels, even
            // when some runs were already decoded.
            EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
            EXPECT_TRUE(image.texels.empty());
            continue;
        }
        ASSERT_EQ(hr, D3D_OK);
        EXPECT_FALSE(image.hasAlpha);
        // Every accepted case has a positive height, so the cast keeps its value.
        Expected expected{c.width, uint32_t(c.height), rleTexels(c.rows)};
        expectTexels(image, expected);
    }
}

// Straight into a texture level that holds other bytes: every texel the file leaves out is
// written too, and a refused file leaves no texture.
TEST(RunLengthBmp, FillsEveryTexelOfTheLevel) {
    for (const RleCase& c : rleCases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = image_files::makeRleBmp(c.four, c.width, c.height, c.data);
        RecordingDevice device;
        IDirect3DTexture9* texture = nullptr;
        HRESULT hr =
            D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()), &texture);
        // Refused streams must leave no live texture, whether or not one was created before the
        // fault was found.
        if (c.rows.empty()) {
            EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
            EXPECT_EQ(device.liveTextures, 0);
            continue;
        }
        ASSERT_EQ(hr, D3D_OK);
        // texel(x, y) addresses through the level's pitch, so padding bytes past a row's end are
        // never compared.
        const auto& level = static_cast<RecordingTexture*>(texture)->level(0);
        std::vector<uint8_t> expected = rleTexels(c.rows);
        // Texels marked '.' are compared too, so a decoder that skips them and leaves the level's
        // earlier bytes fails here.
        for (UINT y = 0; y < UINT(c.height); ++y) {
            for (UINT x = 0; x < c.width; ++x) {
                ASSERT_EQ(std::memcmp(level.texel(x, y), &expected[(y * c.width + x) * 4], 4), 0)
                    << "texel " << x << ", " << y;
            }
        }
        texture->Release();
    }
}

// ---- PNG ----------------------------------------------------------------------------

class PngForms : public ::testing::TestWithParam<image_files::PngForm> {};

TEST_P(PngForms, DecodeTexelExact) {
    const auto& form = GetParam();
    Expected expected;
    // 11 x 7 makes rows end mid-byte at depths 1, 2 and 4: 11, 22 and 44 bits.
    std::vector<uint8_t> file = image_files::makePng(form, 11, 7, &expected);
    Image image;
    ASSERT_EQ(decodeExact(file, &image), D3D_OK);
    // Alpha is expected when the colour type has an alpha channel or the file carries transparency
    // (tRNS).
    bool alpha = (form.colorType & PNG_COLOR_MASK_ALPHA) || form.transparency;
    EXPECT_EQ(image.hasAlpha, alpha);
    expectTexels(image, expected);
}

// Covers every PNG colour type and each depth it allows, plus interlaced and transparent variants.
INSTANTIATE_TEST_SUITE_P(
    Forms, PngForms,
    ::testing::Values(
        image_files::PngForm{"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
        image_files::PngForm{"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
        image_files::PngForm{"grey4_trns", PNG_COLOR_TYPE_GRAY, 4, false, true},
        image_files::PngForm{"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
        image_files::PngForm{"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
        image_files::PngForm{"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        image_files::PngForm{"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
        image_files::PngForm{"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
        image_files::PngForm{"rgb8_trns", PNG_COLOR_TYPE_RGB, 8, false, true},
        image_files::PngForm{"rgb16", PNG_COLOR_TYPE_RGB, 16, false, false},
        image_files::PngForm{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
        image_files::PngForm{"rgba8_interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        image_files::PngForm{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
        image_files::PngForm{"palette1", PNG_COLOR_TYPE_PALETTE, 1, false, false},
        image_files::PngForm{"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
        image_files::PngForm{"palette4_interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, false},
        image_files::PngForm{"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
        image_files::PngForm{"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- JPEG ---------------------------------------------------------------------------

TEST(Jpeg, GreyAndColourDecodeNear) {
    struct Case {
        bool grey;
        bool progressive;
    };
    // The cases are grey baseline, colour baseline and colour progressive. 24 x 17 leaves partial
    // blocks along the bottom.
    for (Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
        Expected expected;
        std::vector<uint8_t> file = image_files::makeJpeg(c.grey, 24, 17, c.progressive, &expected);
        Image image;
        ASSERT_EQ(decodeExact(file, &image), D3D_OK) << "grey " << c.grey;
        EXPECT_FALSE(image.hasAlpha);
        // 6 per channel allows for JPEG's loss; the other forms must match exactly.
        expectTexels(image, expected, 6);
    }
}

// ---- files that must fail -----------------------------------------------------------

std::vector<uint8_t> sampleBmp() {
    Expected unused;
    // A 6 x 4 file with 24-bit texels: 4 rows of 18 bytes, each padded to 20.
    return image_files::makeBmp({"bgr24", 24, 0, 40, false, {}, false}, 6, 4, &unused);
}
std::vector<uint8_t> samplePng() {
    Expected unused;
    return image_files::makePng({"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 6, 4,
                                &unused);
}
std::vector<uint8_t> sampleJpeg() {
    Expected unused;
    return image_files::makeJpeg(false, 32, 32, false, &unused);
}

void putU32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    // Little-endian, as BMP header fields are stored.
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
}
void putBigU32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    // Big-endian, as PNG chunk fields are stored.
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Rewrites a PNG's IHDR size and fixes up the chunk's CRC, so that only the size lies.
std::vector<uint8_t> pngClaiming(uint32_t width, uint32_t height) {
    // After the 8-byte signature and IHDR's 4-byte length, the chunk type starts at 12, width at
    // 16 and height at 20.
    std::vector<uint8_t> file = samplePng();
    putBigU32(file, 16, width);
    putBigU32(file, 20, height);
    // The CRC covers the 4-byte type plus 13 bytes of IHDR data, 17 bytes from offset 12, and sits
    // right after them at 29.
    uLong crc = crc32(0, &file[12], 17);
    putBigU32(file, 29, uint32_t(crc));
    return file;
}

struct BadFile {
    const char* name;
    std::vector<uint8_t> bytes;
    // Decides which device count the texture test checks: such files may create a texture before
    // they fail.
    bool inData = false;  // found bad only while its texels are decoded
};

std::vector<BadFile> badFiles() {
    std::vector<BadFile> cases;
    // Patches one little-endian 32-bit field of the sample BMP at a header offset: 10 pixel
    // offset, 14 info header size, 18 width, 22 height, 30 compression.
    auto bmp = [&](const char* name, size_t at, uint32_t value) {
        std::vector<uint8_t> f = sampleBmp();
        putU32(f, at, value);
        cases.push_back({name, f});
    };
    // The vector is taken by value, so each cut starts from the whole file.
    auto truncated = [&](const char* name, std::vector<uint8_t> f, size_t keep,
                         bool inData = false) {
        f.resize(keep);
        cases.push_back({name, f, inData});
    };
    // Empty input must fail too; through the texture call it is refused as an invalid call.
    cases.push_back({"empty", {}});
    cases.push_back({"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}});
    cases.push_back({"bm_alone", {'B', 'M'}});
    bmp("bmp_width_zero", 18, 0);
    // uint32_t(-6) stores -6 in two's complement; the field is read as signed.
    bmp("bmp_width_negative", 18, uint32_t(-6));
    bmp("bmp_height_zero", 22, 0);
    bmp("bmp_width_16385", 18, 16385);
    bmp("bmp_height_16385", 22, 16385);
    // A negative height means top-down rows, so its magnitude is checked against the same limit.
    bmp("bmp_height_minus_16385", 22, uint32_t(-16385));
    bmp("bmp_height_int_min", 22, 0x80000000u);
    // The sample's rows take 4 x 20 = 80 bytes. Height 5 needs 100, and width 7 needs 4 rows of 24
    // (21 padded), so both claim more rows than the file holds.
    bmp("bmp_taller_than_file", 22, 5);
    bmp("bmp_wider_than_file", 18, 7);
    // 16384 is within the size limit, so this case fails only because the file lacks the rows.
    bmp("bmp_huge_but_legal_size", 18, 16384);
    bmp("bmp_pixels_past_end", 10, 60);
    bmp("bmp_pixel_offset_huge", 10, 0xFFFFFFF0u);
    // Offset 20 points into the headers, which end at byte 54.
    bmp("bmp_pixels_inside_header", 10, 20);
    bmp("bmp_header_size_unknown", 14, 64);
    // Run-length compression (1) is declared on a 24-bit file.
    bmp("bmp_rle8", 30, 1);
    bmp("bmp_bitfields_in_24bit", 30, 3);
    {
        std::vector<uint8_t> f = sampleBmp();
        // Byte 28 is the bits-per-texel field.
        f[28] = 7;  // 7 bits per texel
        cases.push_back({"bmp_bitcount_7", f});
    }
    {
        Expected unused;
        std::vector<uint8_t> f =
            image_files::makeBmp({"pal8", 8, 0, 40, false, {}, false}, 4, 4, &unused);
        // 100 bytes of palette is 25 entries.
        f.resize(14 + 40 + 100);  // ends inside the palette
        cases.push_back({"bmp_palette_cut", f});
    }
    {
        Expected unused;
        std::vector<uint8_t> f = image_files::makeBmp(
            {"bf", 32, 3, 40, false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, false}, 1, 1,
            &unused);
        // The 40-byte info header ends at 54, where BI_BITFIELDS puts the red, green and blue
        // masks; all three are zeroed.
        putU32(f, 54, 0), putU32(f, 58, 0), putU32(f, 62, 0);
        cases.push_back({"bmp_bitfields_all_zero", f});
    }
    {
        std::vector<uint8_t> f = sampleBmp();
        // The first cut loses one byte of the last row. The second ends inside the 40-byte info
        // header.
        truncated("bmp_truncated_last_row", f, f.size() - 1);
        truncated("bmp_truncated_header", f, 30);
    }
    {
        std::vector<uint8_t> f = samplePng();
        // 8 bytes is the signature alone; 20 ends inside IHDR's data.
        truncated("png_signature_only", f, 8);
        truncated("png_cut_in_ihdr", f, 20);
        // IEND is the last 12 bytes (length, type, CRC, no data), so size - 12 drops exactly it,
        // and size - 20 cuts the chunk before.
        truncated("png_cut_in_idat", f, f.size() - 20);
        truncated("png_no_iend", f, f.size() - 12);
        std::vector<uint8_t> corrupt = f;
        corrupt[corrupt.size() - 30] ^= 0x55;  // inside IDAT: CRC mismatch
        // Found only while decompressing texels, so inData is set.
        cases.push_back({"png_corrupt_idat", corrupt, true});
    }
    // found by fuzzing: a 52-byte header (three masks) with BI_ALPHABITFIELDS, ending with
    // the header; the alpha mask is not read from past it
    cases.push_back(
        {"bmp_v2_alphabitfields_at_end",
         {0x42, 0x4D, 0x92, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x60, 0x20, 0x00, 0x04, 0x88,
          0x34, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00,
          0x10, 0x3D, 0x06, 0x00, 0x00, 0x00, 0x60, 0x40, 0x00, 0x01, 0x5E, 0x99, 0x01, 0x00,
          0xD0, 0x60, 0x00, 0x00, 0xE7, 0xF8, 0x00, 0xFF, 0xD8, 0xFF, 0x1C, 0x26, 0x00, 0x00,
          0x8D, 0x16, 0xD9, 0xC1, 0x02, 0x00, 0x00, 0x75, 0x00, 0x00}});
    // 16384 square is a legal size whose data is far too short; 16385 is past the largest side; a
    // zero height is refused.
    cases.push_back({"png_claims_16384_square", pngClaiming(16384, 16384)});
    cases.push_back({"png_claims_16385_wide", pngClaiming(16385, 4)});
    cases.push_back({"png_claims_zero_height", pngClaiming(6, 0)});
    {
        std::vector<uint8_t> f = sampleJpeg();
        // 3 bytes is the 2-byte SOI marker and one more.
        truncated("jpeg_soi_only", f, 3);
        truncated("jpeg_cut_in_header", f, 100);
        // Cuts inside the compressed scan and drops the 2-byte EOI. Both are found only while
        // texels decode, so inData is set.
        truncated("jpeg_cut_in_scan", f, f.size() / 2 + 300, true);
        truncated("jpeg_no_eoi", f, f.size() - 2, true);
        std::vector<uint8_t> tall = f;
        image_files::setJpegSize(&tall, 16384, 16384);  // with 32 x 32 of data
        cases.push_back({"jpeg_claims_16384_square", tall});
    }
    {
        Expected unused;
        std::vector<uint8_t> f = image_files::makeJpeg(false, 32, 32, true, &unused);
        // The same false sizes on a progressive file; 4096 is at the device's largest side rather
        // than over it.
        for (const uint16_t side : {uint16_t(16384), uint16_t(4096)}) {
            std::vector<uint8_t> big = f;
            image_files::setJpegSize(&big, side, side);
            cases.push_back({side == 16384 ? "jpeg_progressive_claims_16384_square"
                                           : "jpeg_progressive_claims_4096_square",
                             big});
        }
    }
    return cases;
}

TEST(BadFiles, DecodingFailsWithoutTouchingTheImage) {
    for (const BadFile& bad : badFiles()) {
        Image image;
        // 77 stands for any value the decoder must not overwrite on failure.
        image.width = 77;
        HRESULT hr = decodeExact(bad.bytes, &image);
        // Direct decoding checks only that it fails; the texture call below pins the exact codes.
        EXPECT_TRUE(FAILED(hr)) << bad.name;
        EXPECT_EQ(image.width, 77u) << bad.name;
        EXPECT_TRUE(image.texels.empty()) << bad.name;
    }
}

TEST(BadFiles, NoTextureAndOutUntouched) {
    for (const BadFile& bad : badFiles()) {
        RecordingDevice device;
        // The sentinel is never dereferenced, only compared, so a failing call is seen to leave
        // the out-parameter as it was.
        auto* sentinel = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x1234));
        IDirect3DTexture9* texture = sentinel;
        HRESULT hr = D3DXCreateTextureFromFileInMemory(&device, bad.bytes.data(),
                                                       UINT(bad.bytes.size()), &texture);
        // no bytes at all is refused as a call before it is read
        EXPECT_EQ(hr, bad.bytes.empty() ? D3DERR_INVALIDCALL : D3DXERR_INVALIDDATA) << bad.name;
        EXPECT_EQ(texture, sentinel) << bad.name;
        // a bad header makes no texture; bad data, found as it is decoded into the texture,
        // leaves none behind
        if (bad.inData) {
            // Here a texture may be created and must be released again.
            EXPECT_EQ(device.liveTextures, 0) << bad.name;
        } else {
            EXPECT_EQ(device.createdTextures, 0) << bad.name;
        }
    }
}

// ---- the texture --------------------------------------------------------------------

TEST(Texture, LoaderDefaultsAndBoxFilteredMipChain) {
    // 4 x 2 with a known pattern: level 1 is 2 x 1, level 2 is 1 x 1
    std::vector<uint8_t> bgra = {
        0,   0,   0,   255, 100, 0, 0, 255, 10, 20, 30, 0,   20, 40, 60,  0,
        255, 255, 255, 255, 101, 3, 0, 255, 30, 60, 90, 100, 40, 80, 120, 101,
    };
    // The 4 x 2 texels above are encoded as PNG, so level 0 must read them back exactly.
    std::vector<uint8_t> file = image_files::encodePng(4, 2, bgra);
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()), &texture),
              D3D_OK);
    ASSERT_NE(texture, nullptr);
    auto* t = static_cast<RecordingTexture*>(texture);
    // Levels 0 asks the device for a full mip chain; usage 0 and the managed pool are the loader's
    // defaults.
    EXPECT_EQ(device.lastLevelsRequested, 0u);
    EXPECT_EQ(device.lastUsage, 0u);
    EXPECT_EQ(t->format(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(t->pool(), D3DPOOL_MANAGED);
    // 4 x 2 halves to 2 x 1, then to 1 x 1.
    ASSERT_EQ(t->GetLevelCount(), 3u);

    // Each level is locked and unlocked exactly once.
    for (UINT level = 0; level < 3; ++level) EXPECT_EQ(t->unlocks(level), 1);
    const auto& l0 = t->level(0);
    // argb packs alpha, red, green, blue from high byte to low, so BGRA 100, 0, 0, 255 reads
    // 0xFF000064.
    EXPECT_EQ(l0.argb(1, 0), 0xFF000064u);
    // BGRA 40, 80, 120, 101 reads 0x65785028.
    EXPECT_EQ(l0.argb(3, 1), 0x65785028u);
    // (0+100+255+101+2)/4 = 114, (0+0+255+3+2)/4 = 65, (0+0+255+0+2)/4 = 64, alpha 255
    EXPECT_EQ(t->level(1).argb(0, 0), 0xFF404172u);
    // (10+20+30+40+2)/4 = 25, 50, 75, alpha (0+0+100+101+2)/4 = 50
    EXPECT_EQ(t->level(1).argb(1, 0), 0x324B3219u);
    // the 1 x 1 level averages the two texels of level 1 (clamped second row)
    EXPECT_EQ(t->level(2).argb(0, 0), 0x99463A46u);
    // The loader must hold no reference of its own, so the caller's Release drops the count to 0.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(device.liveTextures, 0);
}

TEST(Texture, NonPowerOfTwoLevelsHalveDownToOne) {
    Expected expected;
    std::vector<uint8_t> file =
        image_files::makeBmp({"bgr24", 24, 0, 40, false, {}, false}, 13, 5, &expected);
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()), &texture),
              D3D_OK);
    auto* t = static_cast<RecordingTexture*>(texture);
    // Each side halves rounding down and stays at least 1: 13 -> 6 -> 3 -> 1 and 5 -> 2 -> 1 -> 1,
    // four levels.
    const UINT sizes[][2] = {{13, 5}, {6, 2}, {3, 1}, {1, 1}};
    ASSERT_EQ(t->GetLevelCount(), 4u);
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_EQ(t->level(i).width, sizes[i][0]);
        EXPECT_EQ(t->level(i).height, sizes[i][1]);
        EXPECT_EQ(t->unlocks(i), 1);
    }
    // level 0 texel-exact through the padded pitch
    for (UINT y = 0; y < 5; ++y) {
        for (UINT x = 0; x < 13; ++x) {
            // Rows of 13 texels are 52 bytes, so texel() steps by the level's pitch, and padding
            // after each row is not compared.
            EXPECT_EQ(std::memcmp(t->level(0).texel(x, y), &expected.texels[(y * 13 + x) * 4], 4),
                      0);
        }
    }
    texture->Release();
}

TEST(Texture, DeviceFailuresLeaveOutUntouchedAndReleaseTheTexture) {
    std::vector<uint8_t> file = sampleBmp();
    auto* sentinel = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x1234));
    {
        RecordingDevice device;
        // The device's error must come back unchanged.
        device.failCreateTexture = true;
        IDirect3DTexture9* texture = sentinel;
        EXPECT_EQ(
            D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()), &texture),
            D3DERR_OUTOFVIDEOMEMORY);
        EXPECT_EQ(texture, sentinel);
    }
    {
        RecordingDevice device;
        // Locking level 2 fails after the texture is made and level 0 onward filled. The texture
        // must still be released, leaving one created and none live.
        device.failLockAtLevel = 2;
        IDirect3DTexture9* texture = sentinel;
        EXPECT_TRUE(FAILED(
            D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()), &texture)));
        EXPECT_EQ(texture, sentinel);
        EXPECT_EQ(device.createdTextures, 1);
        EXPECT_EQ(device.liveTextures, 0);
    }
    RecordingDevice device;
    IDirect3DTexture9* texture = sentinel;
    // A null device is refused, and so is null data with a nonzero size; neither call writes the
    // out-parameter.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(nullptr, file.data(), UINT(file.size()), &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(&device, nullptr, 10, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, sentinel);
}

// ---- from a file --------------------------------------------------------------------

class TextureFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so pattern then names the new directory.
        char pattern[] = "/tmp/texture_loader_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Files are removed before the directory, since rmdir removes only an empty one.
        for (const std::string& f : files_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string write(const char* name, const std::vector<uint8_t>& bytes) {
        std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // Recorded so TearDown deletes it.
        files_.push_back(path);
        return path;
    }

    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(TextureFile, ContentNotNameDecidesTheDecoder) {
    Expected expected;
    std::vector<uint8_t> png =
        image_files::makePng({"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 9, 6, &expected);
    // Each name suggests the other format, so loading both shows the bytes, not the extension,
    // choose the decoder.
    const std::string bmpNamedPng = write("normals.bmp", png);
    const std::string jpgNamedBmp = write("picture.jpg", sampleBmp());
    RecordingDevice device;
    for (const std::string& path : {bmpNamedPng, jpgNamedBmp}) {
        IDirect3DTexture9* texture = nullptr;
        // The same device is used for both loads, so the totals below cover both.
        ASSERT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), D3D_OK) << path;
        texture->Release();
    }
    EXPECT_EQ(device.createdTextures, 2);
    EXPECT_EQ(device.liveTextures, 0);
}

TEST_F(TextureFile, PngInBmpNameReadsTexelExact) {
    Expected expected;
    std::vector<uint8_t> png =
        image_files::makePng({"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false}, 9, 6, &expected);
    const std::string path = write("dragon.bmp", png);
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture), D3D_OK);
    auto* t = static_cast<RecordingTexture*>(texture);
    for (UINT y = 0; y < 6; ++y) {
        for (UINT x = 0; x < 9; ++x) {
            EXPECT_EQ(std::memcmp(t->level(0).texel(x, y), &expected.texels[(y * 9 + x) * 4], 4),
                      0);
        }
    }
    texture->Release();
}

TEST_F(TextureFile, MissingOrBadFileLeavesOutUntouched) {
    std::vector<uint8_t> cut = sampleBmp();
    // 40 bytes ends inside the 54 bytes of headers.
    cut.resize(40);
    const std::string truncated = write("short.bmp", cut);
    RecordingDevice device;
    auto* sentinel = reinterpret_cast<IDirect3DTexture9*>(uintptr_t(0x1234));
    // Tries a file that does not exist, a truncated one and the directory itself; each must fail
    // without creating a texture.
    for (const std::string& path : {dir_ + "/missing.bmp", truncated, dir_}) {
        IDirect3DTexture9* texture = sentinel;
        EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(&device, path.c_str(), &texture))) << path;
        EXPECT_EQ(texture, sentinel);
    }
    EXPECT_EQ(device.createdTextures, 0);
}

}  // namespace
