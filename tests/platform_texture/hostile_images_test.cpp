// Hostile images through the loader, each in a child process of its own: whatever size a file
// claims, it is loaded or refused within a bounded time and a bounded peak of memory (the
// child's, the file made in it included). The sanitizer build checks only the outcomes.
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "d3dx9_texture.h"
#include "image_files.h"
#include "recording_device.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasured = false;
#else
constexpr bool kMeasured = true;
#endif
constexpr double kMaxSeconds = 2.0;
constexpr long kMaxPeakBytes = 200l << 20;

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

const Hostile kHostile[] = {
    // a 33 KB file of 2^28 texels; and of 2^24, still too few bytes for them
    {"png_1bit_16384_square",
     [] { return image_files::makeBlankPng(16384, 16384, PNG_COLOR_TYPE_GRAY, 1); },
     D3DXERR_INVALIDDATA},
    {"png_1bit_4096_square",
     [] { return image_files::makeBlankPng(4096, 4096, PNG_COLOR_TYPE_GRAY, 1); },
     D3DXERR_INVALIDDATA},
    {"png_palette8_4096_square",
     [] { return image_files::makeBlankPng(4096, 4096, PNG_COLOR_TYPE_PALETTE, 8); },
     D3DXERR_INVALIDDATA},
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
    // a 32 MB file that holds every row of a texture larger than the device takes
    {"bmp_1bit_16384_square", [] { return uncompressedBmp(16384, 1); }, D3DERR_NOTAVAILABLE},
    {"bmp_24bit_4096_square", [] { return uncompressedBmp(4096, 24); }, D3D_OK},
    {"bmp_rle8_4096_square_in_runs", [] { return runLengthBmp(4096, true); }, D3D_OK},
    {"bmp_rle8_4096_square_end_only", [] { return runLengthBmp(4096, false); },
     D3DXERR_INVALIDDATA},
};

struct Outcome {
    HRESULT result = E_FAIL;
    double seconds = -1;
    long peakBytes = -1;
};

// Makes the file and loads it in a child process; its result, the load's time and the
// child's peak resident memory.
Outcome loadInChild(const Hostile& hostile) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::vector<uint8_t> file = hostile.make();
        testing_device::RecordingDevice device;
        IDirect3DTexture9* texture = nullptr;
        auto start = std::chrono::steady_clock::now();
        Outcome outcome;
        outcome.result =
            D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()), &texture);
        outcome.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ssize_t written = write(pipeEnds[1], &outcome, sizeof outcome);
        _exit(written == sizeof outcome ? 0 : 1);
    }
    close(pipeEnds[1]);
    Outcome outcome;
    if (child < 0 || read(pipeEnds[0], &outcome, sizeof outcome) != sizeof outcome) outcome = {};
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
        outcome.peakBytes = usage.ru_maxrss * 1024;
    }
    return outcome;
}

TEST(HostileImages, LoadOrAreRefusedWithinTimeAndMemory) {
    for (const Hostile& hostile : kHostile) {
        SCOPED_TRACE(hostile.name);
        Outcome outcome = loadInChild(hostile);
        ASSERT_GE(outcome.peakBytes, 0) << "the child did not end cleanly";
        std::printf("%-40s 0x%08X %7.1f ms %6.1f MB\n", hostile.name, unsigned(outcome.result),
                    outcome.seconds * 1e3, outcome.peakBytes / 1048576.0);
        EXPECT_EQ(outcome.result, hostile.expected);
        if (kMeasured) {
            EXPECT_LT(outcome.seconds, kMaxSeconds);
            EXPECT_LT(outcome.peakBytes, kMaxPeakBytes);
        }
    }
}

}  // namespace
