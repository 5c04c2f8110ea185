#include "source.h"

#include <array>
#include <sys/stat.h>

#include "output.h"
#include "transport.h"

int undecodable_input;
unsigned long input_budget = ~0UL;

namespace {

constexpr auto hex_values = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1);
    return t;
}();

// Where the next character of a hex dump stands, and the first digit of the
// pair that my_getc_hex decoded last.
written_place next_place = {1, 1};
written_place pair_place = {1, 1};

void log_undecodable(const char *message, written_place) {
    logit("%s\n", message);
}

// A hex dump may lay its pairs out over lines and columns; vertical tab and
// form feed are not among the separators. at is the place of the character
// returned.
int getc_skipping_blanks(FILE *in, written_place &at) {
    for (;;) {
        int c = getc_unlocked(in);
        at = next_place;
        if (c == EOF) return c;
        advance_place(next_place, c);
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
    }
}

int undecodable(const char *message, written_place at) {
    report_undecodable(message, at);
    undecodable_input = 1;
    return -1;
}

} // namespace

void (*report_undecodable)(const char *message, written_place at) = log_undecodable;

int hex_value(int c) {
    return hex_values[static_cast<unsigned char>(c)];
}

int my_getc_hex(FILE *in) {
    written_place first, second;
    int c = getc_skipping_blanks(in, first);
    if (c == EOF) return -1; // the normal end of a hex dump
    int high = hex_value(c);
    if (high < 0) return undecodable("non hex-digit encountered", first);
    // A pair cut short is reported at the digit that has no partner.
    c = getc_skipping_blanks(in, second);
    if (c == EOF) return undecodable("error reading second hex nibble", first);
    int low = hex_value(c);
    if (low < 0) return undecodable("second hex nibble is not a hex-digit", second);
    pair_place = first;
    return high * 16 + low;
}

const written_place *block_places() {
    if (settings.transport) return settings.check ? transport_places : nullptr;
    return settings.assume_hex ? &pair_place : nullptr;
}

written_place reading_stopped() {
    return settings.transport ? transport_reading_stopped() : next_place;
}

namespace {

// The one input buffer: my_getblock reads whole blocks into it, or, where
// bytes come one at a time, the stream reads ahead into it.
unsigned char input_block[input_block_size];
unsigned char single_byte;

} // namespace

int input_begin(FILE *in) {
    next_place = pair_place = {1, 1};
    if (settings.transport) transport_input_begin();
    int fd = fileno(in);
    struct stat st;
    // A memory stream (no descriptor) holds all it has.
    bool blockwise =
        !settings.assume_hex && (fd < 0 || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)));
    if (blockwise)
        setvbuf(in, nullptr, _IONBF, 0); // fread then reads straight into input_block
    else
        setvbuf(in, reinterpret_cast<char *>(input_block), _IOFBF, sizeof input_block);
    return blockwise;
}

input_bytes read_input_block(FILE *in) {
    if (feof(in) || ferror(in)) return {input_block, 0};
    return {input_block, fread(input_block, 1, sizeof input_block, in)};
}

input_bytes my_getblock(FILE *in, int blockwise) {
    if (settings.transport) return transport_getblock(in, blockwise);
    if (input_budget == 0) return {input_block, 0};
    if (!blockwise) {
        int c = my_getc(in);
        if (c == -1) return {input_block, 0};
        single_byte = static_cast<unsigned char>(c);
        --input_budget;
        return {&single_byte, 1};
    }
    // As getc, no new read once the end or an error has been seen.
    if (feof(in) || ferror(in)) return {input_block, 0};
    size_t want = input_budget < sizeof input_block ? input_budget : sizeof input_block;
    size_t got = fread(input_block, 1, want, in);
    input_budget -= got;
    return {input_block, got};
}
