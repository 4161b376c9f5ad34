#include "effect/compile_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
[[noreturn]] void runChild(int fd, const std::function<void(const SendPiece&)>& work,
                           size_t addressSpace) {
    // a fault ends the child quietly; the parent reports it
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(signal, SIG_DFL);
    if (addressSpace > 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = addressSpace;
        setrlimit(RLIMIT_AS, &limit);
    }
    bool sent = true;
    try {
        work([fd, &sent](const std::string& piece) {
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

// The child of one run: killed and reaped when it goes out of scope, whatever way the parent
// leaves, unless it was reaped before.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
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

    // Gives a child that closed its end of the pipe the rest of its time to exit, as it does
    // on its way out; one that lingers is killed.
    void awaitExit(Clock::time_point deadline) const {
        auto pause = std::chrono::microseconds(50);
        while (!exited()) {
            if (Clock::now() >= deadline) {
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
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

enum class Reading { Ended, Cut, TimedOut, TooLarge, Failed };

long long millisecondsLeft(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Reads pieces until the child closes its end, its time is up or the result outgrows its
// bound; until the first piece has come, the time is up at `firstDeadline` already. Once the
// time is up, what a child that has exited left in the pipe is still taken.
Reading readPieces(int fd, const Child& child, Clock::time_point deadline,
                   Clock::time_point firstDeadline, size_t limit, const ReceivePiece& receive) {
    std::string buffer;
    size_t taken = 0;
    bool received = false;
    char chunk[65536];
    for (;;) {
        long long left = millisecondsLeft(received ? deadline : std::min(deadline, firstDeadline));
        bool late = left <= 0;
        if (late && !child.exited()) return Reading::TimedOut;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, late ? 0 : static_cast<int>(left));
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
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(limits.timeoutMilliseconds);
    const Clock::time_point firstDeadline =
        limits.firstPieceMilliseconds > 0
            ? Clock::now() + std::chrono::milliseconds(limits.firstPieceMilliseconds)
            : deadline;
    size_t mapped = memoryLimitApplies() ? mappedBytes() : 0;
    size_t addressSpace = mapped > 0 ? mapped + limits.memoryBytes : 0;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return IsolatedOutcome::Unavailable;
    }
    if (pid == 0) {
        close(fds[0]);
        runChild(fds[1], work, addressSpace);
    }
    close(fds[1]);
    Child child(pid);

    // the pieces, then the child's end: one that has not ended by itself is killed, so that
    // reaping it never waits on a hung one
    Reading reading;
    {
        FdCloser input{fds[0]};
        reading = readPieces(input.fd, child, deadline, firstDeadline, limits.resultBytes, receive);
    }
    if (reading == Reading::Ended)
        child.awaitExit(deadline);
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
