#include "source.h"

#include <cerrno>
#include <cstdarg>
#include <sys/stat.h>

#include "output.h"

int assume_hex;
int decimal;
int verbose;
int advanced;
int strict;
int undecodable_input;
unsigned long input_budget = ~0UL;

void logit(const char *format, ...) {
    int saved = errno;
    out_flush();
    fputs("parenscan: ", stderr);
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    putc('\n', stderr);
    errno = saved;
}

namespace {

// Value of a hex digit, or -1.
constexpr int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hex dump may lay its pairs out over lines and columns; vertical tab and
// form feed are not among the separators.
int getc_skipping_blanks(FILE *in) {
    int c;
    do
        c = getc_unlocked(in);
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t');
    return c;
}

} // namespace

int my_getc_hex(FILE *in) {
    int c = getc_skipping_blanks(in);
    if (c == EOF) return -1; // the normal end of a hex dump
    int high = hex_value(c);
    if (high < 0) {
        logit("non hex-digit encountered\n");
        undecodable_input = 1;
        return -1;
    }
    c = getc_skipping_blanks(in);
    if (c == EOF) {
        logit("error reading second hex nibble\n");
        undecodable_input = 1;
        return -1;
    }
    int low = hex_value(c);
    if (low < 0) {
        logit("second hex nibble is not a hex-digit\n");
        undecodable_input = 1;
        return -1;
    }
    return high * 16 + low;
}

namespace {
unsigned char input_block[input_block_size];
} // namespace

input_bytes my_getblock(FILE *in, int blockwise) {
    if (input_budget == 0) return {input_block, 0};
    if (assume_hex || !blockwise) {
        int c = my_getc(in);
        if (c == -1) return {input_block, 0};
        input_block[0] = static_cast<unsigned char>(c);
        --input_budget;
        return {input_block, 1};
    }
    // As getc, no new read once the end or an error has been seen.
    if (feof(in) || ferror(in)) return {input_block, 0};
    size_t want = input_budget < sizeof input_block ? input_budget : sizeof input_block;
    size_t got = fread(input_block, 1, want, in);
    input_budget -= got;
    return {input_block, got};
}

int block_input_p(FILE *in) {
    int fd = fileno(in);
    if (fd < 0) return 1; // a memory stream: all there
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
