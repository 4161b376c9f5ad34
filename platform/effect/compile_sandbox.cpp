#include "effect/compile_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {
namespace {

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

[[noreturn]] void runChild(int fd, const std::function<std::string()>& work) {
    // a fault ends the child quietly; the parent reports it
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(signal, SIG_DFL);
    std::string result;
    try {
        result = work();
    } catch (...) {
        _exit(2);
    }
    _exit(writeAll(fd, result) ? 0 : 3);
}

}  // namespace

IsolatedOutcome runIsolated(const std::function<std::string()>& work, int timeoutMilliseconds,
                            std::string* result) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return IsolatedOutcome::Unavailable;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return IsolatedOutcome::Unavailable;
    }
    if (child == 0) {
        close(fds[0]);
        runChild(fds[1], work);
    }
    close(fds[1]);

    // read until the child closes its end, or the time is up
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    result->clear();
    bool timedOut = false;
    char chunk[65536];
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result->append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (timedOut) kill(child, SIGKILL);

    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (timedOut) return IsolatedOutcome::TimedOut;
    // a program that ignores SIGCHLD has its children reaped for it: the result tells then
    if (waited < 0) return errno == ECHILD ? IsolatedOutcome::Done : IsolatedOutcome::Crashed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? IsolatedOutcome::Done
                                                         : IsolatedOutcome::Crashed;
}

}  // namespace platform
