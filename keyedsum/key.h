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

enum class key_file_result { ok, unreadable, too_large, stdin_conflict };

// Reads the key from a file, byte for byte.  When stdin_is_input is set, a
// file that is standard input (by its name, or the same pipe or socket) is
// refused before anything is read from it.  On unreadable, *error is the
// error number.
key_file_result key_from_file(const char *path, bool stdin_is_input, int *error);

// Whether a name denotes standard input itself rather than a file called so.
bool names_standard_input(const char *path);

const unsigned char *key_data();
std::size_t key_length();

// Overwrites every copy of the key with zeros.
void wipe_key();

#endif
