// The --check writer: instead of a dump, one line per syntax error in the
// form compilers use, NAME:LINE:COLUMN: error: MESSAGE (byte OFFSET), which
// editors and CI annotators jump to; and a summary at the end of the run.
//
// The scanner hands it each block of input it reads and the errors as they
// come; the lines of a block are counted once, as far as the errors need
// and then to its end.
#ifndef PARENSCAN_CHECK_H
#define PARENSCAN_CHECK_H

#include <cstddef>

// Where a byte stands in the input as written, from 0: where that is not
// where it stands in the stream scanned (in a transport block), the byte
// source says so.
struct check_place {
    unsigned long line;
    unsigned long column;
};

// A new input begins: its name as the lines give it, offsets from 0.
void check_begin(const char *name);

// The next block of the input begins at bytes; with places, the place as
// written of each of its bytes, which are then not counted.
void check_block(const unsigned char *bytes, const check_place *places = nullptr);

// The block ends at end: nothing more will be reported in it but at its
// last byte.
void check_block_end(const unsigned char *end);

// An error at the byte at, in the current block; null for the last byte of
// the input, after its last block has ended. The message is len bytes.
void check_error_at(const unsigned char *at, const char *message, size_t len);

// As check_error_at, for an error whose place as written is where; at (or
// the last byte) gives only its offset, or none, the offset of the next byte.
void check_error_placed(const unsigned char *at, const check_place &where, const char *message,
                        size_t len);

// The summary through logit, once errors were found: errors in total, the
// inputs that had any, and the inputs named.
void check_summary(unsigned long errors, unsigned long failing, unsigned long inputs);

#endif
