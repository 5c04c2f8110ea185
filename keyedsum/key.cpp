#include "key.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "open_read.h"
#include "wipe.h"

namespace {

// One static store serves both sources.  Linux limits a single argument to
// MAX_ARG_STRLEN (131072 bytes with its NUL), so a key operand fits as well
// as the largest key file, and no allocation is needed.
unsigned char key_store[max_key_file];
unsigned char *key = key_store;
std::size_t length = 0;
std::size_t used = 0; // bytes of key that held key material: what to wipe
bool allocated = false;

bool same_pipe_as_stdin(int fd) {
    struct stat mine, in;
    if (fstat(fd, &mine) != 0 || fstat(0, &in) != 0) return false;
    // Only where the two would share one stream of bytes; a regular file or
    // a device opened twice reads the same bytes twice.
    if (!S_ISFIFO(mine.st_mode) && !S_ISSOCK(mine.st_mode)) return false;
    return mine.st_dev == in.st_dev && mine.st_ino == in.st_ino;
}

} // namespace

void key_from_argument(char *arg) {
    length = strlen(arg);
    if (length > sizeof key_store) {
        // Only where the system allows longer arguments.  Without memory
        // for a copy the key stays usable in place, merely visible.
        auto *copy = static_cast<unsigned char *>(malloc(length));
        if (!copy) {
            key = reinterpret_cast<unsigned char *>(arg);
            return;
        }
        key = copy;
        allocated = true;
    }
    memcpy(key, arg, length);
    used = length;
    keyedsum_internal::wipe(arg, length);
}

bool names_standard_input(const char *path) {
    return strcmp(path, "/dev/stdin") == 0 || strcmp(path, "/dev/fd/0") == 0 ||
           strcmp(path, "/proc/self/fd/0") == 0;
}

key_file_result key_from_file(const char *path, bool stdin_is_input, int *error) {
    if (stdin_is_input && names_standard_input(path)) return key_file_result::stdin_conflict;
    // Read with the system calls themselves: a stdio buffer would keep a copy
    // of the key that nothing wipes.
    const int fd = open_read(path);
    if (fd < 0) {
        *error = errno;
        return key_file_result::unreadable;
    }
    if (stdin_is_input && same_pipe_as_stdin(fd)) {
        close(fd);
        return key_file_result::stdin_conflict;
    }
    key_file_result result = key_file_result::ok;
    length = 0;
    for (;;) {
        // One byte past the limit tells a file of exactly 1 MiB from a larger one.
        unsigned char extra;
        unsigned char *to = length < sizeof key_store ? key_store + length : &extra;
        const std::size_t room = length < sizeof key_store ? sizeof key_store - length : 1;
        const ssize_t got = read(fd, to, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = errno;
            result = key_file_result::unreadable;
            break;
        }
        if (got == 0) break;
        if (to == &extra) {
            keyedsum_internal::wipe(&extra, sizeof extra);
            result = key_file_result::too_large;
            break;
        }
        length += static_cast<std::size_t>(got);
        used = length;
    }
    close(fd);
    return result;
}

const unsigned char *key_data() {
    return key;
}

std::size_t key_length() {
    return length;
}

void wipe_key() {
    if (used > 0) keyedsum_internal::wipe(key, used);
    if (allocated) free(key);
    allocated = false;
    key = key_store;
    used = length = 0;
}
