// Model loading throughput and peak memory: ObjModel::Load against tinyobjloader and a
// plain fread of the whole file, on the same file in the same run.
//
//     bench_model_load [file.obj] [runs]
//
// Each loader runs in a child process of its own (this program again, with --child), so
// that its peak resident memory (VmHWM) is its own. Prints the median MB/s of each loader,
// the ratio ObjModel / tinyobjloader, and each child's peak memory beside the bytes of the
// model's own arrays.
//
// Two heap settings, each loader under both: "cold", the C library's defaults, where every
// load writes into freshly mapped pages; and "warm", where freed memory stays with the
// process (no mmap, no trimming) and the first load is not counted, so later loads write
// into pages the process has used before. Where first writes to fresh pages are dear (as
// in some virtual machines) the two differ widely; the bench also times the first write
// of as many fresh bytes as the model's arrays hold, for reference.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tiny_obj_loader.h>

#include "median.h"
#include "model/obj_model.h"

namespace {

const char* const LOADERS[] = {"fread", "ObjModel", "tinyobjloader"};
const char* const HEAPS[] = {"cold", "warm"};

// Peak resident memory of this process, in bytes.
long peakResidentBytes() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kilobytes = -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmHWM:", 6) == 0) kilobytes = strtol(line + 6, nullptr, 10);
    fclose(f);
    return kilobytes * 1024;
}

// The bytes of the arrays, texts, records and group lists that a loaded model owns.
long modelBytes(const ObjModel& m) {
    long bytes = 0;
    bytes += 12L * m.numPositions;
    bytes += 12L * std::max(m.numNormals, m.numFrames);
    bytes += 24L * m.numFrames;
    bytes += 8L * m.numTexCoords;
    bytes += 12L * m.numFaceNormals;
    bytes += static_cast<long>(sizeof(ObjTriangle)) * m.numTriangles;
    bytes += static_cast<long>(sizeof(ObjMaterial)) * m.numMaterials;
    for (const ObjGroup* g = m.groups; g; g = g->next)
        bytes += static_cast<long>(sizeof(ObjGroup)) + 4L * g->numTriangles;
    return bytes;
}

// One load with the named loader; returns the model's array bytes for ObjModel, else 0.
// The loader "touch" writes `bytes` of freshly allocated memory, a page at a time.
long loadOnce(const std::string& loader, const char* path, long bytes) {
    if (loader == "touch") {
        char* block = static_cast<char*>(calloc(static_cast<size_t>(bytes), 1));
        if (!block) return -1;
        volatile char* pages = block;
        for (long i = 0; i < bytes; i += 4096) pages[i] = 1;
        free(block);
        return 0;
    }
    if (loader == "fread") {
        FILE* f = fopen(path, "rb");
        if (!f) return -1;
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        rewind(f);
        std::vector<char> data(static_cast<size_t>(size));
        size_t got = fread(data.data(), 1, data.size(), f);
        fclose(f);
        return got == data.size() ? 0 : -1;
    }
    if (loader == "ObjModel") {
        ObjModel model;
        if (model.Load(path) != 0) return -1;
        long bytes = modelBytes(model);
        model.Destroy();
        return bytes;
    }
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path) ? 0 : -1;
}

// The child: `runs` loads, then one line "seconds... peak modelBytes" on stdout. The warm
// heap keeps freed memory in the process and makes one load first that is not counted.
int runChild(const std::string& loader, const char* path, int runs, const std::string& heap,
             long touchBytes) {
    if (heap == "warm") {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT32_MAX);
        if (loadOnce(loader, path, touchBytes) < 0) return 1;
    }
    long bytes = 0;
    std::string line;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        bytes = loadOnce(loader, path, touchBytes);
        auto stop = std::chrono::steady_clock::now();
        if (bytes < 0) {
            fprintf(stderr, "%s could not load %s\n", loader.c_str(), path);
            return 1;
        }
        line += std::to_string(std::chrono::duration<double>(stop - start).count()) + " ";
    }
    printf("%s%ld %ld\n", line.c_str(), peakResidentBytes(), bytes);
    return 0;
}

struct Result {
    double medianSeconds = 0;
    long peakBytes = 0;
    long modelBytes = 0;
};

// Runs a loader in a fresh process and reads its figures back.
bool runLoader(const char* self, const std::string& loader, const char* path, int runs,
               const char* heap, long touchBytes, Result* result) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::string runText = std::to_string(runs);
        std::string touchText = std::to_string(touchBytes);
        execl(self, self, "--child", loader.c_str(), path, runText.c_str(), heap, touchText.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char chunk[512];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;

    std::vector<double> values;
    for (char* p = &output[0]; *p;) {
        char* end;
        double v = strtod(p, &end);
        if (end == p) break;
        values.push_back(v);
        p = end;
    }
    if (static_cast<int>(values.size()) != runs + 2) return false;
    result->medianSeconds =
        bench::median(std::vector<double>(values.begin(), values.begin() + runs));
    result->peakBytes = static_cast<long>(values[runs]);
    result->modelBytes = static_cast<long>(values[runs + 1]);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 7 && strcmp(argv[1], "--child") == 0)
        return runChild(argv[2], argv[3], atoi(argv[4]), argv[5], atol(argv[6]));

    const char* path = argc > 1 ? argv[1] : BENCH_DEFAULT_MODEL;
    int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "no model file %s; make it with bench/model_load/make_dragon_obj.py\n",
                path);
        return 1;
    }
    fseek(f, 0, SEEK_END);
    double megabytes = ftell(f) / 1e6;
    fclose(f);

    // every loader under both heaps, one load per process and the loaders taken in turn,
    // so that a change in the machine's load falls on all of them alike
    const char* self = "/proc/self/exe";
    Result warmUp, results[2][3], touch[2];
    std::vector<double> seconds[2][3], touchSeconds[2];
    runLoader(self, "fread", path, 1, "cold", 0, &warmUp);  // the file's pages cached
    long arrays = 0;
    for (int run = 0; run < runs; ++run) {
        for (int h = 0; h < 2; ++h) {
            for (int i = 0; i < 3; ++i) {
                Result one;
                if (!runLoader(self, LOADERS[i], path, 1, HEAPS[h], 0, &one)) {
                    fprintf(stderr, "%s failed\n", LOADERS[i]);
                    return 1;
                }
                seconds[h][i].push_back(one.medianSeconds);
                results[h][i].peakBytes = std::max(results[h][i].peakBytes, one.peakBytes);
                if (i == 1) arrays = one.modelBytes;
            }
            Result one;
            runLoader(self, "touch", path, 1, HEAPS[h], arrays, &one);
            touchSeconds[h].push_back(one.medianSeconds);
            touch[h].peakBytes = std::max(touch[h].peakBytes, one.peakBytes);
        }
    }
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 3; ++i) results[h][i].medianSeconds = bench::median(seconds[h][i]);
        touch[h].medianSeconds = bench::median(touchSeconds[h]);
    }

    printf("model file: %s (%.1f MB); median of %d runs, each load in a process of its own\n", path,
           megabytes, runs);
    printf("%-14s %22s %22s %10s\n", "", "cold heap", "warm heap", "peak MB");
    printf("%-14s %11s %10s %11s %10s %10s\n", "loader", "MB/s", "seconds", "MB/s", "seconds",
           "(cold)");
    for (int i = 0; i < 3; ++i)
        printf("%-14s %11.1f %10.3f %11.1f %10.3f %10.1f\n", LOADERS[i],
               megabytes / results[0][i].medianSeconds, results[0][i].medianSeconds,
               megabytes / results[1][i].medianSeconds, results[1][i].medianSeconds,
               results[0][i].peakBytes / 1e6);
    printf("ObjModel / tinyobjloader throughput: cold %.2fx, warm %.2fx (target >= 4x)\n",
           results[0][2].medianSeconds / results[0][1].medianSeconds,
           results[1][2].medianSeconds / results[1][1].medianSeconds);
    printf("first write of %.1f MB (the model's arrays): cold %.3f s, warm %.3f s\n", arrays / 1e6,
           touch[0].medianSeconds, touch[1].medianSeconds);
    printf(
        "ObjModel peak %.1f MB = %.3f x its arrays of %.1f MB (target <= 1.2 x + a few MB; "
        "the peak includes the process's own, about %.1f MB)\n",
        results[0][1].peakBytes / 1e6,
        static_cast<double>(results[0][1].peakBytes) / static_cast<double>(arrays), arrays / 1e6,
        touch[0].peakBytes / 1e6 - arrays / 1e6);
    return 0;
}
