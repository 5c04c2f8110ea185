// Hashing one input: open it, feed it to a fresh context and keep the
// result.  Nothing is printed here, so that whoever hashes many inputs
// decides what to report and in which order.
#ifndef KEYEDSUM_HASHING_H
#define KEYEDSUM_HASHING_H

#include <cstddef>

enum class hash_outcome { done, open_failed, alloc_failed, read_failed, finalize_failed };

struct hash_result {
    hash_outcome outcome;
    int error;                // errno of the failure
    unsigned char digest[32]; // when done
    std::size_t length;       // digest bytes, 32
};

// Storage for reading one input at a time.
struct read_buffers {
    unsigned char block[256 * 1024];
    char stream[4096];
};

// The HMAC of the file name, or of standard input, under the key.  The
// context is released before this returns, on every path.
void hash_input(const char *name, bool is_stdin, const unsigned char *key, std::size_t key_length,
                read_buffers *buffers, hash_result *result);

// Writes the diagnostic for a failed input.  A failure to allocate or to
// finalize ends the run (status 1); after a failure to open or read the
// caller goes on or stops.
void report_input_failure(const char *name, const hash_result &result);

#endif
