// Start-up cost of the normal map: D3DXCreateTextureFromFileA on the real device against a
// reference doing the least the same result needs in plain OpenGL (read the file, one
// glTexImage2D of its rows, glGenerateMipmap), both ending with glFinish.
//
//   bench_texture_load [image] [processes per path] [loads per process]
//   (run under an X server, e.g. xvfb-run)
//
// Each load runs in a child process of its own (this program again, with --child), as the
// viewer loads its map once in a fresh process: the child opens the device, warms its path
// up on a tiny image, then times its first load ("cold") and a few more ("warm"), and reports how
// far its resident memory rose above what it held before the first load. The paths take turns,
// child after child. Prints the medians of each path, the ratios loader / reference, and the peak
// memory, also beyond the file's own bytes (which both paths read whole): for an image larger
// than the device takes, what its reduction costs.
#include <epoxy/gl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3dx9_texture.h"
#include "median.h"
#include "support/real_device.h"

namespace {

using bench::median;
using Clock = std::chrono::steady_clock;

// A line of /proc/self/status, in bytes.
long statusBytes(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    long kilobytes = -1;
    size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, length) == 0)
            kilobytes = std::strtol(line + length, nullptr, 10);
    }
    std::fclose(f);
    return kilobytes * 1024;
}

// The reference's upload: 24-bit rows handed to GL as they lie in the file (row order does
// not change the cost), the chain made by GL.
bool referenceUpload(const unsigned char* rows, GLsizei width, GLsizei height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0 + 17);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, rows);
    glGenerateMipmap(GL_TEXTURE_2D);
    glFinish();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    return glGetError() == GL_NO_ERROR;
}

// The reference: the file read whole, then uploaded.
bool referenceLoad(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!read || size < 54) return false;
    int32_t width = 0, height = 0;
    uint32_t offset = 0;
    std::memcpy(&offset, &bytes[10], 4);
    std::memcpy(&width, &bytes[18], 4);
    std::memcpy(&height, &bytes[22], 4);
    return offset < bytes.size() && referenceUpload(bytes.data() + offset, width, height);
}

bool loaderLoad(IDirect3DDevice9* device, const char* path) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileA(device, path, &texture))) return false;
    glFinish();
    texture->Release();
    return true;
}

// A 4 x 4 24-bit bitmap through each path first, so that neither times the software
// renderer's one-off compiling of the code it runs (glGenerateMipmap's above all).
bool warmUp(bool loader, IDirect3DDevice9* device) {
    std::vector<unsigned char> bmp(54 + 48, 0);
    const unsigned char header[] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                    0,   0,   0,   4, 0, 0, 0, 4, 0, 0, 0,  1, 0, 24, 0};
    std::memcpy(bmp.data(), header, sizeof header);
    if (!loader) return referenceUpload(bmp.data() + 54, 4, 4);
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTextureFromFileInMemory(device, bmp.data(), UINT(bmp.size()), &texture)))
        return false;
    glFinish();
    texture->Release();
    return true;
}

// One process's loads: prints "cold-seconds warm-seconds peak-rise-bytes".
int child(bool loader, const char* path, int loads) {
    test_support::RealDevice real(800);
    if (real.device() == nullptr) return 1;
    if (!warmUp(loader, real.device())) return 1;
    auto load = [&] { return loader ? loaderLoad(real.device(), path) : referenceLoad(path); };
    long before = statusBytes("VmRSS:");
    std::vector<double> times;
    for (int i = 0; i < loads; ++i) {
        auto start = Clock::now();
        if (!load()) return 1;
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    long rise = statusBytes("VmHWM:") - before;
    std::vector<double> warm(times.begin() + 1, times.end());
    std::printf("%.9f %.9f %ld\n", times[0], warm.empty() ? times[0] : median(warm), rise);
    return 0;
}

long fileBytes(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 ? long(info.st_size) : 0;
}

struct Sample {
    double cold = 0, warm = 0;
    long rise = 0;
};

bool runChild(const char* self, bool loader, const char* path, int loads, Sample* sample) {
    std::string command = std::string("'") + self + "' --child " +
                          (loader ? "loader" : "reference") + " '" + path + "' " +
                          std::to_string(loads);
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return false;
    int got = std::fscanf(out, "%lf %lf %ld", &sample->cold, &sample->warm, &sample->rise);
    return pclose(out) == 0 && got == 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return child(std::strcmp(argv[2], "loader") == 0, argv[3], std::atoi(argv[4]));
    const char* path = argc > 1 ? argv[1] : BENCH_DEFAULT_IMAGE;
    int processes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    int loads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 6;

    std::vector<Sample> samples[2];  // reference, loader
    for (int i = 0; i < processes; ++i) {
        for (int loader = 0; loader < 2; ++loader) {
            Sample s;
            if (!runChild(argv[0], loader == 1, path, loads, &s)) {
                std::fprintf(stderr, "bench_texture_load: the %s child failed on %s\n",
                             loader ? "loader" : "reference", path);
                return 1;
            }
            samples[loader].push_back(s);
        }
    }

    const char* names[2] = {"reference (read + glTexImage2D + glGenerateMipmap)",
                            "D3DXCreateTextureFromFileA"};
    double cold[2], warm[2];
    long rise[2];
    for (int p = 0; p < 2; ++p) {
        std::vector<double> c, w;
        std::vector<long> r;
        for (const Sample& s : samples[p])
            c.push_back(s.cold), w.push_back(s.warm), r.push_back(s.rise);
        cold[p] = median(c), warm[p] = median(w), rise[p] = median(r);
        std::printf(
            "%s:\n  first load %.2f ms, later loads %.2f ms, memory rise %.1f MB "
            "(%.1f MB beyond the file)\n",
            names[p], cold[p] * 1e3, warm[p] * 1e3, rise[p] / 1048576.0,
            (rise[p] - fileBytes(path)) / 1048576.0);
    }
    std::printf("medians of %d processes, %d loads each: %s\n", processes, loads, path);
    std::printf("ratio loader / reference: first load %.2f, later loads %.2f, memory %.2f\n",
                cold[1] / cold[0], warm[1] / warm[0], double(rise[1]) / double(rise[0]));
    return 0;
}
