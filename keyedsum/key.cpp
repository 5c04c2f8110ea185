#include "key.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "open_read.h"
#include "same_file.h"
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

// The names of standard input that are refused as a key file by name alone
// while standard input is read, whatever it is.
bool names_standard_input(const char *path) {
    return strcmp(path, "/dev/stdin") == 0 || strcmp(path, "/dev/fd/0") == 0 ||
           strcmp(path, "/proc/self/fd/0") == 0;
}

// A file that hands each byte out once: a pipe, a socket or a terminal.  A
// regular file or another device opened twice reads the same bytes twice.
bool is_stream(int fd, const struct stat &st) {
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd));
}

// Whether the key file, a stream of status key_st, is one that an input also
// reads, by whatever name: standard input while it is the input, or the file
// an operand names.  *shared is then null where that stream is standard
// input, else the operand.
bool stream_shared(const struct stat &key_st, char *const inputs[], int count,
                   const char **shared) {
    struct stat st;
    const bool is_stdin = fstat(STDIN_FILENO, &st) == 0 && same_file(st, key_st);
    *shared = nullptr;
    if (is_stdin && count == 0) return true;
    for (int i = 0; i < count; ++i) {
        if (stat(inputs[i], &st) == 0 && same_file(st, key_st)) {
            if (!is_stdin) *shared = inputs[i];
            return true;
        }
    }
    return false;
}

// A named pipe or a socket is found by its name alone: opening a pipe that
// has no writer would wait for one, which a run that is refused must not do.
bool named_stream_shared(const char *path, char *const inputs[], int count, const char **shared) {
    struct stat st;
    return stat(path, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) &&
           stream_shared(st, inputs, count, shared);
}

// A terminal is known only once it is open.
bool open_stream_shared(int fd, char *const inputs[], int count, const char **shared) {
    struct stat st;
    return fstat(fd, &st) == 0 && is_stream(fd, st) && stream_shared(st, inputs, count, shared);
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

key_file_result key_from_file(const char *path, char *const inputs[], int count, int *error,
                              const char **shared) {
    bool stdin_is_input = count == 0;
    for (int i = 0; i < count && !stdin_is_input; ++i)
        stdin_is_input = names_standard_input(inputs[i]);
    if (stdin_is_input && names_standard_input(path)) {
        *shared = nullptr;
        return key_file_result::shared_stream;
    }
    // Nothing is read from a stream that an input needs whole.
    if (named_stream_shared(path, inputs, count, shared)) return key_file_result::shared_stream;
    // Read with the system calls themselves: a stdio buffer would keep a copy
    // of the key that nothing wipes.
    const int fd = open_read(path);
    if (fd < 0) {
        *error = errno;
        return key_file_result::unreadable;
    }
    if (open_stream_shared(fd, inputs, count, shared)) {
        close(fd);
        return key_file_result::shared_stream;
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
