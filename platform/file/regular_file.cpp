#include "file/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

FileRead readRegularFile(const char* path, size_t maxSize, std::vector<uint8_t>* bytes) {
    bytes->clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer
    FdCloser file{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) return FileRead::CannotOpen;
    struct stat info;
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return FileRead::CannotOpen;
    if (static_cast<unsigned long long>(info.st_size) > maxSize) return FileRead::TooLarge;

    // one read of the size fstat gives; a file that grows meanwhile is read on to its end,
    // up to the bound
    size_t used = 0;
    bytes->resize(static_cast<size_t>(info.st_size) + 1);
    for (;;) {
        if (used == bytes->size()) {
            if (bytes->size() > maxSize) return FileRead::TooLarge;
            bytes->resize(bytes->size() * 2 < maxSize + 1 ? bytes->size() * 2 : maxSize + 1);
        }
        ssize_t got = read(file.fd, bytes->data() + used, bytes->size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return FileRead::Failed;
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    if (used > maxSize) return FileRead::TooLarge;
    bytes->resize(used);
    return FileRead::Done;
}

}  // namespace platform
