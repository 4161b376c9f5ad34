// Whole-file reads of the files the layer is handed by name (images, effects): only a
// regular file is read, so a FIFO, a device or a directory can neither block nor stream
// without end, and no more than a caller's bound is ever taken in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

enum class FileRead {
    Done,
    CannotOpen,  // missing, unreadable, or not a regular file
    TooLarge,    // more than the caller's bound
    Failed,      // a read error part way
};

// Reads the file at `path` into `bytes` (replacing what it held). Opens without blocking,
// so that a FIFO is refused at once rather than waited on.
FileRead readRegularFile(const char* path, size_t maxSize, std::vector<uint8_t>* bytes);

}  // namespace platform
