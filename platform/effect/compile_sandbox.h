// Runs a piece of work in a child process, so that a crash, a hang or a runaway allocation of
// the HLSL compiler on hostile input cannot take the program down. The work's result comes
// back as bytes, in pieces that the parent may take up while the child goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

enum class IsolatedOutcome { Done, Crashed, TimedOut, OutOfMemory, Unavailable };

// The defaults are the effect compiler's: many times what a real effect takes, even in a
// sanitizer build, and short enough that a program waiting on it does not look hung.
//
// The times are the child's CPU time, user and system, all its threads together: a busy
// machine stretches a run's wall-clock time many times over and its CPU time far less, so a
// correct piece of work is not cut off there, and a runaway one is stopped after about the
// same work wherever it runs. A child that blocks without using CPU time is stopped by the
// wall clock at four times `timeoutMilliseconds`, counted from its start.
struct IsolationLimits {
    // The child's CPU time; what the parent does with the pieces meanwhile does not count.
    int timeoutMilliseconds = 10000;
    // The child's CPU time until its first piece; 0: no bound of its own.
    int firstPieceMilliseconds = 0;
    // Address space the child may map beyond what the process had when it was started.
    size_t memoryBytes = size_t{1} << 30;
    // Data (heap and private writable mappings) the child may take beyond what the process
    // had when it was started, until its first piece; 0: no bound of its own. It bounds what
    // the child takes before its first piece whatever the machine's speed, as its time cannot.
    size_t firstPieceMemoryBytes = 0;
    // The most result bytes taken back, all pieces together; a child that sends more counts
    // as crashed.
    size_t resultBytes = size_t{64} << 20;
};

// Sends one piece from the child; false when it cannot.
using SendPiece = std::function<bool(const std::string& piece)>;
// Takes one piece in the parent, whole and in the order sent, as soon as it has come.
using ReceivePiece = std::function<void(std::string&& piece)>;

IsolatedOutcome runIsolatedInPieces(const std::function<void(const SendPiece&)>& work,
                                    const IsolationLimits& limits, const ReceivePiece& receive);

// The work's whole result as one piece.
IsolatedOutcome runIsolated(const std::function<std::string()>& work, const IsolationLimits& limits,
                            std::string* result);

// False under AddressSanitizer, whose shadow memory takes more address space than a limit
// would leave: there the child's memory is bounded by its time alone, before its first piece
// too.
bool memoryLimitApplies();

}  // namespace platform
