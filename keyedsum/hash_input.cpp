#include "hash_input.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "keyedsum.h"
#include "mapped.h"
#include "open_read.h"
#include "progress.h"
#include "report.h"

namespace {

// Input is handed to the digest 4096 bytes at a time, whether it was read
// or mapped.
constexpr std::size_t chunk_size = 4096;

bool cancelled(const std::atomic<bool> *cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Records a failure, then releases the context and closes the input.
void fail(hash_result *r, hash_outcome outcome, int error, hmac_context *ctx, int fd,
          bool is_stdin) {
    r->outcome = outcome;
    r->error = error;
    _ruvo_keyedsum_release(ctx);
    if (fd >= 0 && !is_stdin) close(fd);
}

unsigned char *block_of(read_buffers *buffers) {
    const auto at = reinterpret_cast<std::uintptr_t>(buffers->space);
    return buffers->space + (-at & 4095);
}

// Fills the block, up to limit bytes, as far as the input goes, so that the
// chunks fed from it are those a loop of 4096-byte reads would give.  Sets
// *end at the end of the input and *error (EINTR when cancelled) on a
// failed read.
std::size_t fill_block(int fd, unsigned char *block, std::size_t limit,
                       const std::atomic<bool> *cancel, bool *end, int *error) {
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = read(fd, block + got, limit - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            *end = true;
            break;
        } else if (errno != EINTR || cancelled(cancel)) {
            *error = errno;
            break;
        }
    }
    return got;
}

// A regular file as it was when it was opened: the bytes it held from where
// it is read (0 for anything else), and the offset of its end.  A stream
// (a pipe, a socket or a character device) hands each byte out once.
struct opened_input {
    std::uint64_t size;
    std::uint64_t end;
    bool stream;
};

void feed_block(hmac_context *ctx, const unsigned char *block, std::size_t got) {
    for (std::size_t at = 0; at < got; at += chunk_size)
        _ruvo_keyedsum_update(ctx, block + at, got - at < chunk_size ? got - at : chunk_size);
    progress_add(got);
}

// What a regular file's size says when its reading has come to the offset
// at, with nothing past it read yet.
enum class size_says { more, end, cut };

size_says size_now(int fd, std::uint64_t at) {
    struct stat st;
    if (fstat(fd, &st) != 0) return size_says::more; // the reads will tell
    const auto now = static_cast<std::uint64_t>(st.st_size);
    return now < at ? size_says::cut : now == at ? size_says::end : size_says::more;
}

// Reads and feeds fd to its end, counting the bytes in *fed.  On failure
// *error is the error number.
//
// A regular file is read up to the size it had when it was opened, and
// then its size now tells whether that is its end, in place of a read that
// would find nothing: a file cut once its last bytes were read, or while
// they were, is a read error.  A cut that comes while a read copies the
// page it falls in zeroes the rest of that page under the reader, as the
// last page of a mapping reads zeros past a cut, so bytes that all seemed
// there may be those of neither version.  One that grew is read to the end
// a read finds, and then looked at once more for the same reason.
hash_outcome feed_read(int fd, const opened_input &in, hmac_context *ctx, read_buffers *buffers,
                       const std::atomic<bool> *cancel, std::uint64_t *fed, int *error) {
    bool end = false;
    bool sized = false; // the size was looked at when the reading came to it
    while (!end) {
        if (cancelled(cancel)) {
            *error = EINTR;
            return hash_outcome::cancelled;
        }
        if (in.size > 0 && *fed == in.size && !sized) {
            sized = true;
            const size_says now = size_now(fd, in.end);
            if (now == size_says::cut) {
                *error = EIO;
                return hash_outcome::read_failed;
            }
            if (now == size_says::end) return hash_outcome::done;
        }
        const std::uint64_t left = *fed < in.size ? in.size - *fed : 0;
        const std::size_t limit = left > 0 && left < read_block ? left : read_block;
        const std::size_t got = fill_block(fd, block_of(buffers), limit, cancel, &end, error);
        feed_block(ctx, block_of(buffers), got);
        *fed += got;
        if (*error) return cancelled(cancel) ? hash_outcome::cancelled : hash_outcome::read_failed;
    }
    if (in.size > 0 && *fed >= in.size && size_now(fd, in.end - in.size + *fed) == size_says::cut) {
        *error = EIO;
        return hash_outcome::read_failed;
    }
    return hash_outcome::done;
}

// Feeds the whole input, counting the bytes in *fed.  With map_files, a
// regular file that held at least a block and a mapping's worth when it was
// opened (in.size) is read a block, then fed through the mapping up to that
// size, and what it gained meanwhile is read after; a small file costs no
// more than its reads.  On failure *error is the error number.
hash_outcome feed_input(int fd, bool map_files, const opened_input &in, hmac_context *ctx,
                        read_buffers *buffers, const std::atomic<bool> *cancel, std::uint64_t *fed,
                        int *error) {
    const std::uint64_t size = in.size;
    if (!map_files || size < read_block + map_threshold)
        return feed_read(fd, in, ctx, buffers, cancel, fed, error);
    bool end = false;
    const std::size_t got = fill_block(fd, block_of(buffers), read_block, cancel, &end, error);
    feed_block(ctx, block_of(buffers), got);
    *fed = got;
    if (*error) return cancelled(cancel) ? hash_outcome::cancelled : hash_outcome::read_failed;
    if (end) return hash_outcome::done;
    std::uint64_t mapped = 0;
    // Bytes past the end in the last page of a mapping read as zeros rather
    // than fault: a file cut there is found by its size, when the reading
    // that follows comes to it.
    switch (feed_mapped(fd, got, size, ctx, chunk_size, cancel, &mapped)) {
    case map_outcome::done:
    case map_outcome::fell_back: break;
    case map_outcome::failed: *error = errno; return hash_outcome::read_failed;
    case map_outcome::cancelled: *error = EINTR; return hash_outcome::cancelled;
    }
    *fed += mapped;
    if (lseek(fd, static_cast<off_t>(*fed), SEEK_SET) < 0) {
        *error = errno;
        return hash_outcome::read_failed;
    }
    return feed_read(fd, in, ctx, buffers, cancel, fed, error);
}

// The input as it is when it is opened.  Whichever way it is read, a
// regular file must give at least its size, or it was cut short while it
// was read.
opened_input at_open(int fd, bool is_stdin) {
    opened_input in{0, 0, false};
    struct stat st;
    if (fstat(fd, &st) != 0) return in;
    in.stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode);
    if (!S_ISREG(st.st_mode)) return in;
    in.end = static_cast<std::uint64_t>(st.st_size);
    in.size = in.end;
    if (!is_stdin) return in;
    // Standard input is read from where it stands.
    const off_t at = lseek(fd, 0, SEEK_CUR);
    in.size = at >= 0 && static_cast<std::uint64_t>(at) < in.end
                  ? in.end - static_cast<std::uint64_t>(at)
                  : 0;
    return in;
}

// Whether fd is a file of the kernel's own file systems, whose size is a
// nominal one (sysfs gives a page for a file of a few bytes): such a file
// ending before its size was not cut short.  Asked only then.
bool size_is_nominal(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x62656572UL: // sysfs
    case 0x9fa0UL:     // proc
    case 0x64626720UL: // debugfs
    case 0x74726163UL: // tracefs
    case 0x73636673UL: // securityfs
    case 0x62656570UL: // configfs
    case 0x27e0ebUL:   // cgroup
    case 0x63677270UL: // cgroup2
        return true;
    default: return false;
    }
}

} // namespace

void hash_input(const char *name, bool is_stdin, const unsigned char *key, std::size_t key_length,
                read_buffers *buffers, hash_result *result, const std::atomic<bool> *cancel,
                bool map_files, bool (*await_turn)(void *), void *turn_context) {
    const int fd = is_stdin ? 0 : cancelled(cancel) ? -1 : open_read(name, cancel);
    if (fd < 0) {
        const hash_outcome why =
            cancelled(cancel) ? hash_outcome::cancelled : hash_outcome::open_failed;
        return fail(result, why, errno, nullptr, fd, is_stdin);
    }

    const opened_input in = at_open(fd, is_stdin);
    if (in.stream && await_turn && !await_turn(turn_context))
        return fail(result, hash_outcome::cancelled, EINTR, nullptr, fd, is_stdin);
    hmac_context *ctx = _ruvo_keyedsum_new(key, key_length);
    if (!ctx) return fail(result, hash_outcome::alloc_failed, errno, ctx, fd, is_stdin);
    int error = 0;
    std::uint64_t fed = 0;
    // Standard input is read from where it stands, and left at its end, as
    // reading leaves it for whoever reads it next.
    hash_outcome outcome =
        feed_input(fd, map_files && !is_stdin, in, ctx, buffers, cancel, &fed, &error);
    // A file that ended early was cut short while it was read: its digest
    // would be that of neither version.  One that grew was read to its end.
    if (outcome == hash_outcome::done && fed < in.size && !size_is_nominal(fd)) {
        outcome = hash_outcome::read_failed;
        error = EIO;
    }
    if (outcome != hash_outcome::done) return fail(result, outcome, error, ctx, fd, is_stdin);
    if (!is_stdin) close(fd);

    std::size_t length = 0;
    const void *digest = _ruvo_keyedsum_finalize(ctx, &length);
    if (!digest) return fail(result, hash_outcome::finalize_failed, errno, ctx, -1, is_stdin);
    result->outcome = hash_outcome::done;
    result->error = 0;
    result->length = length < sizeof result->digest ? length : sizeof result->digest;
    memcpy(result->digest, digest, result->length);
    _ruvo_keyedsum_release(ctx);
}

bool failure_is_fatal(const hash_result &r) {
    return r.outcome == hash_outcome::alloc_failed || r.outcome == hash_outcome::finalize_failed;
}

void report_input_failure(const char *name, const hash_result &r) {
    const char *prog = program();
    const char *text = strerror(r.error);
    switch (r.outcome) {
    case hash_outcome::done:
    case hash_outcome::cancelled: break;
    case hash_outcome::open_failed:
        diagnostic("%s: can't open `%s': %s\n", prog, shown_name(name), text);
        break;
    case hash_outcome::read_failed:
        diagnostic("%s: error reading `%s': %s\n", prog, shown_name(name), text);
        break;
    case hash_outcome::alloc_failed: die(1, "%s: can't allocate context: %s\n", prog, text);
    case hash_outcome::finalize_failed: die(1, "%s: error computing HMAC: %s\n", prog, text);
    }
}
