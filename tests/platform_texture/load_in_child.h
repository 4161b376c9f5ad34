// One image file made and loaded in a child process of its own, onto the recording device:
// the load's result, its CPU time, its peak memory above the file's own bytes, and what a
// check of the texture found. A child that does not end within the watchdog's time is killed.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "d3dx9_texture.h"
#include "recording_device.h"
#include "support/child_process.h"

namespace image_files {

// The bounds of a load in the plain build; the sanitizers' are only checked for outcomes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLoadMeasured = false;
#else
constexpr bool kLoadMeasured = true;
#endif
// The largest image decoders take, 2^28 texels, costs up to about 2 s of CPU time here.
constexpr double kMaxLoadCpuSeconds = 5.0;
constexpr double kMaxLoadPeakAboveFileBytes = 200.0 * (1 << 20);

struct ChildLoad {
    bool ended = false;  // the child ended by itself and reported
    HRESULT result = E_FAIL;
    double cpuSeconds = -1;  // of the load alone
    double peakAboveFileBytes = -1;
    std::string fault;  // what the check found wrong; empty when right or not loaded
};

namespace detail {

// Sets the peak resident memory back to what is resident now; false where the kernel does not
// let it be reset, and the peak then still counts what came before.
inline bool resetPeakResident() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f == nullptr) return false;
    bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

struct Figures {
    HRESULT result;
    double cpuSeconds;
    double peakAboveFileBytes;
};

}  // namespace detail

// `check` looks at the loaded texture and says what is wrong with it ("" when nothing is).
inline ChildLoad loadInChild(
    const std::function<std::vector<uint8_t>()>& make,
    const std::function<std::string(testing_device::RecordingTexture&)>& check = {},
    unsigned watchdogSeconds = 300) {
    test_support::ChildRun run = test_support::runInChild(
        [&](int reportFd) {
            ChildLoad load;
            std::vector<uint8_t> file = make();
            testing_device::RecordingDevice device;
            IDirect3DTexture9* texture = nullptr;
            detail::resetPeakResident();
            const double start = test_support::cpuSecondsOfSelf();
            load.result = D3DXCreateTextureFromFileInMemory(&device, file.data(), UINT(file.size()),
                                                            &texture);
            load.cpuSeconds = test_support::cpuSecondsOfSelf() - start;
            load.peakAboveFileBytes = test_support::residentBytes("VmHWM:") - double(file.size());
            if (texture != nullptr && check) {
                load.fault = check(*static_cast<testing_device::RecordingTexture*>(texture));
            }
            if (texture != nullptr) texture->Release();
            // the figures, then the fault's text
            const detail::Figures figures{load.result, load.cpuSeconds, load.peakAboveFileBytes};
            std::string out(reinterpret_cast<const char*>(&figures), sizeof figures);
            out += load.fault;
            return write(reportFd, out.data(), out.size()) == ssize_t(out.size()) ? 0 : 1;
        },
        watchdogSeconds);
    ChildLoad load;
    detail::Figures figures;
    if (run.killedByWatchdog || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 ||
        run.report.size() < sizeof figures) {
        return load;
    }
    std::memcpy(&figures, run.report.data(), sizeof figures);
    load.ended = true;
    load.result = figures.result;
    load.cpuSeconds = figures.cpuSeconds;
    load.peakAboveFileBytes = figures.peakAboveFileBytes;
    load.fault = run.report.substr(sizeof figures);
    return load;
}

}  // namespace image_files
