// Hash mode: one result per operand (or for standard input), in order, with
// one job or several at once.
#ifndef KEYEDSUM_HASH_MODE_H
#define KEYEDSUM_HASH_MODE_H

#include <cstdint>

#include "options.h"

// Hashes each operand, or standard input when count is 0, and writes one
// result per input in order.  With jobs above 1 several inputs are hashed
// at once; the output is the same.  Returns the exit status.
int hash_operands(char *const operands[], int count, const options &o, unsigned jobs);

// The bytes that hashing the operands (or standard input) reads, when every
// one of them is a regular file; false when that is not known in advance.
bool input_total(char *const operands[], int count, std::uint64_t *total);

#endif
