// Runs a piece of work in a child process, so that a crash, a hang or a runaway allocation of
// the HLSL compiler on hostile input cannot take the program down; the work's result comes
// back as bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

enum class IsolatedOutcome { Done, Crashed, TimedOut, OutOfMemory, Unavailable };

// The defaults are the effect compiler's: many times what a real effect takes, even in a
// sanitizer build, and short enough that a program waiting on it does not look hung.
struct IsolationLimits {
    int timeoutMilliseconds = 10000;
    // Address space the child may map beyond what the process had when it was started.
    size_t memoryBytes = size_t{1} << 30;
    // The most result bytes taken back; a child that sends more counts as crashed.
    size_t resultBytes = size_t{64} << 20;
};

IsolatedOutcome runIsolated(const std::function<std::string()>& work, const IsolationLimits& limits,
                            std::string* result);

// False under AddressSanitizer, whose shadow memory takes more address space than a limit
// would leave: there the child's memory is bounded by its time alone.
bool memoryLimitApplies();

}  // namespace platform
