// Opening the files the model reads. Only a regular file is read: a FIFO, a device or a
// directory would block the open, never end, or fail at the first read. The file is opened
// without blocking (a FIFO with no writer would block the open itself) and checked before
// anything is read from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "model/model_internal.h"

FILE* ModelOpenRegularFile(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    int flags = fcntl(fd, F_GETFL);
    FILE* file = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flags >= 0 &&
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = fdopen(fd, "r");
    if (!file) close(fd);
    return file;
}
