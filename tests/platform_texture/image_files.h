// Small image files made in memory for the loader tests: BMPs written byte by byte, PNGs
// through libpng and JPEGs through libjpeg, each with the BGRA texels it must decode to.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace image_files {

struct Expected {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> texels;  // B, G, R, A; rows top first
};

// The 8-bit value nearest to a 16-bit one: round(v * 255 / 65535).
inline uint8_t nearest8(uint32_t v) {
    return uint8_t((v * 255 + 32767) / 65535);
}

struct BmpForm {
    const char* name;
    uint16_t bitCount;
    uint32_t compression;  // 0 BI_RGB, 3 BI_BITFIELDS, 6 BI_ALPHABITFIELDS
    uint32_t headerSize;   // 40, 52, 56, 108 or 124
    bool topDown;
    uint32_t masks[4];  // red, green, blue, alpha (direct colour with masks only)
    bool hasAlpha;
};

// A width x height bitmap of the form, with a pattern that sets every bit of every texel
// somewhere, and the texels it decodes to.
// Test parameters print as their names.
inline void PrintTo(const BmpForm& form, std::ostream* os) {
    *os << form.name;
}

std::vector<uint8_t> makeBmp(const BmpForm& form, uint32_t width, uint32_t height,
                             Expected* expected);

// The B, G, R of palette entry i in the bitmaps made here.
void paletteColour(uint32_t i, uint8_t bgr[3]);

// A bitmap with a 40-byte header, `paletteSize` palette entries of paletteColour and `pixels`
// as its pixel data, as given, of the compression given (0 BI_RGB, 1 BI_RLE8, 2 BI_RLE4);
// bottom-up unless the height is negative.
std::vector<uint8_t> makeBmpOfPixels(uint32_t width, int32_t height, uint16_t bitCount,
                                     uint32_t compression, uint32_t paletteSize,
                                     const std::vector<uint8_t>& pixels);

// A run-length bitmap (BI_RLE8, or BI_RLE4 when `four`), bottom-up unless the height is
// negative, with 16 palette entries and `data` as its pixel data, as given.
std::vector<uint8_t> makeRleBmp(bool four, uint32_t width, int32_t height,
                                const std::vector<uint8_t>& data);
// A run-length bitmap of palette indices index(x, y) (below 16), each row coded as an encoder
// that pads rows to a multiple of 4 texels writes it: the even rows from the bottom in runs,
// the odd ones in absolute runs, the last of each row running past the right edge; an end of
// line after every row, then the end of the bitmap.
std::vector<uint8_t> makePaddedRleBmp(bool four, uint32_t width, uint32_t height,
                                      const std::function<uint32_t(uint32_t x, uint32_t y)>& index);

struct PngForm {
    const char* name;
    int colorType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlaced;
    bool transparency;  // a tRNS chunk (grey, RGB and palette types)
};

inline void PrintTo(const PngForm& form, std::ostream* os) {
    *os << form.name;
}

std::vector<uint8_t> makePng(const PngForm& form, uint32_t width, uint32_t height,
                             Expected* expected);
// Raw PNG bytes of an 8-bit RGBA image given as BGRA texels.
std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& bgra);

std::vector<uint8_t> makeJpeg(bool grey, uint32_t width, uint32_t height, bool progressive,
                              Expected* expected);

// Files of large images, written row by row, never as a whole image in memory.
struct Rgb {
    uint8_t r, g, b;
};
// A PNG of the type and depth (PNG_COLOR_TYPE_*), deflated at zlib's `level`, whose row y
// `row(y, bytes)` packs as the type and depth lay it out (16-bit samples big-endian).
std::vector<uint8_t> writePngRows(uint32_t width, uint32_t height, int colorType, int bitDepth,
                                  bool interlaced, const std::vector<Rgb>& palette, int level,
                                  const std::function<void(uint32_t y, uint8_t* bytes)>& row);
// A PNG whose every sample is 0, deflated as far as zlib goes.
std::vector<uint8_t> makeBlankPng(uint32_t width, uint32_t height, int colorType, int bitDepth);
// A baseline JPEG of grey or R, G, B samples at the quality given, whose row y `row(y, samples)`
// fills.
std::vector<uint8_t> writeJpegRows(bool grey, uint32_t width, uint32_t height, int quality,
                                   const std::function<void(uint32_t y, uint8_t* samples)>& row);
// A progressive grey JPEG of one flat shade with `scans` scans: the DC scan, then AC scans
// of one coefficient each, first at half precision and then refined.
std::vector<uint8_t> makeFlatProgressiveJpeg(uint32_t width, uint32_t height, int scans);
// A progressive grey JPEG of a few hundred bytes with no DC scan, only one AC scan whose
// end-of-band runs cover every block: complete and well formed, yet it holds no picture.
std::vector<uint8_t> makeAcOnlyProgressiveJpeg(uint16_t width, uint16_t height);
// Rewrites the size in a JPEG's frame header (baseline or progressive), so that only the
// size lies.
void setJpegSize(std::vector<uint8_t>* jpeg, uint16_t width, uint16_t height);

}  // namespace image_files
