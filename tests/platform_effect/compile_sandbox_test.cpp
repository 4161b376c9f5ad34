// Work in a child process: its result comes back; a crash, a hang or a runaway allocation of
// it does not spread, and it never outlives its time.
#include "effect/compile_sandbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using platform::IsolatedOutcome;
using platform::IsolationLimits;
using platform::runIsolated;

IsolationLimits withTimeout(int milliseconds) {
    IsolationLimits limits;
    limits.timeoutMilliseconds = milliseconds;
    return limits;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

TEST(CompileSandbox, AHangIsCutOff) {
    std::string result;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runIsolated(
                  []() -> std::string {
                      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
                  },
                  withTimeout(200), &result),
              IsolatedOutcome::TimedOut);
    EXPECT_LT(secondsSince(start), 2.0);
}

// The first piece has a time of its own; once it has come, the whole time counts.
TEST(CompileSandbox, TheFirstPieceHasItsOwnTime) {
    IsolationLimits limits = withTimeout(10000);
    limits.firstPieceMilliseconds = 300;
    std::string result;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runIsolated(
                  []() -> std::string {
                      std::this_thread::sleep_for(std::chrono::seconds(5));
                      return "late";
                  },
                  limits, &result),
              IsolatedOutcome::TimedOut);
    EXPECT_LT(secondsSince(start), 2.0);

    std::vector<std::string> pieces;
    EXPECT_EQ(platform::runIsolatedInPieces(
                  [](const platform::SendPiece& send) {
                      send("first");
                      std::this_thread::sleep_for(std::chrono::milliseconds(800));
                      send("second");
                  },
                  limits, [&](std::string&& piece) { pieces.push_back(piece); }),
              IsolatedOutcome::Done);
    EXPECT_EQ(pieces, (std::vector<std::string>{"first", "second"}));
}

// A child that closes its end of the pipe without ending is not waited on past its time.
TEST(CompileSandbox, AChildThatHangsAfterClosingItsEndIsKilled) {
    std::string result;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runIsolated(
                  []() -> std::string {
                      for (int fd = 3; fd < 1024; ++fd) close(fd);
                      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
                  },
                  withTimeout(300), &result),
              IsolatedOutcome::Crashed);
    EXPECT_LT(secondsSince(start), 2.0);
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

// The limit counts from what the process had mapped: the work may use up to it, wherever the
// process itself stands, and no further.
TEST(CompileSandbox, MemoryBeyondTheLimitEndsTheChild) {
    if (!platform::memoryLimitApplies())
        GTEST_SKIP() << "AddressSanitizer's shadow memory leaves no room for an address limit";
    IsolationLimits limits = withTimeout(10000);
    limits.memoryBytes = size_t{256} << 20;
    // touches every page it takes, so that the memory is really there
    auto allocate = [](size_t bytes, size_t block) {
        return [bytes, block]() -> std::string {
            std::vector<std::unique_ptr<char[]>> blocks;
            for (size_t taken = 0; taken < bytes; taken += block) {
                blocks.emplace_back(new char[block]);
                std::memset(blocks.back().get(), 1, block);
            }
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

}  // namespace
