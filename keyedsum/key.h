// The key: taken from the command line or read from a file, held in one
// place and wiped at every exit.  It never appears in any message.
#ifndef KEYEDSUM_KEY_H
#define KEYEDSUM_KEY_H

#include <cstddef>

// The largest key file keyedsum reads.
inline constexpr std::size_t max_key_file = 1024 * 1024;

// Takes the key operand: copies it and overwrites the argument, so that ps
// and /proc/<pid>/cmdline stop showing it.
void key_from_argument(char *arg);

enum class key_file_result { ok, unreadable, too_large, shared_stream };

// Reads the key from a file, byte for byte.  inputs are the count operands
// (files, or lists), standard input when there are none.  A key file that
// gives its bytes only once (a pipe, socket or terminal) and is also what an
// input reads, by whatever name, is refused before anything is read from it,
// as is a key file named as standard input while that is read: then *shared
// is the operand that names that stream, or null for standard input.  On
// unreadable, *error is the error number.
key_file_result key_from_file(const char *path, char *const inputs[], int count, int *error,
                              const char **shared);

const unsigned char *key_data();
std::size_t key_length();

// Overwrites every copy of the key with zeros.
void wipe_key();

#endif
