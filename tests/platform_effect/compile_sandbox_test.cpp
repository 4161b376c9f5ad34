// Work in a child process: its result comes back; a crash, a hang or a runaway allocation of
// it does not spread, and it never outlives its time.
#include "effect/compile_sandbox.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace {

using platform::IsolatedOutcome;
using platform::IsolationLimits;
using platform::runIsolated;

IsolationLimits withTimeout(int milliseconds) {
    IsolationLimits limits;
    limits.timeoutMilliseconds = milliseconds;
    return limits;
}

TEST(CompileSandbox, HandsBackTheChildsBytes) {
    std::string result;
    std::string big(300000, 'x');  // more than a pipe holds at once
    big[12345] = '\0';
    EXPECT_EQ(runIsolated([&] { return big; }, withTimeout(10000), &result), IsolatedOutcome::Done);
    EXPECT_EQ(result, big);
}

TEST(CompileSandbox, ACrashOrAnExceptionIsReported) {
    std::string result;
    EXPECT_EQ(runIsolated(
                  []() -> std::string {
                      std::raise(SIGSEGV);
                      return "never";
                  },
                  withTimeout(10000), &result),
              IsolatedOutcome::Crashed);
    EXPECT_EQ(runIsolated([]() -> std::string { std::abort(); }, withTimeout(10000), &result),
              IsolatedOutcome::Crashed);
    EXPECT_EQ(runIsolated([]() -> std::string { throw 1; }, withTimeout(10000), &result),
              IsolatedOutcome::Crashed);
}

// A stretch of a child's work: `seconds` of CPU time spent on `threads` threads together,
// or, with no threads, `seconds` asleep.
struct Stretch {
    int threads;
    double seconds;
};

double cpuSecondsOfProcess() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

void run(Stretch stretch) {
    if (stretch.threads == 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(stretch.seconds));
        return;
    }
    const double until = cpuSecondsOfProcess() + stretch.seconds;
    auto spin = [until] {
        while (cpuSecondsOfProcess() < until) {
        }
    };
    std::vector<std::thread> others;
    for (int i = 1; i < stretch.threads; ++i) others.emplace_back(spin);
    spin();
    for (std::thread& other : others) other.join();
}

// Long enough that a child that is not stopped ends by itself, and the test fails on its
// outcome instead of hanging.
constexpr double kWatchdogSeconds = 30;

// A child is stopped once its CPU time, all its threads together, reaches the limit, or, if it
// uses none, by the wall-clock backstop; whether it still holds its end of the pipe or not.
TEST(CompileSandbox, AChildThatRunsOnIsStopped) {
    constexpr int kLimitMilliseconds = 300;
    const struct {
        const char* what;
        bool closesItsEnd;
        Stretch stretch;
        IsolatedOutcome outcome;
    } cases[] = {
        {"spins", false, {1, kWatchdogSeconds}, IsolatedOutcome::TimedOut},
        {"spins on four threads", false, {4, kWatchdogSeconds}, IsolatedOutcome::TimedOut},
        {"sleeps", false, {0, kWatchdogSeconds}, IsolatedOutcome::TimedOut},
        {"spins after closing its end", true, {1, kWatchdogSeconds}, IsolatedOutcome::Crashed},
        {"sleeps after closing its end", true, {0, kWatchdogSeconds}, IsolatedOutcome::Crashed},
    };
    for (const auto& c : cases) {
        std::string result;
        const double cpuBefore = test_support::cpuSecondsOfChildren();
        EXPECT_EQ(runIsolated(
                      [&c]() -> std::string {
                          if (c.closesItsEnd)
                              for (int fd = 3; fd < 1024; ++fd) close(fd);
                          run(c.stretch);
                          return "late";
                      },
                      withTimeout(kLimitMilliseconds), &result),
                  c.outcome)
            << c.what;
        // the child, reaped before the call returns; what it runs past its limit is the time
        // the parent takes to look at its CPU time again and to kill it
        EXPECT_LT(test_support::cpuSecondsOfChildren() - cpuBefore, 2 * kLimitMilliseconds / 1e3)
            << c.what;
        EXPECT_TRUE(result.empty()) << c.what;
    }
}

// The first piece has a CPU time of its own; once it has come, the whole time counts. Time
// without CPU counts for neither, as a busy machine's does not.
TEST(CompileSandbox, TheFirstPieceHasItsOwnTime) {
    IsolationLimits limits = withTimeout(10000);
    limits.firstPieceMilliseconds = 300;
    const struct {
        const char* what;
        Stretch before;  // before the first piece
        Stretch after;   // between the first piece and the second
        IsolatedOutcome outcome;
    } cases[] = {
        {"spins before the first piece", {1, kWatchdogSeconds}, {0, 0}, IsolatedOutcome::TimedOut},
        {"spins past the first piece's time after it", {0, 0}, {1, 0.8}, IsolatedOutcome::Done},
        {"sleeps past the first piece's time before it", {0, 0.8}, {0, 0}, IsolatedOutcome::Done},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        const double cpuBefore = test_support::cpuSecondsOfChildren();
        EXPECT_EQ(platform::runIsolatedInPieces(
                      [&c](const platform::SendPiece& send) {
                          run(c.before);
                          send("first");
                          run(c.after);
                          send("second");
                      },
                      limits, [&](std::string&& piece) { pieces.push_back(piece); }),
                  c.outcome)
            << c.what;
        if (c.outcome == IsolatedOutcome::Done) {
            EXPECT_EQ(pieces, (std::vector<std::string>{"first", "second"})) << c.what;
        } else {
            EXPECT_TRUE(pieces.empty()) << c.what;
            EXPECT_LT(test_support::cpuSecondsOfChildren() - cpuBefore,
                      2 * limits.firstPieceMilliseconds / 1e3)
                << c.what;
        }
    }
}

TEST(CompileSandbox, AResultPastItsBoundIsRefused) {
    IsolationLimits limits = withTimeout(10000);
    limits.resultBytes = 100000;
    std::string result;
    EXPECT_EQ(runIsolated([] { return std::string(100000, 'x'); }, limits, &result),
              IsolatedOutcome::Done);
    EXPECT_EQ(runIsolated([] { return std::string(100001, 'x'); }, limits, &result),
              IsolatedOutcome::Crashed);
    EXPECT_TRUE(result.empty());
}

// Takes `bytes` in blocks of `block` and touches every page, so that the memory is really
// there; gives it back on return.
void takeMemory(size_t bytes, size_t block) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (size_t taken = 0; taken < bytes; taken += block) {
        blocks.emplace_back(new char[block]);
        std::memset(blocks.back().get(), 1, block);
    }
}

// The limit counts from what the process had mapped: the work may use up to it, wherever the
// process itself stands, and no further.
TEST(CompileSandbox, MemoryBeyondTheLimitEndsTheChild) {
    if (!platform::memoryLimitApplies())
        GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for an address limit";
    IsolationLimits limits = withTimeout(10000);
    limits.memoryBytes = size_t{256} << 20;
    auto allocate = [](size_t bytes, size_t block) {
        return [bytes, block]() -> std::string {
            takeMemory(bytes, block);
            return "survived";
        };
    };
    std::string result;
    EXPECT_EQ(runIsolated(allocate(size_t{64} << 20, size_t{1} << 20), limits, &result),
              IsolatedOutcome::Done);
    EXPECT_EQ(result, "survived");
    EXPECT_EQ(runIsolated(allocate(size_t{1} << 30, size_t{1} << 20), limits, &result),
              IsolatedOutcome::OutOfMemory);
    EXPECT_EQ(runIsolated(allocate(size_t{1} << 30, size_t{1} << 30), limits, &result),
              IsolatedOutcome::OutOfMemory);
    EXPECT_TRUE(result.empty());
}

// Until its first piece the child's memory has a bound of its own, counted from what the
// process had; the first piece lifts it, and then only the whole run's limit holds.
TEST(CompileSandbox, TheFirstPieceHasAMemoryBoundOfItsOwn) {
    if (!platform::memoryLimitApplies())
        GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for a memory limit";
    IsolationLimits limits = withTimeout(10000);
    limits.firstPieceMemoryBytes = size_t{64} << 20;
    constexpr size_t kBlock = size_t{1} << 20;
    const struct {
        const char* what;
        size_t held;    // held by this process while the child runs
        size_t before;  // taken before the first piece
        size_t after;   // taken between the first piece and the second
        IsolatedOutcome outcome;
    } cases[] = {
        {"within the bound", 0, size_t{48} << 20, 0, IsolatedOutcome::Done},
        {"within the bound, the process holding more", size_t{128} << 20, size_t{48} << 20, 0,
         IsolatedOutcome::Done},
        {"past the bound before the first piece", 0, size_t{96} << 20, 0,
         IsolatedOutcome::OutOfMemory},
        {"past the bound after the first piece", 0, size_t{1} << 20, size_t{256} << 20,
         IsolatedOutcome::Done},
    };
    for (const auto& c : cases) {
        std::unique_ptr<char[]> held(c.held > 0 ? new char[c.held] : nullptr);
        std::vector<std::string> pieces;
        EXPECT_EQ(platform::runIsolatedInPieces(
                      [&](const platform::SendPiece& send) {
                          takeMemory(c.before, kBlock);
                          send("first");
                          takeMemory(c.after, kBlock);
                          send("second");
                      },
                      limits, [&](std::string&& piece) { pieces.push_back(piece); }),
                  c.outcome)
            << c.what;
        if (c.outcome == IsolatedOutcome::Done)
            EXPECT_EQ(pieces, (std::vector<std::string>{"first", "second"})) << c.what;
        else
            EXPECT_TRUE(pieces.empty()) << c.what;
    }
}

}  // namespace
