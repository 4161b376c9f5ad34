#include "effect/compile_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How the child ends besides success (0).
constexpr int kExitThrew = 2;
constexpr int kExitCannotWrite = 3;
constexpr int kExitOutOfMemory = 4;

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The address space this process has mapped, in bytes; 0 when it cannot be read.
size_t mappedBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long pages = 0;
    bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// `addressSpace`: the child's limit in bytes, 0 for none.
[[noreturn]] void runChild(int fd, const std::function<std::string()>& work, size_t addressSpace) {
    // a fault ends the child quietly; the parent reports it
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(signal, SIG_DFL);
    if (addressSpace > 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = addressSpace;
        setrlimit(RLIMIT_AS, &limit);
    }
    std::string result;
    try {
        result = work();
    } catch (const std::bad_alloc&) {
        _exit(kExitOutOfMemory);
    } catch (...) {
        _exit(kExitThrew);
    }
    _exit(writeAll(fd, result) ? 0 : kExitCannotWrite);
}

enum class Reading { Ended, TimedOut, TooLarge, Failed };

long long millisecondsLeft(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Reads until the child closes its end, the time is up or the result outgrows its bound.
Reading readResult(int fd, Clock::time_point deadline, size_t limit, std::string* result) {
    char chunk[65536];
    for (;;) {
        long long left = millisecondsLeft(deadline);
        if (left <= 0) return Reading::TimedOut;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Reading::Failed;
        if (ready == 0) return Reading::TimedOut;
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Reading::Failed;
        if (n == 0) return Reading::Ended;
        if (static_cast<size_t>(n) > limit - result->size()) return Reading::TooLarge;
        result->append(chunk, static_cast<size_t>(n));
    }
}

// Waits for a child that closed its end to exit, as it does on its way out; one that lingers
// past the deadline is killed.
void awaitExit(pid_t child, Clock::time_point deadline) {
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        siginfo_t info{};
        int waited = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited < 0 && errno == EINTR) continue;
        if (waited < 0 || info.si_pid == child) return;  // gone, or ready to be reaped
        if (Clock::now() >= deadline) {
            kill(child, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(5)) pause *= 2;
    }
}

}  // namespace

bool memoryLimitApplies() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

IsolatedOutcome runIsolated(const std::function<std::string()>& work, const IsolationLimits& limits,
                            std::string* result) {
    result->clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return IsolatedOutcome::Unavailable;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(limits.timeoutMilliseconds);
    size_t mapped = memoryLimitApplies() ? mappedBytes() : 0;
    size_t addressSpace = mapped > 0 ? mapped + limits.memoryBytes : 0;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return IsolatedOutcome::Unavailable;
    }
    if (child == 0) {
        close(fds[0]);
        runChild(fds[1], work, addressSpace);
    }
    close(fds[1]);

    // the result, then the child's end: a child that has not ended by itself is killed, so
    // that reaping it never waits on a hung one
    Reading reading = readResult(fds[0], deadline, limits.resultBytes, result);
    close(fds[0]);
    if (reading == Reading::Ended)
        awaitExit(child, deadline);
    else
        kill(child, SIGKILL);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);

    if (reading != Reading::Ended) result->clear();
    if (reading == Reading::TimedOut) return IsolatedOutcome::TimedOut;
    if (reading == Reading::TooLarge) return IsolatedOutcome::Crashed;
    if (reading == Reading::Failed) return IsolatedOutcome::Unavailable;
    // a program that ignores SIGCHLD has its children reaped for it: the result tells then
    if (waited < 0) return errno == ECHILD ? IsolatedOutcome::Done : IsolatedOutcome::Crashed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return IsolatedOutcome::Done;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)
        return IsolatedOutcome::OutOfMemory;
    return IsolatedOutcome::Crashed;
}

}  // namespace platform
