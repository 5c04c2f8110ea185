#include "check.h"

#include <cstdio>
#include <cstring>

#include "bytes16.h"
#include "names.h"
#include "output.h"
#include "source.h"

unsigned long input_errors;

namespace {

const char *input_name = "";

// Where a byte stands: its offset from the start of the input, the line
// feeds before it and the offset of the first byte of its line.
struct place {
    unsigned long offset;
    unsigned long lines;
    unsigned long line_start;
};

const unsigned char *block;   // the current block
const unsigned char *counted; // how far its line feeds are counted
place counted_to;             // the place of the byte at counted
place last_byte;              // of the last byte of the last block that ended
// For a decoded input, the places as written of the current block's bytes,
// and that of the last byte of the last block that ended.
const written_place *places;
written_place last_written;

// The sixteen lanes of sum added up.
unsigned long lane_sum(bytes16 sum) {
    unsigned long count = 0;
    for (int k = 0; k < 16; ++k)
        count += sum[k];
    return count;
}

// The lanes of sixteen bytes that hold a line feed: 0 or -1 each.
[[gnu::always_inline]] inline bytes16 line_feed_lanes(const unsigned char *p) {
    return reinterpret_cast<bytes16>(load16(p) == splat('\n'));
}

// Line feeds in n bytes, sixteen at a time: a lane of a sum can take 255 of
// them before it is added up. Four sums side by side over 64 bytes, where
// there are that many: each waits only for its own, and the loads are what
// is left to wait for. Four variables rather than an array, which GCC at -O2
// keeps in memory, where each sum waits for its store and load (four times
// the time of the loop; -O3 keeps either in registers).
unsigned long line_feeds(const unsigned char *p, size_t n) {
    unsigned long count = 0;
    while (n >= 64) {
        size_t rounds = n / 64 < 255 ? n / 64 : 255;
        bytes16 sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
        for (size_t i = 0; i < rounds; ++i, p += 64) {
            sum0 -= line_feed_lanes(p);
            sum1 -= line_feed_lanes(p + 16);
            sum2 -= line_feed_lanes(p + 32);
            sum3 -= line_feed_lanes(p + 48);
        }
        count += lane_sum(sum0) + lane_sum(sum1) + lane_sum(sum2) + lane_sum(sum3);
        n -= rounds * 64;
    }
    bytes16 sum = {};
    for (; n >= 16; n -= 16, p += 16)
        sum -= line_feed_lanes(p);
    count += lane_sum(sum);
    for (; n > 0; --n)
        count += *p++ == '\n';
    return count;
}

// Counts the line feeds up to to, from where they were counted.
void count_to(const unsigned char *to) {
    size_t n = static_cast<size_t>(to - counted);
    if (places) { // the decoded bytes' line feeds are not those of the input
        counted_to.offset += n;
        counted = to;
        return;
    }
    counted_to.lines += line_feeds(counted, n);
    if (const void *lf = memrchr(counted, '\n', n))
        counted_to.line_start =
            counted_to.offset +
            static_cast<unsigned long>(static_cast<const unsigned char *>(lf) - counted) + 1;
    counted_to.offset += n;
    counted = to;
}

written_place as_written(const place &p) {
    return {p.lines + 1, p.offset - p.line_start + 1};
}

// Names are always written escaped here, backslashes too, so that no two
// names give the same line.
void put_line(written_place at, const char *message, size_t message_len, unsigned long offset) {
    char text[96];
    int len = snprintf(text, sizeof text, ":%lu:%lu: error: ", at.line, at.column);
    put_escaped_name(input_name, out_write);
    out_write(text, static_cast<size_t>(len));
    out_write(message, message_len);
    len = snprintf(text, sizeof text, " (byte %lu)\n", offset);
    out_write(text, static_cast<size_t>(len));
}

} // namespace

void check_begin(const char *name) {
    input_name = name;
    counted_to = {0, 0, 0};
    last_byte = {0, 0, 0};
    block = counted = nullptr;
    places = nullptr;
    last_written = {1, 1};
}

void check_block(const unsigned char *bytes, const written_place *bytes_places) {
    block = counted = bytes;
    places = bytes_places;
}

void check_block_end(const unsigned char *end) {
    if (end == block) return;
    count_to(end - 1);
    last_byte = counted_to;
    if (places) last_written = places[end - 1 - block];
    count_to(end);
}

void check_error_at(const unsigned char *at, const char *message, size_t message_len,
                    const written_place *written) {
    place p = last_byte;
    written_place w = last_written;
    if (at) {
        count_to(at);
        p = counted_to;
        if (places) w = places[at - block];
    }
    put_line(written ? *written : places ? w : as_written(p), message, message_len, p.offset);
}

// Both come after the last block has ended, or before the next one begins:
// counted_to is the end of what was read.
void check_read_error(const char *error) {
    char message[160];
    int len = snprintf(message, sizeof message, "error reading input: %s", error);
    if (len >= static_cast<int>(sizeof message)) len = sizeof message - 1;
    ++input_errors;
    put_line(block_places() ? reading_stopped() : as_written(counted_to), message,
             static_cast<size_t>(len), counted_to.offset);
}

void check_undecodable(const char *message, written_place at) {
    ++input_errors;
    put_line(at, message, strlen(message), counted_to.offset);
}

void check_summary(unsigned long errors, unsigned long failing, unsigned long inputs) {
    if (errors == 0) return;
    logit("%lu syntax error%s in %lu of %lu file%s\n", errors, errors == 1 ? "" : "s", failing,
          inputs, inputs == 1 ? "" : "s");
}
