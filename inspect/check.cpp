#include "check.h"

#include <cstdio>
#include <cstring>

#include "bytes16.h"
#include "output.h"
#include "source.h"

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
// For a block whose bytes' places come with it: those places, and the
// offset of its first byte.
const check_place *block_places;
unsigned long placed_offset;

// Line feeds in n bytes, sixteen at a time: each lane of the comparison
// is 0 or -1, and a lane of the sum can take 255 of them before it is added
// up. Four sums side by side over 64 bytes, where there are that many: each
// waits only for its own, and the loads are what is left to wait for.

unsigned long lane_sum(bytes16 sum) {
    unsigned long count = 0;
    for (int k = 0; k < 16; ++k)
        count += sum[k];
    return count;
}

unsigned long line_feeds(const unsigned char *p, size_t n) {
    unsigned long count = 0;
    const bytes16 lf = splat('\n');
    while (n >= 64) {
        size_t rounds = n / 64 < 255 ? n / 64 : 255;
        bytes16 sum[4] = {};
        for (size_t i = 0; i < rounds; ++i, p += 64)
            for (int k = 0; k < 4; ++k)
                sum[k] -= reinterpret_cast<bytes16>(load16(p + 16 * k) == lf);
        for (int k = 0; k < 4; ++k)
            count += lane_sum(sum[k]);
        n -= rounds * 64;
    }
    bytes16 sum = {};
    for (; n >= 16; n -= 16, p += 16)
        sum -= reinterpret_cast<bytes16>(load16(p) == lf);
    count += lane_sum(sum);
    for (; n > 0; --n)
        count += *p++ == '\n';
    return count;
}

// Counts the line feeds up to to, from where they were counted.
void count_to(const unsigned char *to) {
    size_t n = static_cast<size_t>(to - counted);
    counted_to.lines += line_feeds(counted, n);
    if (const void *lf = memrchr(counted, '\n', n))
        counted_to.line_start =
            counted_to.offset +
            static_cast<unsigned long>(static_cast<const unsigned char *>(lf) - counted) + 1;
    counted_to.offset += n;
    counted = to;
}

// A name holding a line feed would break its line in two; such a name is
// written with the line feeds and backslashes escaped, as sha256sum does.
void put_name(const char *name) {
    if (!strchr(name, '\n')) {
        out_puts(name);
        return;
    }
    for (const char *p = name; *p; ++p) {
        if (*p == '\n')
            out_write("\\n", 2);
        else if (*p == '\\')
            out_write("\\\\", 2);
        else
            out_putc(*p);
    }
}

// The place of a byte of a block whose places came with it, at its offset
// in the stream and its line and column as written.
place placed(const unsigned char *at, const check_place &where) {
    unsigned long offset = placed_offset + static_cast<unsigned long>(at - block);
    return {offset, where.line, offset - where.column};
}

void put_line(const place &p, const char *message, size_t message_len) {
    char text[96];
    int len =
        snprintf(text, sizeof text, ":%lu:%lu: error: ", p.lines + 1, p.offset - p.line_start + 1);
    put_name(input_name);
    out_write(text, static_cast<size_t>(len));
    out_write(message, message_len);
    len = snprintf(text, sizeof text, " (byte %lu)\n", p.offset);
    out_write(text, static_cast<size_t>(len));
}

} // namespace

void check_begin(const char *name) {
    input_name = name;
    counted_to = {0, 0, 0};
    last_byte = {0, 0, 0};
    block = counted = nullptr;
    block_places = nullptr;
    placed_offset = 0;
}

void check_block(const unsigned char *bytes, const check_place *places) {
    block = counted = bytes;
    block_places = places;
}

void check_block_end(const unsigned char *end) {
    if (end == block) return;
    if (block_places) {
        last_byte = placed(end - 1, block_places[end - 1 - block]);
        placed_offset += static_cast<unsigned long>(end - block);
        return;
    }
    count_to(end - 1);
    last_byte = counted_to;
    count_to(end);
}

void check_error_at(const unsigned char *at, const char *message, size_t message_len) {
    place p = last_byte;
    if (at && block_places) {
        p = placed(at, block_places[at - block]);
    } else if (at) {
        count_to(at);
        p = counted_to;
    }
    put_line(p, message, message_len);
}

void check_error_placed(const unsigned char *at, const check_place &where, const char *message,
                        size_t message_len) {
    unsigned long offset =
        at ? placed_offset + static_cast<unsigned long>(at - block) : last_byte.offset;
    put_line({offset, where.line, offset - where.column}, message, message_len);
}

void check_summary(unsigned long errors, unsigned long failing, unsigned long inputs) {
    if (errors == 0) return;
    logit("%lu syntax error%s in %lu of %lu file%s\n", errors, errors == 1 ? "" : "s", failing,
          inputs, inputs == 1 ? "" : "s");
}
