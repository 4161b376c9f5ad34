// Hostile images through the loader, each in a child process of its own: whatever size a file
// claims, it is loaded or refused within a bound on its CPU time and on its peak memory above
// the file's own bytes. The sanitizer build checks only the outcomes.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "d3dx9_texture.h"
#include "image_files.h"
#include "load_in_child.h"

namespace {

// A square bottom-up bitmap of `pixels`, with a whole palette below 24 bits.
std::vector<uint8_t> bmp(uint32_t side, uint16_t bitCount, uint32_t compression,
                         const std::vector<uint8_t>& pixels) {
    return image_files::makeBmpOfPixels(side, int32_t(side), bitCount, compression,
                                        bitCount <= 8 ? 1u << bitCount : 0, pixels);
}

std::vector<uint8_t> uncompressedBmp(uint32_t side, uint16_t bitCount) {
    return bmp(side, bitCount, 0,
               std::vector<uint8_t>(size_t((side * bitCount + 31) / 32 * 4) * side, 0x5A));
}

// A square BI_RLE8 bitmap: every row in runs of at most 255, or nothing but the end.
std::vector<uint8_t> runLengthBmp(uint32_t side, bool runs) {
    std::vector<uint8_t> data;
    for (uint32_t y = 0; runs && y < side; ++y) {
        for (uint32_t x = 0; x < side; x += 255)
            data.insert(data.end(), {uint8_t(std::min(255u, side - x)), uint8_t(y)});
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return bmp(side, 8, 1, data);
}

std::vector<uint8_t> progressiveClaiming(uint16_t width, uint16_t height) {
    image_files::Expected unused;
    std::vector<uint8_t> file = image_files::makeJpeg(true, 16, 16, true, &unused);
    image_files::setJpegSize(&file, width, height);
    return file;
}

struct Hostile {
    const char* name;
    std::vector<uint8_t> (*make)();
    HRESULT expected;  // D3D_OK: it loads
};

// A PNG of Adam7 passes whose every sample is 0.
std::vector<uint8_t> blankInterlacedPng(uint32_t width, uint32_t height) {
    return image_files::writePngRows(width, height, PNG_COLOR_TYPE_GRAY, 8, true, {}, 9,
                                     [](uint32_t, uint8_t*) {});
}

const Hostile kHostile[] = {
    // a 33 KB file of 2^28 texels, reduced to the device's size as it is read; files that
    // deflate as far as they can, at the device's size
    {"png_1bit_16384_square",
     [] { return image_files::makeBlankPng(16384, 16384, PNG_COLOR_TYPE_GRAY, 1); }, D3D_OK},
    {"png_1bit_4096_square",
     [] { return image_files::makeBlankPng(4096, 4096, PNG_COLOR_TYPE_GRAY, 1); }, D3D_OK},
    {"png_palette8_4096_square",
     [] { return image_files::makeBlankPng(4096, 4096, PNG_COLOR_TYPE_PALETTE, 8); }, D3D_OK},
    // interlaced beyond the device's size: read whole, then reduced, only where the whole
    // image is small enough
    {"png_interlaced_8192x2048", [] { return blankInterlacedPng(8192, 2048); }, D3D_OK},
    {"png_interlaced_8192_square", [] { return blankInterlacedPng(8192, 8192); },
     D3DERR_NOTAVAILABLE},
    // a few hundred bytes claiming what their scans cannot hold
    {"jpeg_progressive_ac_only_16384x10800",
     [] { return image_files::makeAcOnlyProgressiveJpeg(16384, 10800); }, D3DXERR_INVALIDDATA},
    {"jpeg_progressive_claims_16384x10800", [] { return progressiveClaiming(16384, 10800); },
     D3DXERR_INVALIDDATA},
    {"jpeg_progressive_claims_11017x4113", [] { return progressiveClaiming(11017, 4113); },
     D3DXERR_INVALIDDATA},
    // as many scans of every block as a file may have, and more
    {"jpeg_progressive_4096_square_64_scans",
     [] { return image_files::makeFlatProgressiveJpeg(4096, 4096, 64); }, D3D_OK},
    {"jpeg_progressive_4096_square_127_scans",
     [] { return image_files::makeFlatProgressiveJpeg(4096, 4096, 127); }, D3DXERR_INVALIDDATA},
    // progressive beyond the device's size: reduced where the coefficients libjpeg keeps of
    // the whole image are few enough
    {"jpeg_progressive_4096x8192",
     [] { return image_files::makeFlatProgressiveJpeg(4096, 8192, 10); }, D3D_OK},
    {"jpeg_progressive_8192_square",
     [] { return image_files::makeFlatProgressiveJpeg(8192, 8192, 10); }, D3DERR_NOTAVAILABLE},
    // a 32 MB file that holds every row of an image larger than the device takes
    {"bmp_1bit_16384_square", [] { return uncompressedBmp(16384, 1); }, D3D_OK},
    {"bmp_24bit_4096_square", [] { return uncompressedBmp(4096, 24); }, D3D_OK},
    {"bmp_rle8_4096_square_in_runs", [] { return runLengthBmp(4096, true); }, D3D_OK},
    {"bmp_rle8_4096_square_end_only", [] { return runLengthBmp(4096, false); },
     D3DXERR_INVALIDDATA},
};

TEST(HostileImages, LoadOrAreRefusedWithinTimeAndMemory) {
    for (const Hostile& hostile : kHostile) {
        SCOPED_TRACE(hostile.name);
        image_files::ChildLoad load = image_files::loadInChild(hostile.make);
        ASSERT_TRUE(load.ended) << "the child did not end cleanly";
        std::printf("%-40s 0x%08X %6.2f s CPU %6.1f MB above the file\n", hostile.name,
                    unsigned(load.result), load.cpuSeconds, load.peakAboveFileBytes / 1048576.0);
        EXPECT_EQ(load.result, hostile.expected);
        if (image_files::kLoadMeasured) {
            EXPECT_LT(load.cpuSeconds, image_files::kMaxLoadCpuSeconds);
            EXPECT_LT(load.peakAboveFileBytes, image_files::kMaxLoadPeakAboveFileBytes);
        }
    }
}

}  // namespace
