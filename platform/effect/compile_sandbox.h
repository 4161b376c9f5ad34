// Runs a piece of work in a child process, so that a crash or a hang of the HLSL compiler on
// hostile input cannot take the program down; the work's result comes back as bytes.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class IsolatedOutcome { Done, Crashed, TimedOut, Unavailable };

IsolatedOutcome runIsolated(const std::function<std::string()>& work, int timeoutMilliseconds,
                            std::string* result);

}  // namespace platform
