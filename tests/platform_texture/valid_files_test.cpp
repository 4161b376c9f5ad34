// Valid files load with the texels they hold, however far they deflate: flat images of a few
// hundred bytes, every PNG colour type at 8 and 16 bits (16-bit samples rounded to the nearest
// 8-bit value), run-length bitmaps whose rows are padded past the right edge. An image larger
// than the device takes is reduced to fit, each side halved until it does, level 0 the means
// of the blocks, in bounded memory and time (the plain build; the sanitizer build checks only
// the texels).
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "d3dx9_texture.h"
#include "image_files.h"
#include "load_in_child.h"
#include "recording_device.h"

namespace {

using image_files::nearest8;
using image_files::Rgb;
using testing_device::RecordingDevice;
using testing_device::RecordingTexture;

// The B, G, R, A that texel (x, y) of a picture holds.
using Picture = std::function<void(uint32_t x, uint32_t y, uint8_t bgra[4])>;

Picture flat(uint8_t b, uint8_t g, uint8_t r) {
    // Every texel is the same opaque colour, given as blue, green, red.
    return [=](uint32_t, uint32_t, uint8_t t[4]) { t[0] = b, t[1] = g, t[2] = r, t[3] = 255; };
}

// Where level 0 differs from the picture by more than `tolerance`, reduced by blocks of
// blockWidth x blockHeight texels (1 x 1: not reduced): each texel the rounded mean of its
// block. Empty when it does not.
std::string compareLevel(const RecordingTexture& texture, uint32_t width, uint32_t height,
                         const Picture& picture, uint32_t blockWidth = 1, uint32_t blockHeight = 1,
                         int tolerance = 0) {
    // The level's size is checked before any texel, and a mismatch is reported alone.
    const auto& level = texture.level(0);
    if (level.width != width || level.height != height) {
        return "level 0 is " + std::to_string(level.width) + " x " + std::to_string(level.height);
    }
    // For 8192 x 4096 into 4096 x 4096 the blocks are 2 x 1, so each texel is the mean of picture
    // texels 2x and 2x + 1 of row y. A sum of 301 gives (301 + 1) / 2 = 151.
    const uint32_t n = blockWidth * blockHeight;
    // Four channel sums for each texel of one block row; for a 4 x 4 block a sum reaches at most
    // 16 * 255 = 4080.
    std::vector<uint32_t> sums(size_t(width) * 4);
    for (uint32_t y = 0; y < height; ++y) {
        // the block row's sums, a picture row at a time
        std::fill(sums.begin(), sums.end(), 0u);
        for (uint32_t dy = 0; dy < blockHeight; ++dy) {
            for (uint32_t x = 0; x < width * blockWidth; ++x) {
                uint8_t t[4];
                // The picture is asked for every texel it holds, so one left out of a block shows
                // in the mean.
                picture(x, y * blockHeight + dy, t);
                // x / blockWidth maps each picture column to the texel whose block holds it.
                for (int c = 0; c < 4; ++c) sums[(x / blockWidth) * 4 + c] += t[c];
            }
        }
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* got = level.texel(x, y);
            for (int c = 0; c < 4; ++c) {
                // Adding n / 2 rounds halves up; with 1 x 1 blocks n is 1 and want is the
                // picture's own value.
                const int want = int((sums[x * 4 + c] + n / 2) / n);
                if (std::abs(int(got[c]) - want) > tolerance) {
                    // Only the first mismatch is returned; later texels are not checked.
                    return "texel " + std::to_string(x) + ", " + std::to_string(y) + " channel " +
                           std::to_string(c) + ": " + std::to_string(got[c]) + ", not " +
                           std::to_string(want);
                }
            }
        }
    }
    return "";
}

// ---- valid files ----------------------------------------------------------------------

// A PNG whose channel c of texel (x, y) is sample(x, y, c) at the type's channels and depth
// (8 or 16 bits), and the picture it shows.
struct SampledPng {
    int colorType;
    int depth;
    bool interlaced;
    // Gives channel c's sample as a 16-bit or 8-bit value, matching depth.
    std::function<uint32_t(uint32_t x, uint32_t y, uint32_t c)> sample;

    uint32_t channels() const {
        // Grey 1, grey with alpha 2, RGB 3, RGBA 4.
        return (colorType & PNG_COLOR_MASK_COLOR ? 3 : 1) +
               (colorType & PNG_COLOR_MASK_ALPHA ? 1 : 0);
    }
    std::vector<uint8_t> write(uint32_t width, uint32_t height) const {
        return image_files::writePngRows(
            width, height, colorType, depth, interlaced, {}, 9, [&](uint32_t y, uint8_t* out) {
                // At depth 16 each sample becomes two bytes, high first, as PNG stores it; at
                // depth 8 its low byte alone.
                for (uint32_t x = 0; x < width; ++x) {
                    for (uint32_t c = 0; c < channels(); ++c) {
                        const uint32_t v = sample(x, y, c);
                        if (depth == 16) {
                            *out++ = uint8_t(v >> 8), *out++ = uint8_t(v);
                        } else {
                            *out++ = uint8_t(v);
                        }
                    }
                }
            });
    }
    Picture picture() const {
        // The closure copies the struct, so it keeps working after the SampledPng it came from is
        // gone.
        const SampledPng png = *this;
        return [png](uint32_t x, uint32_t y, uint8_t t[4]) {
            auto eight = [&](uint32_t c) {
                const uint32_t v = png.sample(x, y, c);
                // A 16-bit sample is expected to load as nearest8 of it; an 8-bit one unchanged.
                return png.depth == 16 ? nearest8(v) : uint8_t(v);
            };
            const bool colour = png.colorType & PNG_COLOR_MASK_COLOR;
            t[2] = eight(0);
            // Grey is copied into green and blue.
            t[1] = colour ? eight(1) : t[2];
            t[0] = colour ? eight(2) : t[2];
            // Alpha comes from channel 3 of colour types and channel 1 of grey ones; without an
            // alpha channel texels are opaque.
            t[3] = png.colorType & PNG_COLOR_MASK_ALPHA ? eight(colour ? 3 : 1) : 255;
        };
    }
};

// Every 16-bit value once in a 256 x 256 image, in the first channel; the others spread.
uint32_t everyValue(uint32_t x, uint32_t y, uint32_t c) {
    // For 256 x 256, v = y * 256 + x runs from 0 to 65535, each once.
    const uint32_t v = y * 256 + x;
    // Channel 1 reverses v, and channels 2 and 3 multiply it by an odd number mod 65536, which
    // permutes the values, so each channel holds every value once.
    const uint32_t spread[4] = {v, 65535 - v, (v * 40503u) & 0xFFFF, (v * 7919u + 12345) & 0xFFFF};
    return spread[c];
}

uint32_t everyByte(uint32_t x, uint32_t y, uint32_t c) {
    // At 8 bits each channel holds each byte value 256 times.
    return everyValue(x, y, c) & 0xFF;
}

// A PNG of palette indices index(x, y) at the depth (1, 2, 4 or 8 bits), with its palette.
std::vector<uint8_t> palettePng(uint32_t width, uint32_t height, int depth,
                                const std::vector<Rgb>& palette,
                                const std::function<uint32_t(uint32_t, uint32_t)>& index) {
    return image_files::writePngRows(width, height, PNG_COLOR_TYPE_PALETTE, depth, false, palette,
                                     9, [&](uint32_t y, uint8_t* out) {
                                         for (uint32_t x = 0; x < width; ++x) {
                                             // Indices are packed from the high bits: texel x
                                             // starts at bit x * depth. At depth 4, x = 3 lands in
                                             // byte 1, shifted 8 - 4 - 4 = 0, the low nibble.
                                             const uint32_t bit = x * uint32_t(depth);
                                             // Indices are ORed in, which leaves neighbours' bits
                                             // alone and needs each row to start zeroed.
                                             out[bit / 8] |=
                                                 uint8_t(index(x, y) << (8 - depth - int(bit % 8)));
                                         }
                                     });
}

Picture paletteEntries(const std::vector<Rgb>& palette,
                       const std::function<uint32_t(uint32_t, uint32_t)>& index) {
    return [=](uint32_t x, uint32_t y, uint8_t t[4]) {
        // Index 0 of the one-entry normal palette shows as flat(255, 128, 128).
        const Rgb& c = palette[index(x, y)];
        t[0] = c.b, t[1] = c.g, t[2] = c.r, t[3] = 255;
    };
}

uint32_t checker(uint32_t x, uint32_t y) {
    // Alternates 0 and 1 in 32 x 32 squares.
    return ((x / 32) + (y / 32)) % 2;
}

uint32_t rampIndex(uint32_t x, uint32_t y) {
    // Steps through all 256 palette entries along each diagonal.
    return (x + y) & 255;
}

std::vector<Rgb> ramp() {
    std::vector<Rgb> palette;
    for (uint32_t i = 0; i < 256; ++i)
        palette.push_back({uint8_t(255 - i), uint8_t(i * 3), uint8_t(i * 7)});
    return palette;
}

uint32_t stripes(uint32_t x, uint32_t y) {
    // Stays within 16 indices, so it fits RLE4 as well as RLE8.
    return (x / 7 + y) % 16;
}

Picture paletteColours(const std::function<uint32_t(uint32_t, uint32_t)>& index) {
    return [=](uint32_t x, uint32_t y, uint8_t t[4]) {
        // Uses the same colour table that the run-length BMP writers use for their palette.
        image_files::paletteColour(index(x, y), t);
        t[3] = 255;
    };
}

struct ValidFile {
    std::string name;
    uint32_t width, height;
    std::function<std::vector<uint8_t>()> make;
    Picture picture;
    // its texels are more than 1032 times the file, deflate's largest ratio
    bool beyondDeflateRatio = false;
};

std::vector<ValidFile> validFiles() {
    const SampledPng gradient16{PNG_COLOR_TYPE_GRAY, 16, false,
                                [](uint32_t, uint32_t y, uint32_t) { return y * 65535 / 2047; }};
    const SampledPng black8{PNG_COLOR_TYPE_RGB, 8, false,
                            [](uint32_t, uint32_t, uint32_t) { return 0u; }};
    const SampledPng blocks{PNG_COLOR_TYPE_RGB_ALPHA, 8, true,
                            [](uint32_t x, uint32_t y, uint32_t c) {
                                // Each channel is constant over a 256-texel square and differs by
                                // square and by channel, written interlaced.
                                return ((x / 256) * 40 + (y / 256) * 13 + c * 50) & 255;
                            }};
    const std::vector<Rgb> normal = {{128, 128, 255}}, blackAndWhite = {{0, 0, 0}, {255, 255, 255}};
    std::vector<ValidFile> files = {
        // the flat normal map, a black image, a gradient, a checkerboard, a black colour image
        {"flat_normal_1024_palette1", 1024, 1024,
         [=] { return palettePng(1024, 1024, 1, normal, [](uint32_t, uint32_t) { return 0u; }); },
         flat(255, 128, 128), true},
        {"black_512_grey1", 512, 512,
         [] { return image_files::makeBlankPng(512, 512, PNG_COLOR_TYPE_GRAY, 1); }, flat(0, 0, 0),
         true},
        {"gradient_2048_grey16", 2048, 2048, [=] { return gradient16.write(2048, 2048); },
         gradient16.picture(), true},
        {"checkerboard_1024_palette1", 1024, 1024,
         [=] { return palettePng(1024, 1024, 1, blackAndWhite, checker); },
         paletteEntries(blackAndWhite, checker), true},
        {"black_1024_rgb8", 1024, 1024, [=] { return black8.write(1024, 1024); }, flat(0, 0, 0),
         true},
        {"interlaced_blocks_1024_rgba8", 1024, 1024, [=] { return blocks.write(1024, 1024); },
         blocks.picture()},
        {"palette8", 256, 256, [] { return palettePng(256, 256, 8, ramp(), rampIndex); },
         paletteEntries(ramp(), rampIndex)},
        // run-length rows padded to a multiple of 4 texels, 3 past the edge
        {"rle8_333_padded", 333, 6,
         [] { return image_files::makePaddedRleBmp(false, 333, 6, stripes); },
         paletteColours(stripes)},
        {"rle4_333_padded", 333, 6,
         [] { return image_files::makePaddedRleBmp(true, 333, 6, stripes); },
         paletteColours(stripes)},
    };
    // every colour type but the palette at 8 and 16 bits
    const struct {
        const char* name;
        int colorType;
    } types[] = {{"grey", PNG_COLOR_TYPE_GRAY},
                 {"grey_alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
                 {"rgb", PNG_COLOR_TYPE_RGB},
                 {"rgba", PNG_COLOR_TYPE_RGB_ALPHA}};
    for (const auto& type : types) {
        for (int depth : {8, 16}) {
            const SampledPng png{type.colorType, depth, false,
                                 depth == 16 ? everyValue : everyByte};
            files.push_back({type.name + std::to_string(depth), 256, 256,
                             [=] { return png.write(256, 256); }, png.picture()});
        }
    }
    return files;
}

TEST(ValidFiles, LoadWithTheirTexels) {
    for (const ValidFile& valid : validFiles()) {
        SCOPED_TRACE(valid.name);
        const std::vector<uint8_t> file = valid.make();
        if (valid.beyondDeflateRatio) {
            // Checks the file really is that small: 1024 x 1024 texels take 4194304 bytes, so the
            // file must be under about 4064.
            EXPECT_LT(uint64_t(file.size()) * 1032, uint64_t(valid.width) * valid.height * 4)
                << file.size() << " bytes";
        }
        RecordingDevice device;
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(
            D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()), &texture),
            D3D_OK);
        // Default 1 x 1 blocks and tolerance 0, so every texel must be exact.
        EXPECT_EQ(compareLevel(*static_cast<RecordingTexture*>(texture), valid.width, valid.height,
                               valid.picture),
                  "");
        texture->Release();
    }
}

TEST(ValidFiles, SixteenBitSamplesRoundToTheNearestEightBitValue) {
    // 65280 / 257 = 254.0, 11443 / 257 = 44.5: the high bytes would be 255 and 44
    const uint32_t values[] = {65280, 11443, 128, 127, 65535, 0};
    const SampledPng png{PNG_COLOR_TYPE_GRAY, 16, false,
                         [&](uint32_t x, uint32_t, uint32_t) { return values[x]; }};
    const std::vector<uint8_t> file = png.write(6, 1);
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()), &texture),
              D3D_OK);
    const auto& level = static_cast<RecordingTexture*>(texture)->level(0);
    // 128 / 257 and 127 / 257 both round to 0, though their high bytes differ from a rounded value
    // only for the first two.
    const uint8_t expected[] = {254, 45, 0, 0, 255, 0};
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(level.texel(x, 0)[0], expected[x]) << values[x];
    texture->Release();
}

// A 24-bit bitmap of 16384 x 16384, 768 MB, is read whole from its file and reduced to fit:
// a black one, its rows left as a hole in the file.
TEST(ValidFiles, ALargestBitmapIsReadFromItsFile) {
    char path[] = "/tmp/texture_large_bitmap_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const uint32_t side = 16384;
    std::vector<uint8_t> header = image_files::makeBmpOfPixels(side, int32_t(side), 24, 0, 0, {});
    // 16384 * 3 = 49152 bytes a row, a multiple of 4 so unpadded; the 805306368 bytes in all fit
    // in 32 bits.
    const uint32_t rowBytes = side * side * 3;
    const off_t size = off_t(header.size()) + rowBytes;
    // the file's size and the rows' in the headers
    for (int i = 0; i < 4; ++i) {
        // Offset 2 holds the file's size and 34 the rows' size, little-endian.
        header[2 + i] = uint8_t(uint32_t(size) >> (8 * i));
        header[34 + i] = uint8_t(rowBytes >> (8 * i));
    }
    // ftruncate extends the file with zero bytes, so the rows read back black without 768 MB being
    // written.
    const bool written = write(fd, header.data(), header.size()) == ssize_t(header.size()) &&
                         ftruncate(fd, size) == 0;
    close(fd);
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    const HRESULT hr = written ? D3DXCreateTextureFromFileA(&device, path, &texture) : E_FAIL;
    // The file is unlinked before the asserts, so it is removed even when a check fails.
    unlink(path);
    ASSERT_TRUE(written);
    ASSERT_EQ(hr, D3D_OK);
    // 16384 reduces to 4096 by 4 x 4 blocks; black averages to black, so 1 x 1 comparison
    // suffices.
    EXPECT_EQ(compareLevel(*static_cast<RecordingTexture*>(texture), 4096, 4096, flat(0, 0, 0)),
              "");
    texture->Release();
}

// ---- images larger than the device takes --------------------------------------------

// Patterns that change from texel to texel, so that a block's mean shows every texel of it.
void pattern(uint32_t x, uint32_t y, uint8_t t[4]) {
    // Blue, green and red each vary with x and y in a different way, so a wrong block shows in at
    // least one channel.
    t[0] = uint8_t(x * 5 + y * 3), t[1] = uint8_t(x ^ (y * 7)), t[2] = uint8_t((x >> 3) * (y >> 3));
    t[3] = 255;
}
uint32_t greyPattern(uint32_t x, uint32_t y) {
    return (x * 5 + y * 3 + ((x * y) >> 7)) & 255;
}
uint32_t indexPattern(uint32_t x, uint32_t y) {
    return (x * 3 + y + (x >> 3)) % 16;
}
// JPEG keeps smooth pictures close: gradients.
void smooth(uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint8_t t[4]) {
    // Red rises with x, green with y and blue falls along the diagonal.
    t[2] = uint8_t(40 + 160ull * x / width), t[1] = uint8_t(30 + 180ull * y / height);
    t[0] = uint8_t(200 - 100ull * (x + y) / (width + height)), t[3] = 255;
}
void smoothGrey(uint32_t width, uint32_t height, uint32_t x, uint32_t y, uint8_t t[4]) {
    t[0] = t[1] = t[2] = uint8_t(30 + 180ull * y / height + 40ull * x / width), t[3] = 255;
}

std::vector<uint8_t> patternPng(uint32_t width, uint32_t height) {
    return image_files::writePngRows(width, height, PNG_COLOR_TYPE_RGB, 8, false, {}, 1,
                                     [&](uint32_t y, uint8_t* out) {
                                         for (uint32_t x = 0; x < width; ++x, out += 3) {
                                             uint8_t t[4];
                                             pattern(x, y, t);
                                             // Written in R, G, B order, as PNG stores RGB.
                                             out[0] = t[2], out[1] = t[1], out[2] = t[0];
                                         }
                                     });
}
std::vector<uint8_t> greyPng(uint32_t width, uint32_t height) {
    return image_files::writePngRows(width, height, PNG_COLOR_TYPE_GRAY, 8, false, {}, 1,
                                     [&](uint32_t y, uint8_t* out) {
                                         for (uint32_t x = 0; x < width; ++x)
                                             out[x] = uint8_t(greyPattern(x, y));
                                     });
}
std::vector<uint8_t> patternBmp24(uint32_t width, uint32_t height) {
    // Each row is padded to a multiple of 4 bytes.
    const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> rows(stride * height);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are stored bottom first, so picture row y goes to file row height - 1 - y.
        uint8_t* out = &rows[(height - 1 - y) * stride];
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            uint8_t t[4];
            pattern(x, y, t);
            out[0] = t[0], out[1] = t[1], out[2] = t[2];
        }
    }
    return image_files::makeBmpOfPixels(width, int32_t(height), 24, 0, 0, rows);
}
std::vector<uint8_t> indexBmp4(uint32_t width, uint32_t height) {
    const size_t stride = (size_t(width) / 2 + 3) / 4 * 4;
    std::vector<uint8_t> rows(stride * height);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* out = &rows[(height - 1 - y) * stride];
        for (uint32_t x = 0; x < width; x += 2) {
            // Two texels a byte, high nibble first; x + 1 assumes an even width.
            out[x / 2] = uint8_t(indexPattern(x, y) << 4 | indexPattern(x + 1, y));
        }
    }
    // 16 palette entries, matching indexPattern's range.
    return image_files::makeBmpOfPixels(width, int32_t(height), 4, 0, 16, rows);
}
std::vector<uint8_t> smoothJpeg(bool grey, uint32_t width, uint32_t height) {
    return image_files::writeJpegRows(grey, width, height, 95, [&](uint32_t y, uint8_t* out) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t t[4];
            (grey ? smoothGrey : smooth)(width, height, x, y, t);
            if (grey) {
                *out++ = t[0];
            } else {
                *out++ = t[2], *out++ = t[1], *out++ = t[0];
            }
        }
    });
}

struct Oversized {
    const char* name;
    uint32_t width, height;  // of the file; the device takes 4096 x 4096
    std::function<std::vector<uint8_t>()> make;
    Picture picture;
    // JPEG files allow 4 (colour) or 2 (grey) per channel; the others must match exactly.
    int tolerance;  // JPEG's loss, and its own scaling
};

// Lets gtest print a parameter by its name.
void PrintTo(const Oversized& image, std::ostream* os) {
    *os << image.name;
}

Picture smoothPicture(bool grey, uint32_t width, uint32_t height) {
    return [=](uint32_t x, uint32_t y, uint8_t t[4]) {
        (grey ? smoothGrey : smooth)(width, height, x, y, t);
    };
}

std::vector<Oversized> oversized() {
    const Picture grey = [](uint32_t x, uint32_t y, uint8_t t[4]) {
        t[0] = t[1] = t[2] = uint8_t(greyPattern(x, y)), t[3] = 255;
    };
    return {
        {"png_8192x4096", 8192, 4096, [] { return patternPng(8192, 4096); }, pattern, 0},
        {"png_16384_square", 16384, 16384, [] { return greyPng(16384, 16384); }, grey, 0},
        {"bmp_8192x4096", 8192, 4096, [] { return patternBmp24(8192, 4096); }, pattern, 0},
        {"bmp_16384_square", 16384, 16384, [] { return indexBmp4(16384, 16384); },
         paletteColours(indexPattern), 0},
        {"jpeg_8192x4096", 8192, 4096, [] { return smoothJpeg(false, 8192, 4096); },
         smoothPicture(false, 8192, 4096), 4},
        {"jpeg_16384_square", 16384, 16384, [] { return smoothJpeg(true, 16384, 16384); },
         smoothPicture(true, 16384, 16384), 2},
    };
}

class OversizedImages : public ::testing::TestWithParam<Oversized> {};

TEST_P(OversizedImages, AreReducedToTheDevicesLargestSize) {
    const Oversized& image = GetParam();
    // 8192 x 4096 gives 2 x 1 blocks and 16384 square gives 4 x 4.
    const uint32_t blockWidth = image.width / 4096, blockHeight = image.height / 4096;
    // The file comes from make and the loaded texture is passed to the lambda, whose compareLevel
    // string is empty when level 0 holds the block means within tolerance.
    image_files::ChildLoad load = image_files::loadInChild(image.make, [&](RecordingTexture& t) {
        return compareLevel(t, 4096, 4096, image.picture, blockWidth, blockHeight, image.tolerance);
    });
    ASSERT_TRUE(load.ended) << "the child did not end cleanly";
    // The CPU time and the peak memory above the file's size are printed for every build.
    std::printf("%-20s %8.2f s CPU %8.1f MB above the file\n", image.name, load.cpuSeconds,
                load.peakAboveFileBytes / 1048576.0);
    EXPECT_EQ(load.result, D3D_OK);
    EXPECT_EQ(load.fault, "");
    // The time and memory limits apply only when kLoadMeasured is set.
    if (image_files::kLoadMeasured) {
        EXPECT_LT(load.cpuSeconds, image_files::kMaxLoadCpuSeconds);
        EXPECT_LT(load.peakAboveFileBytes, image_files::kMaxLoadPeakAboveFileBytes);
    }
}

// The lambda names each instance after its Oversized entry.
INSTANTIATE_TEST_SUITE_P(Files, OversizedImages, ::testing::ValuesIn(oversized()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
