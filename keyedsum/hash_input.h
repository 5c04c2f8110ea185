// Hashing one input: open it, feed it to a fresh context and keep the
// result.  Nothing is printed here, so that whoever hashes many inputs
// decides what to report and in which order, and so that inputs can be
// hashed on any thread.
#ifndef KEYEDSUM_HASH_INPUT_H
#define KEYEDSUM_HASH_INPUT_H

#include <atomic>
#include <cstddef>

enum class hash_outcome {
    done,
    open_failed,
    alloc_failed,
    read_failed,
    finalize_failed,
    cancelled
};

struct hash_result {
    hash_outcome outcome;
    int error;                // errno of the failure
    unsigned char digest[32]; // when done
    std::size_t length;       // digest bytes, 32
};

// The bytes read at once.
inline constexpr std::size_t read_block = 256 * 1024;

// Storage for reading one input at a time: pipes, terminals, small files and
// whatever is not mapped (see hash_input) are read into it.  The block is
// used from the first page boundary in it: malloc hands out such storage 16
// bytes past one, and the kernel's copy into a block that does not start on
// a cache line takes a fifth to a third more time.
struct read_buffers {
    unsigned char space[read_block + 4096];
};

// The HMAC of the file name, or of standard input, under the key.  The
// context is released before this returns, on every path.  When cancel is
// given and becomes set, the work stops at the next window or at a read or
// open interrupted by a signal, with the outcome cancelled.  With map_files
// a large regular file is mapped rather than read (see mapped.h): that is
// the faster way for one thread, while several threads that map and unmap
// at once wait on each other for the process's memory map and make every
// unmapping flush the others' TLBs, and read faster.
//
// With several inputs hashed at once, a pipe, socket or terminal that two
// of them name (or a stream and another name for it) would have its bytes
// shared out between their readers as they come; await_turn, when given, is
// called with turn_context once such an input is open, before any of it is
// read, and returns when the inputs before it are done (false when the work
// is cancelled meanwhile).
void hash_input(const char *name, bool is_stdin, const unsigned char *key, std::size_t key_length,
                read_buffers *buffers, hash_result *result,
                const std::atomic<bool> *cancel = nullptr, bool map_files = true,
                bool (*await_turn)(void *) = nullptr, void *turn_context = nullptr);

// Writes the diagnostic for a failed input.  A failure to allocate or to
// finalize ends the run (status 1); after a failure to open or read the
// caller goes on or stops.
void report_input_failure(const char *name, const hash_result &result);

// Whether a failure ends the run even with --keep-going (or in check mode).
bool failure_is_fatal(const hash_result &result);

#endif
