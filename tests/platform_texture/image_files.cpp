/*
 * Builds test image files in memory, each paired with the texels a correct decoder must give.
 * Bitmaps are assembled by hand from little-endian headers, a palette and packed rows. PNGs go
 * through libpng's write API into a byte sink, and JPEGs through libjpeg's memory destination.
 * Expected texels are B, G, R, A bytes, four a texel, with the image's top row first. Separate
 * helpers write huge or malformed files a row at a time or byte by byte, and patch the size in a
 * JPEG's frame header.
 */
#include "image_files.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>

#include <stdexcept>

namespace image_files {
namespace {

// Little-endian, as BMP fields are: 0x1234 is written 34 12; bits above the low 16 are dropped.
void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// The low half goes first, so the four bytes come out least significant first.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Channel widening as the decoder must do it: round(value * 255 / maximum).
uint8_t widen(uint32_t value, uint32_t maximum) {
    // Adding maximum / 2 before the division rounds to nearest: a 5-bit value 16 gives (4080 + 15)
    // / 31 = 132, where truncation would give 131. The 64-bit product keeps a 32-bit value times
    // 255 from overflowing; maximum must not be 0.
    return uint8_t((uint64_t(value) * 255 + maximum / 2) / maximum);
}

// Shift of the lowest set bit, e.g. 5 for 0x03E0; a zero mask gives 0 because the loop stops at
// once.
uint32_t lowBit(uint32_t mask) {
    uint32_t shift = 0;
    while (mask && !((mask >> shift) & 1)) ++shift;
    return shift;
}

struct BmpLayout {
    // 40 for the basic info header; makeBmp pads larger sizes with masks and zeros.
    uint32_t headerSize;  // of the info header
    uint32_t width;
    int32_t height;  // negative: top-down
    uint16_t bitCount;
    uint32_t compression;
    // Written as the colours-used field.
    uint32_t coloursUsed;  // 0: all the bit count allows
    // Counted into the pixel offset, so the pixel data starts just after them.
    uint32_t tableBytes;   // masks and palette, between the headers and the pixel data
    uint32_t imageBytes;
};

// The file header and the first 40 bytes of the info header.
std::vector<uint8_t> bmpHeaders(const BmpLayout& layout) {
    // 14 is the size of the file header.
    const uint32_t pixelOffset = 14 + layout.headerSize + layout.tableBytes;
    std::vector<uint8_t> out = {'B', 'M'};
    // File size, the two reserved 16-bit fields as one zero, pixel offset, then the info header's
    // size, width and height; a negative height keeps its two's-complement bits.
    for (uint32_t v : {pixelOffset + layout.imageBytes, 0u, pixelOffset, layout.headerSize,
                       layout.width, uint32_t(layout.height)})
        putU32(out, v);
    // A single colour plane.
    putU16(out, 1);
    putU16(out, layout.bitCount);
    // Compression, image size, the two resolution fields, colours used and a zero
    // important-colours count, ending the 40 bytes.
    for (uint32_t v : {layout.compression, layout.imageBytes, 2835u, 2835u, layout.coloursUsed, 0u})
        putU32(out, v);
    return out;
}

// Four bytes an entry, blue, green, red and a zero, matching the 4 * paletteSize of tableBytes.
void putPalette(std::vector<uint8_t>& out, uint32_t paletteSize) {
    for (uint32_t i = 0; i < paletteSize; ++i) {
        uint8_t bgr[3];
        paletteColour(i, bgr);
        out.insert(out.end(), {bgr[0], bgr[1], bgr[2], 0});
    }
}

}  // namespace

// Shared by the palette written to the file and the expected texels, so the two always agree; each
// byte wraps modulo 256.
void paletteColour(uint32_t i, uint8_t bgr[3]) {
    bgr[0] = uint8_t(i * 37 + 1);
    bgr[1] = uint8_t(i * 91 + 7);
    bgr[2] = uint8_t(255 - i * 13);
}

// The pixel bytes are copied as given, with no check of row padding or size; the palette size is
// also written as colours used.
std::vector<uint8_t> makeBmpOfPixels(uint32_t width, int32_t height, uint16_t bitCount,
                                     uint32_t compression, uint32_t paletteSize,
                                     const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out = bmpHeaders({40, width, height, bitCount, compression, paletteSize,
                                           4 * paletteSize, uint32_t(pixels.size())});
    putPalette(out, paletteSize);
    out.reserve(out.size() + pixels.size());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

std::vector<uint8_t> makeRleBmp(bool four, uint32_t width, int32_t height,
                                const std::vector<uint8_t>& data) {
    // Four bits with compression 2 (RLE4) or eight bits with compression 1 (RLE8), both with a
    // 16-entry palette.
    return makeBmpOfPixels(width, height, four ? 4 : 8, four ? 2 : 1, 16, data);
}

// Encodes index(x, y) with rows written bottom-up and the width rounded up to a multiple of 4.
// Even file rows use encoded runs, odd ones absolute runs; each row ends with 0 0 and the file
// with 0 1. Width 10 is padded to 12: its absolute row is one run of 12, taking 12 bytes at 8 bits
// and 6 at 4 bits.
std::vector<uint8_t> makePaddedRleBmp(
    bool four, uint32_t width, uint32_t height,
    const std::function<uint32_t(uint32_t x, uint32_t y)>& index) {
    const uint32_t padded = (width + 3) / 4 * 4;
    std::vector<uint8_t> data;
    for (uint32_t fileRow = 0; fileRow < height; ++fileRow) {
        const uint32_t y = height - 1 - fileRow;
        // past the edge, the row's last index goes on
        auto at = [&](uint32_t x) { return index(x < width ? x : width - 1, y); };
        if (fileRow % 2 == 0) {
            for (uint32_t x = 0; x < padded;) {
                uint32_t run = 1;
                while (x + run < padded && run < 255 && at(x + run) == at(x)) ++run;
                // At 4 bits the run byte carries two indices, so index * 17 puts the same index in
                // both nibbles (5 becomes 0x55) and the run is one colour.
                data.insert(data.end(), {uint8_t(run), uint8_t(four ? at(x) * 17 : at(x))});
                x += run;
            }
        } else {
            // absolute runs of at most 252 indices: every run a multiple of 4, so none is
            // shorter than the 3 an absolute run needs
            for (uint32_t x = 0; x < padded;) {
                // 252 is the largest multiple of 4 that fits the count byte.
                const uint32_t run = std::min(252u, padded - x);
                data.insert(data.end(), {0, uint8_t(run)});
                size_t bytes = four ? (run + 1) / 2 : run;
                size_t start = data.size();
                // An absolute run's data is padded to an even byte count.
                data.resize(start + bytes + bytes % 2, 0);
                for (uint32_t i = 0; i < run; ++i) {
                    if (four) {
                        // The first index of each pair goes in the high nibble.
                        data[start + i / 2] |= uint8_t(at(x + i) << (i % 2 == 0 ? 4 : 0));
                    } else {
                        data[start + i] = uint8_t(at(x + i));
                    }
                }
                x += run;
            }
        }
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return makeRleBmp(four, width, int32_t(height), data);
}

std::vector<uint8_t> makeBmp(const BmpForm& form, uint32_t width, uint32_t height,
                             Expected* expected) {
    const bool palettized = form.bitCount <= 8;
    const uint32_t paletteSize = palettized ? 1u << form.bitCount : 0;
    // A 40-byte header carries its masks after it: three for compression 3, four for compression
    // 6; larger headers hold them inside.
    const uint32_t extraMasks = form.headerSize == 40 ? (form.compression == 3   ? 3
                                                         : form.compression == 6 ? 4
                                                                                 : 0)
                                                      : 0;
    // Rows pad to whole 32-bit words: width 3 at 24 bits takes (72 + 31) / 32 * 4 = 12 bytes,
    // width 9 at 1 bit takes 4.
    const uint32_t stride = (width * form.bitCount + 31) / 32 * 4;

    // headers (colours used: all)
    std::vector<uint8_t> out = bmpHeaders(
        {form.headerSize, width, form.topDown ? -int32_t(height) : int32_t(height), form.bitCount,
         form.compression, 0, 4 * (extraMasks + paletteSize), stride * height});
    for (uint32_t i = 0; i < extraMasks; ++i) putU32(out, form.masks[i]);
    // Masks inside the header; the alpha mask is written only for headers of 56 bytes or more. The
    // resize cuts anything past the declared size, so a 52-byte header keeps just three masks.
    if (form.headerSize > 40) {
        for (uint32_t i = 0; i < 4; ++i)
            putU32(out, form.headerSize >= 56 || i < 3 ? form.masks[i] : 0);
        while (out.size() < 14 + form.headerSize) out.push_back(0);
        out.resize(14 + form.headerSize);
    }

    // palette: distinct colours
    putPalette(out, paletteSize);

    // texels: file rows bottom-up unless top-down
    expected->width = width;
    expected->height = height;
    expected->texels.assign(size_t(width) * height * 4, 0);
    std::vector<uint8_t> rows(size_t(stride) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &rows[size_t(form.topDown ? y : height - 1 - y) * stride];
        uint8_t* e = &expected->texels[size_t(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x, e += 4) {
            uint32_t n = y * width + x;
            if (palettized) {
                // Indices step through the whole palette, varying along and across rows.
                uint32_t index = (n * 5 + y) % paletteSize;
                uint32_t bit = x * form.bitCount;
                // Pixels pack from the high bit down: at 4 bits, x = 1 lands in the low nibble
                // (shift 8 - 4 - 4 = 0). The row must start zeroed for the OR.
                row[bit / 8] |= uint8_t(index << (8 - form.bitCount - bit % 8));
                paletteColour(index, e);
                e[3] = 255;
            } else if (form.compression == 0 && form.bitCount >= 24) {
                // File bytes are blue, green, red, which is also the expected order.
                uint8_t* p = row + x * (form.bitCount / 8);
                p[0] = uint8_t(n * 29), p[1] = uint8_t(n * 53 + 3), p[2] = uint8_t(255 - n * 17);
                if (form.bitCount == 32) p[3] = uint8_t(n * 7);  // not alpha: ignored
                e[0] = p[0], e[1] = p[1], e[2] = p[2], e[3] = 255;
            } else {
                uint32_t masks[4] = {form.masks[0], form.masks[1], form.masks[2], form.masks[3]};
                // Uncompressed 16-bit pixels use 5-5-5 masks with no alpha.
                if (form.compression == 0)
                    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x1F, masks[3] = 0;
                uint32_t texel = 0;
                uint8_t channel[4];
                for (int c = 0; c < 4; ++c) {
                    // A channel's largest value: mask 0x03E0 shifts down to 31.
                    uint32_t maximum = masks[c] >> lowBit(masks[c]);
                    // first texels take each channel's extremes, the rest a spread
                    uint32_t value = n == 0   ? 0
                                     : n == 1 ? maximum
                                              : (n * (c + 3) * 7919u) % (maximum + 1);
                    if (maximum == 0) value = 0;
                    texel |= value << lowBit(masks[c]);
                    channel[c] = maximum ? widen(value, maximum) : 0;
                }
                if (form.bitCount == 16) {
                    // The texel is written little-endian in 2 or 4 bytes.
                    row[2 * x] = uint8_t(texel), row[2 * x + 1] = uint8_t(texel >> 8);
                } else {
                    for (int b = 0; b < 4; ++b) row[4 * x + b] = uint8_t(texel >> (8 * b));
                }
                // Masks are ordered red, green, blue, alpha, while expected texels run blue,
                // green, red; alpha is 255 unless the form has alpha.
                e[0] = channel[2], e[1] = channel[1], e[2] = channel[0];
                e[3] = form.hasAlpha ? channel[3] : 255;
            }
        }
    }
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

namespace {

// Collects what libpng writes, so the file never touches disk.
struct PngSink {
    std::vector<uint8_t> bytes;
};

// libpng's write callback: appends each block to the sink named by the io pointer.
void writeBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes.insert(sink->bytes.end(), data, data + length);
}
// Nothing to flush, since the bytes are already in memory.
void flushNothing(png_structp) {}

// A PNG written into memory: `write(png, info)` sets the header and writes the image.
template <class Write>
std::vector<uint8_t> writePngWith(Write write) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSink sink;
    // libpng reports errors by jumping back here, so this must be set before any call that can
    // fail; the structs are then freed and the failure becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png write failed");
    }
    png_set_write_fn(png, &sink, writeBytes, flushNothing);
    write(png, info);
    png_destroy_write_struct(&png, &info);
    return sink.bytes;
}

// Writes rows already packed in the PNG layout of the given type and depth.
std::vector<uint8_t> writePng(uint32_t width, uint32_t height, int colorType, int bitDepth,
                              bool interlaced, const std::vector<std::vector<uint8_t>>& rows,
                              const std::vector<png_color>& palette,
                              const std::vector<uint8_t>& paletteAlpha, const png_color_16* trns) {
    // The pointers refer into rows, which must outlive the write.
    std::vector<png_bytep> pointers;
    for (const auto& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
    return writePngWith([&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, width, height, bitDepth, colorType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A palette is written only when given; transparency is either per-entry alpha or, failing
        // that, the one colour in trns.
        if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!paletteAlpha.empty()) {
            png_set_tRNS(png, info, paletteAlpha.data(), int(paletteAlpha.size()), nullptr);
        } else if (trns) {
            png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(trns));
        }
        png_set_rows(png, info, pointers.data());
        // The identity transform writes the rows exactly as packed.
        png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    });
}

// PNG samples are big-endian at 16 bits; depths below 8 pack from the high bit down, so depth 2,
// index 3 takes the lowest two bits of byte 0. Rows must start zeroed.
void putSample(std::vector<uint8_t>& row, uint32_t index, int bitDepth, uint32_t value) {
    if (bitDepth == 16) {
        row[2 * index] = uint8_t(value >> 8);
        row[2 * index + 1] = uint8_t(value);
    } else if (bitDepth == 8) {
        row[index] = uint8_t(value);
    } else {
        uint32_t bit = index * bitDepth;
        row[bit / 8] |= uint8_t(value << (8 - bitDepth - bit % 8));
    }
}

// A JPEG of grey (one sample a texel) or RGB samples: `setUp(cinfo)` adds its parameters to
// libjpeg's defaults, `row(y)` gives the samples of row y.
template <class SetUp, class Row>
std::vector<uint8_t> compressJpeg(bool grey, uint32_t width, uint32_t height, SetUp setUp,
                                  Row row) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // libjpeg's standard error manager, whose default handling ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates buffer and sets size; the bytes are copied out before it is freed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so it is set first, and setUp runs after so
    // its choices override the defaults.
    jpeg_set_defaults(&cinfo);
    setUp(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // next_scanline counts the rows written, so rows go in one at a time, top to bottom.
    while (cinfo.next_scanline < height) {
        JSAMPROW samples = const_cast<JSAMPROW>(row(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &samples, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}

}  // namespace

std::vector<uint8_t> makePng(const PngForm& form, uint32_t width, uint32_t height,
                             Expected* expected) {
    const int depth = form.bitDepth;
    // Largest sample value, e.g. 15 at depth 4.
    const uint32_t maximum = (1u << depth) - 1;
    const bool palette = form.colorType == PNG_COLOR_TYPE_PALETTE;
    const bool colour = (form.colorType & PNG_COLOR_MASK_COLOR) != 0;
    const bool alpha = (form.colorType & PNG_COLOR_MASK_ALPHA) != 0;
    // One channel for palette or grey, two for grey with alpha, three for RGB, four for RGBA.
    const uint32_t channels = palette ? 1 : (colour ? 3 : 1) + (alpha ? 1 : 0);

    std::vector<png_color> colours;
    std::vector<uint8_t> paletteAlpha;
    if (palette) {
        // One entry for every value an index of this depth can hold, so every sample is a valid
        // index.
        for (uint32_t i = 0; i <= maximum; ++i) {
            colours.push_back(
                png_color{uint8_t(255 - i * 11), uint8_t(i * 67), uint8_t(i * 23 + 5)});
            if (form.transparency) paletteAlpha.push_back(uint8_t(i * 50 + 3));
        }
    }
    // the tRNS colour of grey and RGB images: the sample value 1 in every channel
    png_color_16 trns{0, 1, 1, 1, 1};

    expected->width = width;
    expected->height = height;
    expected->texels.assign(size_t(width) * height * 4, 0);
    std::vector<std::vector<uint8_t>> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        // Bytes a row, rounded up: width 3, one channel at depth 2 takes 1 byte.
        rows[y].assign((size_t(width) * channels * depth + 7) / 8, 0);
        uint8_t* e = &expected->texels[size_t(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x, e += 4) {
            uint32_t n = y * width + x;
            uint32_t samples[4] = {};
            for (uint32_t c = 0; c < channels; ++c) {
                // Texel 0 takes 0 and texel 1 the maximum in every channel; the rest spread across
                // the range.
                samples[c] = n == 0   ? 0
                             : n == 1 ? maximum
                                      : (n * 40503u * (c + 1) + c) % (maximum + 1);
                // Texel 2 takes the value 1 in every channel so that it matches the transparent
                // colour.
                if (form.transparency && !palette && n == 2)
                    samples[c] = 1;  // the transparent colour
                putSample(rows[y], x * channels + c, depth, samples[c]);
            }
            // what 8 bits per channel must read: palette entries, 16-bit samples rounded to
            // the nearest 8-bit value, small grey depths scaled to 0..255
            auto eight = [&](uint32_t v) {
                // Below 8 bits the division is exact, since 255 divides by 1, 3 and 15: depth 2
                // value 1 gives 85.
                return depth == 16 ? nearest8(v) : uint8_t(depth == 8 ? v : v * 255 / maximum);
            };
            if (palette) {
                const png_color& p = colours[samples[0]];
                e[0] = p.blue, e[1] = p.green, e[2] = p.red;
                e[3] = form.transparency ? paletteAlpha[samples[0]] : 255;
            } else if (colour) {
                e[0] = eight(samples[2]), e[1] = eight(samples[1]), e[2] = eight(samples[0]);
                e[3] = alpha ? eight(samples[3]) : 255;
                if (form.transparency)
                    e[3] = samples[0] == 1 && samples[1] == 1 && samples[2] == 1 ? 0 : 255;
            } else {
                e[0] = e[1] = e[2] = eight(samples[0]);
                e[3] = alpha ? eight(samples[1]) : 255;
                if (form.transparency) e[3] = samples[0] == 1 ? 0 : 255;
            }
        }
    }
    return writePng(width, height, form.colorType, depth, form.interlaced, rows, colours,
                    paletteAlpha, form.transparency && !palette ? &trns : nullptr);
}

// Takes B, G, R, A texels and writes them as 8-bit RGBA, not interlaced.
std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& bgra) {
    std::vector<std::vector<uint8_t>> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* t = &bgra[(size_t(y) * width + x) * 4];
            rows[y].insert(rows[y].end(), {t[2], t[1], t[0], t[3]});
        }
    }
    return writePng(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, rows, {}, {}, nullptr);
}

std::vector<uint8_t> makeJpeg(bool grey, uint32_t width, uint32_t height, bool progressive,
                              Expected* expected) {
    // smooth colours, which JPEG keeps close
    expected->width = width;
    expected->height = height;
    // Alpha is 255 everywhere; the loop sets the colour channels.
    expected->texels.assign(size_t(width) * height * 4, 255);
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Red rises across the width from 40, green down the height from 30, blue falls along
            // the diagonal: width 16, x = 8 gives red 120.
            uint8_t r = uint8_t(40 + 160 * x / width), g = uint8_t(30 + 180 * y / height);
            uint8_t b = uint8_t(200 - 100 * (x + y) / (width + height));
            uint8_t* e = &expected->texels[(size_t(y) * width + x) * 4];
            if (grey) {
                samples.push_back(g);
                e[0] = e[1] = e[2] = g;
            } else {
                samples.insert(samples.end(), {r, g, b});
                e[0] = b, e[1] = g, e[2] = r;
            }
        }
    }
    const size_t rowSamples = size_t(width) * (grey ? 1 : 3);
    return compressJpeg(
        grey, width, height,
        [&](jpeg_compress_struct* cinfo) {
            // Quality 100, with TRUE forcing baseline-range quantization values.
            jpeg_set_quality(cinfo, 100, TRUE);
            if (progressive) jpeg_simple_progression(cinfo);
        },
        [&](uint32_t y) { return &samples[y * rowSamples]; });
}

// Streams the image through one row buffer, so even a huge image never needs memory for all its
// rows. No transparency is written and level sets the deflate effort.
std::vector<uint8_t> writePngRows(uint32_t width, uint32_t height, int colorType, int bitDepth,
                                  bool interlaced, const std::vector<Rgb>& palette, int level,
                                  const std::function<void(uint32_t y, uint8_t* bytes)>& row) {
    return writePngWith([&](png_structp png, png_infop info) {
        png_set_compression_level(png, level);
        png_set_IHDR(png, info, width, height, bitDepth, colorType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_color> colours;
        for (const Rgb& c : palette) colours.push_back(png_color{c.r, c.g, c.b});
        if (!colours.empty()) png_set_PLTE(png, info, colours.data(), int(colours.size()));
        png_write_info(png, info);
        // an interlaced image is written whole once per pass
        const int passes = png_set_interlace_handling(png);
        std::vector<uint8_t> bytes(png_get_rowbytes(png, info));
        for (int pass = 0; pass < passes; ++pass) {
            for (uint32_t y = 0; y < height; ++y) {
                // The row is zeroed before each callback, so a callback that writes nothing gives
                // all-zero samples.
                std::fill(bytes.begin(), bytes.end(), 0);
                row(y, bytes.data());
                png_write_row(png, bytes.data());
            }
        }
        png_write_end(png, info);
    });
}

std::vector<uint8_t> makeBlankPng(uint32_t width, uint32_t height, int colorType, int bitDepth) {
    std::vector<Rgb> palette;
    // A one-entry palette so that the all-zero indices are valid.
    if (colorType == PNG_COLOR_TYPE_PALETTE) palette.push_back({0, 0, 0});
    return writePngRows(width, height, colorType, bitDepth, false, palette, 9,
                        [](uint32_t, uint8_t*) {});
}

std::vector<uint8_t> writeJpegRows(bool grey, uint32_t width, uint32_t height, int quality,
                                   const std::function<void(uint32_t y, uint8_t* samples)>& row) {
    // One row reused for every call; row fills it before it is compressed.
    std::vector<uint8_t> samples(size_t(width) * (grey ? 1 : 3));
    return compressJpeg(
        grey, width, height,
        [&](jpeg_compress_struct* cinfo) { jpeg_set_quality(cinfo, quality, TRUE); },
        [&](uint32_t y) {
            row(y, samples.data());
            return samples.data();
        });
}

// Grey, every sample 128. The first script entry is all zeros: a DC scan of component 0. The
// script stops at the requested count or after coefficient 63, so it holds at most 1 + 63 * 2 =
// 127 scans. Ten scans are DC, pairs for coefficients 1 to 4 and the first scan of 5; 64 scans end
// on the first scan of coefficient 32.
std::vector<uint8_t> makeFlatProgressiveJpeg(uint32_t width, uint32_t height, int scans) {
    // the script: DC first, then for coefficient k = 1, 2, ...: k at Al = 1, k refined
    std::vector<jpeg_scan_info> script(1);
    script[0].comps_in_scan = 1;
    for (int k = 1; int(script.size()) < scans && k <= 63; ++k) {
        for (int refine = 0; refine < 2 && int(script.size()) < scans; ++refine) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.Ss = scan.Se = k;
            scan.Ah = refine;
            scan.Al = 1 - refine;
            script.push_back(scan);
        }
    }
    const std::vector<uint8_t> row(width, 128);
    return compressJpeg(
        true, width, height,
        [&](jpeg_compress_struct* cinfo) {
            // cinfo points into script, which must outlive compression.
            cinfo->scan_info = script.data();
            cinfo->num_scans = int(script.size());
        },
        [&](uint32_t) { return row.data(); });
}

std::vector<uint8_t> makeAcOnlyProgressiveJpeg(uint16_t width, uint16_t height) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    // quantization table 0, all ones
    out.insert(out.end(), {0xFF, 0xDB, 0, 67, 0});
    out.insert(out.end(), 64, 1);
    // progressive frame: 8 bits, the size, one component of 1 x 1 sampling on table 0
    out.insert(out.end(), {0xFF, 0xC2, 0, 11, 8, uint8_t(height >> 8), uint8_t(height),
                           uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
    // AC table 0: a single code, "0", for an end-of-band run with 14 more bits
    out.insert(out.end(), {0xFF, 0xC4, 0, 20, 0x10, 1});
    out.insert(out.end(), 15, 0);
    // Symbol 0xE0: run 14, size 0, an end-of-band run of 2^14 plus 14 extra bits; all ones gives
    // 16384 + 16383 = 32767 blocks.
    out.push_back(0xE0);
    // one AC scan of coefficients 1 to 63
    out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0x00});
    // runs of 32767 blocks (the code, then 14 one bits) until every block is covered; an FF
    // byte is followed by a stuffed 00
    const uint64_t blocks = uint64_t((width + 7) / 8) * ((height + 7) / 8);
    uint32_t bits = 0, pending = 0;
    // Collects bits most significant first and emits each full byte, stuffing a 00 after any FF.
    auto put = [&](uint32_t bit) {
        pending = pending << 1 | bit;
        if (++bits % 8 == 0) {
            out.push_back(uint8_t(pending));
            if (uint8_t(pending) == 0xFF) out.push_back(0);
            pending = 0;
        }
    };
    for (uint64_t covered = 0; covered < blocks; covered += 32767) {
        put(0);
        for (int i = 0; i < 14; ++i) put(1);
    }
    while (bits % 8 != 0) put(1);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Scans from the byte after the start marker for the first FF C0 or FF C2 and overwrites the
// big-endian height and width 5 to 8 bytes past it; the bound keeps those offsets inside the file.
// Throws if there is none.
void setJpegSize(std::vector<uint8_t>* jpeg, uint16_t width, uint16_t height) {
    // the frame header: FFC0 or FFC2, length, precision, height, width
    std::vector<uint8_t>& f = *jpeg;
    for (size_t i = 2; i + 9 < f.size(); ++i) {
        if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC2)) {
            f[i + 5] = uint8_t(height >> 8), f[i + 6] = uint8_t(height);
            f[i + 7] = uint8_t(width >> 8), f[i + 8] = uint8_t(width);
            return;
        }
    }
    throw std::runtime_error("no frame header");
}

}  // namespace image_files
