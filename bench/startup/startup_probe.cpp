// Preloaded into a program by the start-up bench: notes, in CLOCK_MONOTONIC nanoseconds, when
// the program first reaches each step of its start-up that shows from outside (the window, the
// GL context, the files it opens, the compile child, the font match, the first presented
// frame), and its peak memory. Lines go to the file named by STARTUP_PROBE_OUT:
//   <event> <nanoseconds> [detail]
// With STARTUP_PROBE_FRAMES=n the program ends after its n-th presented frame, writing
// "peak_rss <kB>" first.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <stdarg.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The next definition of `name` after this library's: the one an interposer here calls.
template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using FopenFn = FILE* (*)(const char*, const char*);

void note(const char* event, const char* detail = "") {
    const char* out = std::getenv("STARTUP_PROBE_OUT");
    if (out == nullptr) return;
    char line[600];
    int n = std::snprintf(line, sizeof line, "%s %lld %s\n", event, nowNs(), detail);
    if (n <= 0) return;
    // a plain append through the system call, so that nothing here opens a FILE
    static OpenFn realOpen = next<OpenFn>("open");
    int fd = realOpen(out, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line, static_cast<size_t>(n < int(sizeof line) ? n : sizeof line));
    (void)written;
    close(fd);
}

long peakRssKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    if (status) std::fclose(status);
    return kb;
}

// The files of the viewer's start-up, noted once each.
void noteOpen(const char* path) {
    static std::atomic<bool> seen[3];
    const char* const watched[3] = {".obj", ".bmp", ".fx"};
    if (path == nullptr) return;
    size_t length = std::strlen(path);
    for (int i = 0; i < 3; ++i) {
        size_t n = std::strlen(watched[i]);
        if (length >= n && std::strcmp(path + length - n, watched[i]) == 0) {
            // the model files are noted every time, for the reload count
            if (i == 0) note("open_model", path);
            if (!seen[i].exchange(true))
                note(i == 0 ? "first_model" : i == 1 ? "first_map" : "first_effect", path);
        }
    }
}

constexpr char kOpen[] = "open";
constexpr char kOpen64[] = "open64";
constexpr char kFopen[] = "fopen";
constexpr char kFopen64[] = "fopen64";

// open or open64, the one named, with the path noted first; the mode follows the flags only
// with O_CREAT.
template <const char* kName>
int openNoted(const char* path, int flags, va_list args) {
    static auto real = next<OpenFn>(kName);
    mode_t mode = (flags & O_CREAT) ? va_arg(args, mode_t) : 0;
    noteOpen(path);
    return real(path, flags, mode);
}

// fopen or fopen64, the one named, with the path noted first.
template <const char* kName>
FILE* fopenNoted(const char* path, const char* mode) {
    static auto real = next<FopenFn>(kName);
    noteOpen(path);
    return real(path, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = openNoted<kOpen>(path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = openNoted<kOpen64>(path, flags, args);
    va_end(args);
    return fd;
}

FILE* fopen(const char* path, const char* mode) {
    return fopenNoted<kFopen>(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    return fopenNoted<kFopen64>(path, mode);
}

pid_t fork(void) {
    static auto real = next<pid_t (*)()>("fork");
    note("fork");
    pid_t child = real();
    return child;
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    static auto real =
        next<SDL_Window* (*)(const char*, int, int, int, int, Uint32)>("SDL_CreateWindow");
    note("window_start");
    SDL_Window* window = real(title, x, y, w, h, flags);
    note("window_created");
    return window;
}

SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
    static auto real = next<SDL_GLContext (*)(SDL_Window*)>("SDL_GL_CreateContext");
    SDL_GLContext context = real(window);
    note("gl_context");
    return context;
}

FcBool FcInit(void) {
    static auto real = next<FcBool (*)()>("FcInit");
    note("font_start");
    FcBool ok = real();
    note("fontconfig_ready");
    return ok;
}

FcFontSet* FcFontSort(FcConfig* config, FcPattern* p, FcBool trim, FcCharSet** csp,
                      FcResult* result) {
    static auto real =
        next<FcFontSet* (*)(FcConfig*, FcPattern*, FcBool, FcCharSet**, FcResult*)>("FcFontSort");
    FcFontSet* set = real(config, p, trim, csp, result);
    note("font_matched");
    return set;
}

FcPattern* FcFontMatch(FcConfig* config, FcPattern* p, FcResult* result) {
    static auto real = next<FcPattern* (*)(FcConfig*, FcPattern*, FcResult*)>("FcFontMatch");
    FcPattern* match = real(config, p, result);
    note("font_matched");
    return match;
}

// The glyph atlas is done when its FreeType library goes.
int FT_Done_FreeType(void* library) {
    static auto real = next<int (*)(void*)>("FT_Done_FreeType");
    int error = real(library);
    note("glyphs_done");
    return error;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto real = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    static int frames = 0;
    real(window);
    ++frames;
    if (frames == 1) note("first_swap");
    if (frames == 2) note("second_swap");
    const char* limit = std::getenv("STARTUP_PROBE_FRAMES");
    if (limit != nullptr && frames >= std::atoi(limit)) {
        char kb[32];
        std::snprintf(kb, sizeof kb, "%ld", peakRssKb());
        note("peak_rss", kb);
        _exit(0);
    }
}

}  // extern "C"
