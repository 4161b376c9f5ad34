// Files as an ordinary user's tool writes them: ImageMagick 6's convert makes each file of a
// table (PNG of every colour type and depth it picks, JPEG baseline, progressive and grey, BMP
// of each header, bit count and run-length form), the header says it has the form its row
// names, and the loader's level 0 equals convert's own decoding of the same file: exactly for
// PNG and BMP, within a few levels for JPEG.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "d3dx9_texture.h"
#include "recording_device.h"

namespace {

using testing_device::RecordingDevice;
using testing_device::RecordingTexture;

// Both sides decode with the system's libjpeg-turbo at its defaults (the accurate integer IDCT,
// smooth chroma upsampling) and agree exactly on every file here. The float IDCT on either side
// would be up to 3 levels off on these files; plain chroma upsampling, up to 16 off, fails.
constexpr int kJpegTolerance = 3;

struct Case {
    const char* name;
    const char* args;   // convert's arguments before the output, separated by single spaces
    const char* coder;  // the output's coder: PNG, PNG8, PNG24, ..., BMP, BMP3 or JPEG
    const char* form;   // what the file's header says, as describeHeader puts it
};

inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Sources: a flat normal-map colour, gradients, a checkerboard and seeded fractal noise.
#define FLAT "xc:rgb(128,128,255)"
#define PLASMA "-seed 7 plasma:fractal"
#define ALPHA_RAMP "-alpha set -channel A -fx i/w +channel"

const Case kCases[] = {
    // PNG: the colour type and depth convert picks for each image, then forced ones; flat
    // images of 1024 x 1024 deflate by far more than 1000:1
    {"png_flat_333x77", "-size 333x77 " FLAT, "PNG", "PNG palette 1-bit"},
    {"png_flat_1024x1024", "-size 1024x1024 " FLAT, "PNG", "PNG palette 1-bit"},
    {"png_flat_translucent_1024x1024", "-size 1024x1024 xc:rgba(128,128,255,0.5)", "PNG",
     "PNG palette 1-bit tRNS"},
    {"png_black_1024x1024", "-size 1024x1024 xc:black", "PNG", "PNG grey 1-bit"},
    {"png_flat_rgb8_1024x1024", "-size 1024x1024 " FLAT, "PNG24", "PNG RGB 8-bit"},
    {"png_grey50_64x64", "-size 64x64 xc:gray50", "PNG", "PNG grey 8-bit"},
    {"png_checker_64x64", "-size 64x64 pattern:checkerboard", "PNG", "PNG grey 4-bit"},
    {"png_checker_333x77", "-size 333x77 pattern:checkerboard", "PNG", "PNG grey 4-bit"},
    {"png_checker_1024x1024", "-size 1024x1024 pattern:checkerboard", "PNG", "PNG grey 4-bit"},
    {"png_gradient_rgb16", "-size 333x77 gradient:red-blue", "PNG", "PNG RGB 16-bit"},
    {"png_gradient_rgb8", "-size 333x77 gradient:red-blue", "PNG24", "PNG RGB 8-bit"},
    {"png_gradient_rgb16_1024x1024", "-size 1024x1024 gradient:red-blue", "PNG", "PNG RGB 16-bit"},
    {"png_gradient_grey16", "-size 333x77 gradient:", "PNG", "PNG grey 16-bit"},
    {"png_gradient_grey8", "-size 333x77 gradient: -depth 8", "PNG", "PNG grey 8-bit"},
    {"png_gradient_transparent", "-size 333x77 gradient:red-none", "PNG", "PNG palette 8-bit tRNS"},
    {"png_gradient_grey_alpha8", "-size 333x77 gradient:white-none -define png:color-type=4", "PNG",
     "PNG grey+alpha 8-bit"},
    {"png_gradient_grey_alpha16",
     "-size 333x77 gradient:white-none -define png:color-type=4 -define png:bit-depth=16", "PNG",
     "PNG grey+alpha 16-bit"},
    {"png_gradient_grey_as_rgb16", "-size 333x77 gradient: -define png:color-type=2", "PNG",
     "PNG RGB 16-bit"},
    {"png_gradient_grey_as_rgba8", "-size 333x77 gradient: -depth 8 -define png:color-type=6",
     "PNG", "PNG RGBA 8-bit"},
    {"png_white_grey8_1024x1024",
     "-size 1024x1024 xc:white -define png:color-type=0 -define png:bit-depth=8", "PNG",
     "PNG grey 8-bit"},
    {"png_plasma_rgb16", "-size 333x77 " PLASMA, "PNG", "PNG RGB 16-bit"},
    {"png_plasma_rgb16_interlaced", "-size 333x77 " PLASMA " -interlace PNG", "PNG48",
     "PNG RGB 16-bit interlaced"},
    {"png_plasma_rgb8", "-size 333x77 " PLASMA, "PNG24", "PNG RGB 8-bit"},
    {"png_plasma_rgb8_interlaced", "-size 333x77 " PLASMA " -interlace PNG", "PNG24",
     "PNG RGB 8-bit interlaced"},
    {"png_plasma_rgb8_interlaced_7x5", "-size 7x5 " PLASMA " -interlace PNG", "PNG24",
     "PNG RGB 8-bit interlaced"},
    {"png_plasma_rgba8", "-size 333x77 " PLASMA " " ALPHA_RAMP, "PNG32", "PNG RGBA 8-bit"},
    {"png_plasma_rgba16", "-size 333x77 " PLASMA " " ALPHA_RAMP, "PNG64", "PNG RGBA 16-bit"},
    {"png_plasma_rgba16_interlaced", "-size 333x77 " PLASMA " " ALPHA_RAMP " -interlace PNG",
     "PNG64", "PNG RGBA 16-bit interlaced"},
    {"png_plasma_palette8", "-size 333x77 " PLASMA " -depth 8 +dither -colors 200", "PNG8",
     "PNG palette 8-bit"},
    {"png_plasma_palette8_interlaced",
     "-size 333x77 " PLASMA " -depth 8 +dither -colors 200 -interlace PNG", "PNG8",
     "PNG palette 8-bit interlaced"},
    {"png_plasma_palette4", "-size 333x77 " PLASMA " -depth 8 +dither -colors 4", "PNG",
     "PNG palette 4-bit"},
    {"png_plasma_palette2", "-size 333x77 " PLASMA " -depth 8 +dither -colors 2", "PNG",
     "PNG palette 2-bit"},
    {"png_plasma_grey16", "-size 333x77 " PLASMA " -colorspace Gray", "PNG", "PNG grey 16-bit"},
    {"png_plasma_grey8", "-size 333x77 " PLASMA " -colorspace Gray -depth 8", "PNG",
     "PNG grey 8-bit"},
    {"png_plasma_grey4", "-size 333x77 " PLASMA " -colorspace Gray -depth 4", "PNG",
     "PNG grey 4-bit"},
    {"png_plasma_grey2", "-size 333x77 " PLASMA " -colorspace Gray -depth 2", "PNG",
     "PNG grey 2-bit"},
    {"png_plasma_threshold", "-size 333x77 " PLASMA " -colorspace Gray -threshold 50%", "PNG",
     "PNG grey 1-bit"},

    // JPEG: convert's default quality (92) keeps full-size chroma, lower ones halve it
    {"jpeg_plasma", "-size 333x77 " PLASMA, "JPEG", "JPEG baseline YCbCr 4:4:4"},
    {"jpeg_plasma_q75", "-size 333x77 " PLASMA " -quality 75", "JPEG", "JPEG baseline YCbCr 4:2:0"},
    {"jpeg_plasma_422", "-size 333x77 " PLASMA " -sampling-factor 2x1", "JPEG",
     "JPEG baseline YCbCr 4:2:2"},
    {"jpeg_plasma_q75_444", "-size 333x77 " PLASMA " -quality 75 -sampling-factor 1x1", "JPEG",
     "JPEG baseline YCbCr 4:4:4"},
    {"jpeg_plasma_progressive", "-size 333x77 " PLASMA " -interlace JPEG", "JPEG",
     "JPEG progressive YCbCr 4:4:4"},
    {"jpeg_plasma_q75_progressive", "-size 333x77 " PLASMA " -quality 75 -interlace JPEG", "JPEG",
     "JPEG progressive YCbCr 4:2:0"},
    {"jpeg_plasma_grey", "-size 333x77 " PLASMA " -colorspace Gray", "JPEG", "JPEG baseline grey"},
    {"jpeg_plasma_grey_progressive", "-size 333x77 " PLASMA " -colorspace Gray -interlace JPEG",
     "JPEG", "JPEG progressive grey"},
    {"jpeg_plasma_q75_7x5", "-size 7x5 " PLASMA " -quality 75", "JPEG",
     "JPEG baseline YCbCr 4:2:0"},
    {"jpeg_gradient_q75", "-size 333x77 gradient:red-blue -quality 75", "JPEG",
     "JPEG baseline YCbCr 4:2:0"},
    {"jpeg_checker_64x64", "-size 64x64 pattern:checkerboard", "JPEG", "JPEG baseline grey"},
    {"jpeg_flat_1024x1024", "-size 1024x1024 " FLAT, "JPEG", "JPEG baseline YCbCr 4:4:4"},
    {"jpeg_flat_1024x1024_q75_progressive", "-size 1024x1024 " FLAT " -quality 75 -interlace JPEG",
     "JPEG", "JPEG progressive YCbCr 4:2:0"},

    // BMP: BMP3 writes the 40-byte header, BMP the longer ones; an 8-bit palette is
    // run-length coded unless told not to be, and asked for run-length, convert always
    // writes 8 bits
    {"bmp3_flat_333x77", "-size 333x77 " FLAT, "BMP3", "BMP 40-byte header 24-bit"},
    {"bmp3_flat_1024x1024", "-size 1024x1024 " FLAT, "BMP3", "BMP 40-byte header 24-bit"},
    {"bmp3_plasma", "-size 333x77 " PLASMA, "BMP3", "BMP 40-byte header 24-bit"},
    {"bmp_plasma", "-size 333x77 " PLASMA, "BMP", "BMP 124-byte header 24-bit"},
    {"bmp_plasma_alpha", "-size 333x77 " PLASMA " " ALPHA_RAMP, "BMP",
     "BMP 124-byte header 32-bit bitfields A8R8G8B8"},
    {"bmp_gradient_alpha_no_intent", "-size 333x77 gradient:red-none -intent undefined", "BMP",
     "BMP 108-byte header 32-bit bitfields A8R8G8B8"},
    {"bmp_plasma_rgb565", "-size 333x77 " PLASMA " -define bmp:subtype=RGB565", "BMP",
     "BMP 124-byte header 16-bit bitfields R5G6B5"},
    {"bmp_plasma_rgb555", "-size 333x77 " PLASMA " -define bmp:subtype=RGB555", "BMP",
     "BMP 124-byte header 16-bit bitfields R5G5B5"},
    {"bmp_plasma_argb4444", "-size 333x77 " PLASMA " " ALPHA_RAMP " -define bmp:subtype=ARGB4444",
     "BMP", "BMP 124-byte header 16-bit bitfields A4R4G4B4"},
    {"bmp_plasma_argb1555", "-size 333x77 " PLASMA " " ALPHA_RAMP " -define bmp:subtype=ARGB1555",
     "BMP", "BMP 124-byte header 16-bit bitfields A1R5G5B5"},
    {"bmp3_plasma_monochrome", "-size 333x77 " PLASMA " -monochrome", "BMP3",
     "BMP 40-byte header 1-bit"},
    {"bmp3_plasma_palette4", "-size 333x77 " PLASMA " +dither -colors 16 -type palette", "BMP3",
     "BMP 40-byte header 4-bit"},
    {"bmp3_plasma_palette8", "-size 333x77 " PLASMA " +dither -colors 200 -compress None", "BMP3",
     "BMP 40-byte header 8-bit"},
    {"bmp3_plasma_palette8_default_rle8", "-size 333x77 " PLASMA " +dither -colors 200", "BMP3",
     "BMP 40-byte header 8-bit RLE8"},
    {"bmp3_plasma_rle8", "-size 333x77 " PLASMA " +dither -colors 200 -compress RLE", "BMP3",
     "BMP 40-byte header 8-bit RLE8"},
    {"bmp3_plasma_rle8_64x64", "-size 64x64 " PLASMA " +dither -colors 200 -compress RLE", "BMP3",
     "BMP 40-byte header 8-bit RLE8"},
    {"bmp3_plasma_rle8_7x5", "-size 7x5 " PLASMA " +dither -colors 200 -compress RLE", "BMP3",
     "BMP 40-byte header 8-bit RLE8"},
    {"bmp3_plasma_16_colours_rle", "-size 333x77 " PLASMA " +dither -colors 16 -compress RLE",
     "BMP3", "BMP 40-byte header 8-bit RLE8"},
    {"bmp3_flat_rle_1024x1024", "-size 1024x1024 " FLAT " +dither -colors 2 -compress RLE", "BMP3",
     "BMP 40-byte header 8-bit RLE8"},
    {"bmp_plasma_rle8", "-size 333x77 " PLASMA " +dither -colors 200 -compress RLE", "BMP",
     "BMP 124-byte header 8-bit RLE8"},
};

#undef FLAT
#undef PLASMA
#undef ALPHA_RAMP

// ---- commands ---------------------------------------------------------------------------

std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The words of `args`, each quoted for the shell.
std::string quotedWords(const std::string& args) {
    std::istringstream in(args);
    std::string word, out;
    while (in >> word) out += shellQuoted(word) + " ";
    return out;
}

// Runs `command` and gives its standard output; false when it could not run or did not exit
// with 0.
bool runCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    int status = pclose(pipe);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool readFile(const std::string& path, std::string* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    std::fclose(f);
    return true;
}

// ---- headers ----------------------------------------------------------------------------

struct Header {
    std::string form;  // empty when the file is of no form read here
    uint32_t width = 0;
    uint32_t height = 0;
    int bits[4] = {8, 8, 8, 8};  // R, G, B, A: each channel's width where a mask gives it
};

uint32_t bigEndian(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}
uint32_t littleEndian(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// IHDR's colour type, depth and interlacing, and whether a tRNS chunk comes before IDAT.
Header describePng(const std::string& b) {
    static const char* const kColourTypes[] = {"grey",       "?", "RGB", "palette",
                                               "grey+alpha", "?", "RGBA"};
    Header h;
    if (b.size() < 33) return h;
    h.width = bigEndian(b, 16, 4);
    h.height = bigEndian(b, 20, 4);
    const uint32_t colourType = uint8_t(b[25]);
    h.form = std::string("PNG ") + (colourType < 7 ? kColourTypes[colourType] : "?") + " " +
             std::to_string(uint8_t(b[24])) + "-bit";
    if (b[28] == 1) h.form += " interlaced";
    for (size_t at = 8; at + 8 <= b.size(); at += 12 + bigEndian(b, at, 4)) {
        if (b.compare(at + 4, 4, "tRNS") == 0) h.form += " tRNS";
        if (b.compare(at + 4, 4, "IDAT") == 0) break;
    }
    return h;
}

// The header's size, bit count and compression; with channel masks, their widths from the
// top channel down (A8R8G8B8).
Header describeBmp(const std::string& b) {
    Header h;
    if (b.size() < 54) return h;
    const uint32_t headerSize = littleEndian(b, 14, 4);
    h.width = littleEndian(b, 18, 4);
    h.height = uint32_t(std::abs(int32_t(littleEndian(b, 22, 4))));
    const uint32_t bits = littleEndian(b, 28, 2), compression = littleEndian(b, 30, 4);
    h.form = "BMP " + std::to_string(headerSize) + "-byte header " + std::to_string(bits) + "-bit";
    if (compression == 1) h.form += " RLE8";
    if (compression == 2) h.form += " RLE4";
    if (compression == 3 && b.size() >= 70) {
        // after the 40-byte header or inside a longer one; alpha in the longer ones only
        h.form += " bitfields ";
        const char* const letters = "RGBA";
        uint32_t masks[4] = {};
        for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i) {
            masks[i] = littleEndian(b, 54 + 4 * i, 4);
        }
        // channels in the order of their masks, highest first
        int order[4] = {0, 1, 2, 3};
        std::sort(order, order + 4, [&](int a, int c) { return masks[a] > masks[c]; });
        for (int i : order) {
            if (masks[i] == 0) continue;
            h.bits[i] = __builtin_popcount(masks[i]);
            h.form += letters[i] + std::to_string(h.bits[i]);
        }
    } else if (compression > 3) {
        h.form += " compression " + std::to_string(compression);
    }
    return h;
}

// The frame header's process, and its components' sampling: grey, or YCbCr with the luma
// sampling over chroma's named as 4:4:4, 4:2:2 or 4:2:0.
Header describeJpeg(const std::string& b) {
    Header h;
    for (size_t at = 2; at + 10 <= b.size() && uint8_t(b[at]) == 0xFF;
         at += 2 + bigEndian(b, at + 2, 2)) {
        const uint32_t marker = uint8_t(b[at + 1]);
        if (marker < 0xC0 || marker > 0xC2) continue;
        h.height = bigEndian(b, at + 5, 2);
        h.width = bigEndian(b, at + 7, 2);
        const uint32_t components = uint8_t(b[at + 9]);
        h.form = marker == 0xC0   ? "JPEG baseline"
                 : marker == 0xC1 ? "JPEG extended"
                                  : "JPEG progressive";
        if (components == 1) {
            h.form += " grey";
        } else if (components == 3 && at + 19 <= b.size()) {
            const uint32_t luma = uint8_t(b[at + 11]);
            const bool chromaOne = uint8_t(b[at + 14]) == 0x11 && uint8_t(b[at + 17]) == 0x11;
            h.form += " YCbCr ";
            h.form += !chromaOne     ? "chroma not 1x1"
                      : luma == 0x11 ? "4:4:4"
                      : luma == 0x21 ? "4:2:2"
                      : luma == 0x22
                          ? "4:2:0"
                          : "luma " + std::to_string(luma >> 4) + "x" + std::to_string(luma & 15);
        } else {
            h.form += " " + std::to_string(components) + " components";
        }
        return h;
    }
    return h;
}

Header describeHeader(const std::string& b) {
    if (b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return describePng(b);
    if (b.compare(0, 2, "BM") == 0) return describeBmp(b);
    if (b.compare(0, 3, "\xFF\xD8\xFF") == 0) return describeJpeg(b);
    return Header{};
}

// ---- the files --------------------------------------------------------------------------

struct Made {
    std::string error;  // empty when the file and its reference were made
    std::string path;
    std::string reference;  // convert's decoding: R, G, B, A, 16 bits each, high byte first
};

// The file of one case and convert's decoding of it, in one run of convert (a run costs more
// than the work of most cases): the case's settings stay inside the parentheses, the image
// made there is written and dropped, and the file is read back as a new one. The reference is
// read at 16 bits and rounded here: convert's own "-depth 8" takes floor(v / 257), not the
// nearest 8-bit value.
Made makeFile(const std::string& dir, const Case& c) {
    Made made;
    const std::string coder = c.coder;
    const char* extension = coder.compare(0, 3, "PNG") == 0   ? ".png"
                            : coder.compare(0, 3, "BMP") == 0 ? ".bmp"
                                                              : ".jpg";
    made.path = dir + "/" + c.name + extension;
    const std::string log = dir + "/" + c.name + ".log";
    const std::string command = "convert -respect-parentheses '(' " + quotedWords(c.args) +
                                "-write " + shellQuoted(coder + ":" + made.path) + " +delete ')' " +
                                shellQuoted(made.path) + " -endian MSB -depth 16 rgba:- 2>" +
                                shellQuoted(log);
    if (!runCommand(command, &made.reference)) {
        std::string message;
        readFile(log, &message);
        made.error = "convert failed: " + command + "\n" + message;
    }
    return made;
}

// What stops every case: no convert on PATH, or one that is not ImageMagick 6.
std::string convertMissing() {
    std::string version;
    if (!runCommand("convert -version 2>&1", &version)) {
        return "convert (ImageMagick 6) is not on PATH: " + version;
    }
    if (version.find("ImageMagick 6.") == std::string::npos) {
        return "convert is not ImageMagick 6, whose files the table describes: " + version;
    }
    return std::string();
}

void removeFolder(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                std::remove((dir + "/" + entry->d_name).c_str());
            }
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// ---- the test -----------------------------------------------------------------------------

// The folder of one run's files, and what came of making each.
struct Workshop {
    std::string dir;
    std::string stop;  // what stops every case, or empty
    std::map<std::string, Made> made;
};

class WrittenFiles : public ::testing::TestWithParam<Case> {
public:
    // Only the cases this run selects are made (CTest runs each in a process of its own), all
    // at once on a few threads, in a temporary folder that goes when the suite ends.
    static void SetUpTestSuite() {
        workshop_ = new Workshop;
        char pattern[] = "/tmp/imagemagick_files_XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            workshop_->stop = std::string("mkdtemp failed: ") + std::strerror(errno);
            return;
        }
        workshop_->dir = pattern;
        workshop_->stop = convertMissing();
        if (!workshop_->stop.empty()) return;

        // the selected cases
        std::vector<const Case*> selected;
        const ::testing::TestSuite* suite =
            ::testing::UnitTest::GetInstance()->current_test_suite();
        for (const Case& c : kCases) {
            for (int i = 0; i < suite->total_test_count(); ++i) {
                const ::testing::TestInfo* info = suite->GetTestInfo(i);
                if (info->should_run() && info->value_param() == std::string(c.name)) {
                    selected.push_back(&c);
                    break;
                }
            }
        }

        // their files, each worker taking the next case
        std::vector<Made> results(selected.size());
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next++) < selected.size();) {
                results[i] = makeFile(workshop_->dir, *selected[i]);
            }
        };
        std::vector<std::thread> workers(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
        for (auto& w : workers) w = std::thread(work);
        for (auto& w : workers) w.join();
        for (size_t i = 0; i < selected.size(); ++i) {
            workshop_->made[selected[i]->name] = std::move(results[i]);
        }
    }

    static void TearDownTestSuite() {
        if (!workshop_->dir.empty()) removeFolder(workshop_->dir);
        delete workshop_;
        workshop_ = nullptr;
    }

protected:
    static Workshop* workshop_;
};

Workshop* WrittenFiles::workshop_ = nullptr;

std::string rgbaText(const uint8_t rgba[4]) {
    std::ostringstream out;
    out << "(" << int(rgba[0]) << "," << int(rgba[1]) << "," << int(rgba[2]) << "," << int(rgba[3])
        << ")";
    return out.str();
}

// The 8-bit value the loader must give for one of convert's 16-bit samples: the nearest,
// v / 257 rounded. convert widens a channel of fewer than 8 bits by repeating its top bits (5
// and 6 bits) or by a bare shift (4 bits, so that 15 reads as 240); the channel's own value is
// those top bits either way, which the loader scales to the nearest 8-bit value.
uint8_t expectedSample(uint32_t sample, int bits) {
    const uint32_t value = (sample + 128) / 257;
    if (bits >= 8) return uint8_t(value);
    const uint32_t top = value >> (8 - bits), maximum = (1u << bits) - 1;
    return uint8_t((top * 255 + maximum / 2) / maximum);
}

TEST_P(WrittenFiles, LoadAsConvertReadsThem) {
    const Case& c = GetParam();
    ASSERT_EQ(workshop_->stop, "");
    const Made& made = workshop_->made.at(c.name);
    ASSERT_EQ(made.error, "");

    // the file has the form its row names
    std::string bytes;
    ASSERT_TRUE(readFile(made.path, &bytes)) << made.path;
    const Header header = describeHeader(bytes);
    EXPECT_EQ(header.form, c.form) << made.path;
    ASSERT_EQ(made.reference.size(), size_t(header.width) * header.height * 8) << made.path;

    // the loader's level 0
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    const HRESULT hr = D3DXCreateTextureFromFileA(&device, made.path.c_str(), &texture);
    ASSERT_EQ(hr, D3D_OK) << made.path << " (" << header.form << ", " << header.width << "x"
                          << header.height << ", " << bytes.size()
                          << " bytes) was refused: HRESULT 0x" << std::hex << uint32_t(hr);
    const auto& level = static_cast<RecordingTexture*>(texture)->level(0);
    EXPECT_EQ(level.width, header.width);
    EXPECT_EQ(level.height, header.height);

    // against convert's decoding
    const int tolerance = header.form.compare(0, 4, "JPEG") == 0 ? kJpegTolerance : 0;
    size_t mismatches = 0;
    int worst = 0;
    std::string first, most;
    for (UINT y = 0; y < std::min(level.height, header.height); ++y) {
        for (UINT x = 0; x < std::min(level.width, header.width); ++x) {
            const uint8_t* bgra = level.texel(x, y);
            const uint8_t loaded[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
            uint8_t expected[4];
            int difference = 0;
            for (int i = 0; i < 4; ++i) {
                const uint32_t v =
                    bigEndian(made.reference, (size_t(y) * header.width + x) * 8 + 2 * i, 2);
                expected[i] = expectedSample(v, header.bits[i]);
                difference = std::max(difference, std::abs(int(loaded[i]) - int(expected[i])));
            }
            if (difference <= tolerance) continue;
            const std::string text = "texel " + std::to_string(x) + "," + std::to_string(y) +
                                     " loaded RGBA " + rgbaText(loaded) + ", convert reads " +
                                     rgbaText(expected);
            if (mismatches++ == 0) first = text;
            if (difference > worst) worst = difference, most = text;
        }
    }
    EXPECT_EQ(mismatches, 0u) << made.path << ": " << mismatches << " texels differ by more than "
                              << tolerance << "; first " << first << "; most " << most;
    texture->Release();
}

INSTANTIATE_TEST_SUITE_P(ImageMagick, WrittenFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
