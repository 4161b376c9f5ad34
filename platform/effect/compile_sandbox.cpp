#include "effect/compile_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How the child ends besides success (0).
constexpr int kExitThrew = 2;
constexpr int kExitCannotWrite = 3;
constexpr int kExitOutOfMemory = 4;

// Each piece travels as its length (four bytes, native order) and its bytes.
constexpr size_t kPieceHeader = 4;

// The wall-clock backstop, as a multiple of the whole run's CPU time limit: far above what a
// busy machine stretches a correct child's run to, soon enough for one that blocks without
// using CPU time.
constexpr long long kBackstopFactor = 4;
// The longest the parent waits on the pipe before it looks at the child's CPU time again,
// which it cannot wait on; a child past its limit runs at most this much longer per thread.
constexpr int kLookMilliseconds = 20;

bool writeAll(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writePiece(int fd, const std::string& piece) {
    if (piece.size() > UINT32_MAX) return false;
    uint32_t size = static_cast<uint32_t>(piece.size());
    char header[kPieceHeader];
    std::memcpy(header, &size, kPieceHeader);
    return writeAll(fd, header, kPieceHeader) && writeAll(fd, piece.data(), piece.size());
}

// This process's memory as /proc/self/statm gives it, in bytes: `field` 0 the address space
// mapped, 5 the data (heap and private writable mappings, what RLIMIT_DATA counts) and the
// stack; 0 when it cannot be read.
size_t statmBytes(int field) {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long pages = 0;
    bool read = true;
    for (int i = 0; i <= field && read; ++i) read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// The child's limits in bytes, 0 for none: `addressSpace` for its whole run, `firstPieceData`
// until it sends its first piece.
[[noreturn]] void runChild(int fd, const std::function<void(const SendPiece&)>& work,
                           size_t addressSpace, size_t firstPieceData) {
    // a fault ends the child quietly; the parent reports it
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(signal, SIG_DFL);
    if (addressSpace > 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = addressSpace;
        setrlimit(RLIMIT_AS, &limit);
    }
    // a lower soft limit, which the first piece raises back to what it was
    rlimit data{};
    bool dataBounded = firstPieceData > 0 && getrlimit(RLIMIT_DATA, &data) == 0;
    if (dataBounded) {
        rlimit bounded = data;
        bounded.rlim_cur = std::min(data.rlim_cur, static_cast<rlim_t>(firstPieceData));
        dataBounded = setrlimit(RLIMIT_DATA, &bounded) == 0;
    }
    bool sent = true;
    try {
        work([fd, &sent, &dataBounded, &data](const std::string& piece) {
            if (dataBounded) {
                setrlimit(RLIMIT_DATA, &data);
                dataBounded = false;
            }
            sent = sent && writePiece(fd, piece);
            return sent;
        });
    } catch (const std::bad_alloc&) {
        _exit(kExitOutOfMemory);
    } catch (...) {
        _exit(kExitThrew);
    }
    _exit(sent ? 0 : kExitCannotWrite);
}

// The child's time: CPU milliseconds for its whole run and until its first piece, and the
// wall-clock backstop for its whole run.
struct TimeLimits {
    long long cpuMilliseconds;
    long long firstPieceCpuMilliseconds;
    Clock::time_point backstop;
};

// The child of one run: killed and reaped when it goes out of scope, whatever way the parent
// leaves, unless it was reaped before.
class Child {
public:
    Child(pid_t pid, Clock::time_point started)
        : pid_(pid), started_(started), clockReadable_(clock_getcpuclockid(pid, &clock_) == 0) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        reap(&status);
    }

    // True once it has exited, whether reaped or not.
    bool exited() const {
        siginfo_t info{};
        int waited;
        do {
            waited = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (waited < 0 && errno == EINTR);
        // a program that ignores SIGCHLD has its children reaped for it
        return waited < 0 || info.si_pid == pid_;
    }

    // Its user and system time so far, all its threads together, in milliseconds; where its
    // clock cannot be read, the wall-clock time since it started stands in.
    long long cpuMilliseconds() const {
        timespec used{};
        if (clockReadable_ && clock_gettime(clock_, &used) == 0)
            return used.tv_sec * 1000LL + used.tv_nsec / 1000000;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_)
            .count();
    }

    // Milliseconds until its time is up, by its CPU time or, whatever it has used, by the
    // wall-clock backstop; 0 once either is.
    long long millisecondsLeft(const TimeLimits& limits, bool beforeFirstPiece) const {
        long long cpu =
            beforeFirstPiece ? limits.firstPieceCpuMilliseconds : limits.cpuMilliseconds;
        long long wall =
            std::chrono::duration_cast<std::chrono::milliseconds>(limits.backstop - Clock::now())
                .count();
        return std::max(0LL, std::min(wall, cpu - cpuMilliseconds()));
    }

    // Gives a child that closed its end of the pipe the rest of its time to exit, as it does
    // on its way out; one that lingers is killed.
    void awaitExit(const TimeLimits& limits) const {
        auto pause = std::chrono::microseconds(50);
        while (!exited()) {
            if (millisecondsLeft(limits, false) == 0) {
                ::kill(pid_, SIGKILL);
                return;
            }
            std::this_thread::sleep_for(pause);
            if (pause < std::chrono::milliseconds(5)) pause *= 2;
        }
    }

    void kill() const { ::kill(pid_, SIGKILL); }

    // Waits for its end; false when its status is lost (reaped for the program).
    bool reap(int* status) {
        pid_t waited;
        do {
            waited = waitpid(pid_, status, 0);
        } while (waited < 0 && errno == EINTR);
        pid_ = 0;
        return waited >= 0;
    }

private:
    pid_t pid_;
    Clock::time_point started_;
    clockid_t clock_{};
    bool clockReadable_;
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

enum class Reading { Ended, Cut, TimedOut, TooLarge, Failed };

// Reads pieces until the child closes its end, its time is up or the result outgrows its
// bound. Once the time is up, what a child that has exited left in the pipe is still taken.
Reading readPieces(int fd, const Child& child, const TimeLimits& time, size_t limit,
                   const ReceivePiece& receive) {
    std::string buffer;
    size_t taken = 0;
    bool received = false;
    char chunk[65536];
    for (;;) {
        long long left = child.millisecondsLeft(time, !received);
        bool late = left == 0;
        if (late && !child.exited()) return Reading::TimedOut;
        pollfd p{fd, POLLIN, 0};
        int ready =
            poll(&p, 1, late ? 0 : static_cast<int>(std::min<long long>(left, kLookMilliseconds)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Reading::Failed;
        if (ready == 0) {
            if (late) return Reading::TimedOut;
            continue;
        }
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Reading::Failed;
        if (n == 0) return buffer.empty() ? Reading::Ended : Reading::Cut;
        buffer.append(chunk, static_cast<size_t>(n));

        // every whole piece, in order; a piece past the bound is refused as soon as its
        // length is known
        size_t at = 0;
        while (buffer.size() - at >= kPieceHeader) {
            uint32_t size = 0;
            std::memcpy(&size, buffer.data() + at, kPieceHeader);
            if (size > limit - taken) return Reading::TooLarge;
            if (buffer.size() - at - kPieceHeader < size) break;
            taken += size;
            received = true;
            receive(buffer.substr(at + kPieceHeader, size));
            at += kPieceHeader + size;
        }
        buffer.erase(0, at);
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

IsolatedOutcome runIsolatedInPieces(const std::function<void(const SendPiece&)>& work,
                                    const IsolationLimits& limits, const ReceivePiece& receive) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return IsolatedOutcome::Unavailable;
    const Clock::time_point started = Clock::now();
    const TimeLimits time{
        limits.timeoutMilliseconds,
        limits.firstPieceMilliseconds > 0
            ? std::min(limits.firstPieceMilliseconds, limits.timeoutMilliseconds)
            : limits.timeoutMilliseconds,
        started + std::chrono::milliseconds(kBackstopFactor * limits.timeoutMilliseconds)};
    size_t mapped = memoryLimitApplies() ? statmBytes(0) : 0;
    size_t addressSpace = mapped > 0 ? mapped + limits.memoryBytes : 0;
    size_t data = memoryLimitApplies() && limits.firstPieceMemoryBytes > 0 ? statmBytes(5) : 0;
    size_t firstPieceData = data > 0 ? data + limits.firstPieceMemoryBytes : 0;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return IsolatedOutcome::Unavailable;
    }
    if (pid == 0) {
        close(fds[0]);
        runChild(fds[1], work, addressSpace, firstPieceData);
    }
    close(fds[1]);
    Child child(pid, started);

    // the pieces, then the child's end: one that has not ended by itself is killed, so that
    // reaping it never waits on a hung one
    Reading reading;
    {
        FdCloser input{fds[0]};
        reading = readPieces(input.fd, child, time, limits.resultBytes, receive);
    }
    if (reading == Reading::Ended)
        child.awaitExit(time);
    else
        child.kill();
    int status = 0;
    bool reaped = child.reap(&status);

    if (reading == Reading::TimedOut) return IsolatedOutcome::TimedOut;
    if (reading == Reading::Cut || reading == Reading::TooLarge) return IsolatedOutcome::Crashed;
    if (reading == Reading::Failed) return IsolatedOutcome::Unavailable;
    // reaped for the program (it ignores SIGCHLD): the pieces tell then
    if (!reaped) return IsolatedOutcome::Done;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return IsolatedOutcome::Done;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOutOfMemory)
        return IsolatedOutcome::OutOfMemory;
    return IsolatedOutcome::Crashed;
}

IsolatedOutcome runIsolated(const std::function<std::string()>& work, const IsolationLimits& limits,
                            std::string* result) {
    result->clear();
    IsolatedOutcome outcome =
        runIsolatedInPieces([&work](const SendPiece& send) { send(work()); }, limits,
                            [result](std::string&& piece) { *result += piece; });
    if (outcome != IsolatedOutcome::Done) result->clear();
    return outcome;
}

}  // namespace platform
