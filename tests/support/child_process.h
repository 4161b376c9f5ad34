// A piece of a test run in a child process, for work that may hang or exhaust the process:
// the child reports through a pipe and its exit code, a wall-clock watchdog ends one that
// does not end by itself, and the parent learns the child's CPU time and peak memory.
// Time bounds are asserted on CPU time, which a busy machine does not inflate; the watchdog
// is only there against hangs, well above any bound.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace test_support {

struct ChildRun {
    int status = -1;         // as waitpid gives it; -1 when the child could not be started
    double cpuSeconds = -1;  // the child's user + system time, from wait4
    long peakBytes = -1;     // the child's peak resident memory (ru_maxrss), in bytes
    std::string report;      // every byte the child wrote to its report descriptor
    bool killedByWatchdog = false;
};

namespace detail {

inline double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
           double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

inline long long millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
        .count();
}

// Reaps `pid` once it has ended; one still running at `deadline` is killed first.
inline void reap(pid_t pid, std::chrono::steady_clock::time_point deadline, ChildRun* run) {
    rusage usage{};
    int status = 0;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        pid_t waited = wait4(pid, &status, WNOHANG, &usage);
        if (waited == pid) break;
        if (waited < 0 && errno == EINTR) continue;
        if (waited < 0) return;
        if (millisecondsLeft(deadline) <= 0) {
            kill(pid, SIGKILL);
            while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {
            }
            if (waited != pid) return;
            // it may have ended by itself between the last look and the kill
            run->killedByWatchdog = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            break;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(5)) pause *= 2;
    }
    run->status = status;
    run->cpuSeconds = cpuSeconds(usage);
    run->peakBytes = usage.ru_maxrss * 1024L;  // Linux gives kilobytes
}

}  // namespace detail

// Runs `body` in a forked child, which writes what it reports to `reportFd` and returns its
// exit code (the child then ends with _exit of it). A child still running after
// `watchdogSeconds` of wall-clock time is killed (SIGKILL) and reaped.
inline ChildRun runInChild(const std::function<int(int reportFd)>& body, unsigned watchdogSeconds) {
    ChildRun run;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return run;
    // what this process has buffered is not written a second time by the child
    std::fflush(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
    pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return run;
    }
    if (pid == 0) {
        close(report[0]);
        _exit(body(report[1]));
    }
    close(report[1]);

    // the report, read while the child runs so that it never waits on a full pipe, until
    // the child's end closes the pipe or the watchdog's time is up
    char chunk[65536];
    for (;;) {
        long long left = detail::millisecondsLeft(deadline);
        if (left <= 0) break;
        pollfd p{report[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        ssize_t n = read(report[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.report.append(chunk, static_cast<size_t>(n));
    }
    close(report[0]);

    // the child's end, within what is left of the watchdog's time
    detail::reap(pid, deadline, &run);
    return run;
}

// Resident memory of this process in bytes, from /proc/self/status: now ("VmRSS:") or at its
// peak ("VmHWM:"); 0 when it cannot be read.
inline double residentBytes(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    double kilobytes = 0;
    const size_t length = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, length) == 0) kilobytes = std::strtod(line + length, nullptr);
    }
    if (f) std::fclose(f);
    return kilobytes * 1024;
}

// This process's own user + system time so far, in seconds (getrusage RUSAGE_SELF).
inline double cpuSecondsOfSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return detail::cpuSeconds(usage);
}

// The user + system time so far of this process's children that have been reaped, and of
// their reaped children, in seconds (getrusage RUSAGE_CHILDREN).
inline double cpuSecondsOfChildren() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return detail::cpuSeconds(usage);
}

}  // namespace test_support
