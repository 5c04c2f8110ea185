// Transport blocks ("{" base64 "}"): the decoder of their text, and the byte
// source while the scanner is inside one. The scanner decides where a block
// begins (transport_begin); from there on, my_getblock hands out the bytes
// the base64 text encodes instead of the text, and after the closing brace
// the input as written again.
#ifndef PARENSCAN_TRANSPORT_H
#define PARENSCAN_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "source.h"

// What can be wrong with a block's text; each has its message in the scanner.
enum transport_fault : unsigned char {
    fault_none,
    fault_bad_character, // neither base64 nor white space
    fault_padding_place, // '=' after fewer than two characters of a group,
                         // one '=' too many, or a character after the padding
    fault_padding_bits,  // the bits the padding drops are not all zero
    fault_no_padding,    // the block ends after two or three characters of a group
    fault_partial_group, // the block ends after one character of a group
    fault_ends_inside,   // the input ends before the closing brace
};

// Between two characters of a block's text: the characters of the group so
// far (count, their bits in the low end of bits) and the '=' after them.
struct transport_decoder {
    uint32_t bits = 0;
    int count = 0;
    int padding = 0;     // '=' seen in this group
    bool padded = false; // a group closed by its padding: only white space may follow
};

// Where transport_decode stopped.
enum transport_stop : unsigned char {
    stop_more,  // the text ran out: more may come in the next block
    stop_close, // at the closing brace, which is not taken
    stop_fault, // at a character that is wrong, which is not taken
};

// Decodes the text from raw up to raw_end into out (which needs room for
// three bytes for every four characters, plus two), up to the first
// character that closes the block or is wrong; that one is left at raw for
// transport_take.
struct transport_decoded {
    const unsigned char *raw;
    unsigned char *out;
    transport_stop stop;
};
transport_decoded transport_decode(transport_decoder &d, const unsigned char *raw,
                                   const unsigned char *raw_end, unsigned char *out);

// Takes the character c where transport_decode stopped: the closing brace
// (which checks the last group) or a wrong one. Returns its fault, or
// fault_none for a brace that ends the block as it should; a wrong character
// is dropped and the decoder goes on after it.
transport_fault transport_take(transport_decoder &d, int c);

// The faults found in the block but not reported yet, in the order found.
// Each is reported at the first byte of the next block that my_getblock
// hands out, or, with at_latest, at the latest byte before it (the block
// ended without another byte); where is the character at fault, for --check.
struct transport_report {
    transport_fault fault;
    bool at_latest;
    written_place where;
};
constexpr unsigned transport_report_room = 64;
extern transport_report transport_reports[transport_report_room];
extern unsigned transport_reports_held;

// Under --check: the place as written of each byte of the block my_getblock
// handed out last (block_places).
extern written_place transport_places[];

// The place as written after the last character read (reading_stopped).
written_place transport_reading_stopped();

// Whether the bytes my_getblock hands out are those of a block.
bool transport_inside();

// The scanner met '{' at at, a byte of the block that my_getblock handed out
// last, which ends at end: the bytes after it are a transport block's text.
// None of them, nor the brace, is a byte of the stream.
void transport_begin(const unsigned char *at, const unsigned char *end);

// A new input: no block open, nothing read ahead.
void transport_input_begin();

// my_getblock under --transport.
input_bytes transport_getblock(FILE *in, int blockwise);

#endif
