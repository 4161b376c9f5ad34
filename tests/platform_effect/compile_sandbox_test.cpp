// Work in a child process: its result comes back; a crash or a hang of it does not spread.
#include "effect/compile_sandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

using platform::IsolatedOutcome;
using platform::runIsolated;

TEST(CompileSandbox, HandsBackTheChildsBytes) {
    std::string result;
    std::string big(300000, 'x');  // more than a pipe holds at once
    big[12345] = '\0';
    EXPECT_EQ(runIsolated([&] { return big; }, 10000, &result), IsolatedOutcome::Done);
    EXPECT_EQ(result, big);
}

TEST(CompileSandbox, ACrashOrAnExceptionIsReported) {
    std::string result;
    EXPECT_EQ(runIsolated(
                  []() -> std::string {
                      std::raise(SIGSEGV);
                      return "never";
                  },
                  10000, &result),
              IsolatedOutcome::Crashed);
    EXPECT_EQ(runIsolated([]() -> std::string { std::abort(); }, 10000, &result),
              IsolatedOutcome::Crashed);
    EXPECT_EQ(runIsolated([]() -> std::string { throw 1; }, 10000, &result),
              IsolatedOutcome::Crashed);
}

TEST(CompileSandbox, AHangIsCutOff) {
    std::string result;
    EXPECT_EQ(runIsolated(
                  []() -> std::string {
                      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
                  },
                  200, &result),
              IsolatedOutcome::TimedOut);
}

}  // namespace
