/*
 * Opens a file for reading, retrying interrupted attempts.
 */
#include "open_read.h"

#include <cerrno>
#include <fcntl.h>

int open_read(const char *path, const std::atomic<bool> *cancel) {
    int fd;
    // Even with cancel already set, open runs once.
    do
        fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR && !(cancel && cancel->load(std::memory_order_relaxed)));
    return fd;
}
