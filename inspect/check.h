// The --check writer: instead of a dump, one line per syntax error in the
// form compilers use, NAME:LINE:COLUMN: error: MESSAGE (byte OFFSET), which
// editors and CI annotators jump to; and a summary at the end of the run.
//
// LINE and COLUMN are those of the input as written, OFFSET that of the
// byte in the stream scanned. The scanner hands it each block of input it
// reads and the errors as they come; where the bytes are the input as
// written, the lines of a block are counted once, as far as the errors need
// and then to its end; a decoded input gives the place of each byte.
#ifndef PARENSCAN_CHECK_H
#define PARENSCAN_CHECK_H

#include <cstddef>

#include "source.h"

// A new input begins: its name as the lines give it, offsets from 0.
void check_begin(const char *name);

// The next block of the input begins at bytes; places are those of its
// bytes as written (block_places), or null where they are the input itself.
void check_block(const unsigned char *bytes, const written_place *places);

// The block ends at end: nothing more will be reported in it but at its
// last byte.
void check_block_end(const unsigned char *end);

// An error at the byte at, in the current block; null for the last byte of
// the input, after its last block has ended. The message is len bytes.
// Written, if given, is the place as written to name instead of the byte's
// (a fault in a transport block's text, at the character at fault).
void check_error_at(const unsigned char *at, const char *message, size_t len,
                    const written_place *written = nullptr);

// A read error (error is the system's text for it), at the place where
// reading stopped, or a hex dump that cannot be decoded, at the offending
// character: a line of its own, as a syntax error's, counted in
// input_errors.
void check_read_error(const char *error);
void check_undecodable(const char *message, written_place at);

// Lines written by the two above in the run, over all inputs.
extern unsigned long input_errors;

// The summary through logit, once errors were found: errors in total, the
// inputs that had any, and the inputs named.
void check_summary(unsigned long errors, unsigned long failing, unsigned long inputs);

#endif
