// Opening a file to read it.
#ifndef KEYEDSUM_OPEN_READ_H
#define KEYEDSUM_OPEN_READ_H

#include <atomic>

// Opens path read-only and close-on-exec, and opens it again when a signal
// interrupts the open (that of a FIFO waits for a writer), unless cancel is
// given and set: then the interrupted open fails with EINTR.  Returns the
// descriptor, or -1 with errno.
int open_read(const char *path, const std::atomic<bool> *cancel = nullptr);

#endif
