#include "check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "output.h"
#include "source.h"

namespace {

const char *input_name = "";
unsigned long offset;     // of the next byte to come, from the start of the input
unsigned long lines;      // line feeds before it
unsigned long line_start; // offset of the first byte after the last line feed

void count_lines(const unsigned char *bytes, size_t n, unsigned long at) {
    lines += static_cast<unsigned long>(std::count(bytes, bytes + n, '\n'));
    const void *last = memrchr(bytes, '\n', n);
    if (last)
        line_start =
            at + static_cast<unsigned long>(static_cast<const unsigned char *>(last) - bytes) + 1;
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

} // namespace

void check_begin(const char *name) {
    input_name = name;
    offset = 0;
    lines = 0;
    line_start = 0;
}

void check_bytes(const unsigned char *bytes, size_t n) {
    count_lines(bytes, n, offset);
    offset += n;
}

void check_error(const unsigned char *bytes, size_t n, const char *message) {
    // Where the error is: the last byte; the bytes before it count towards
    // its line and column, and are taken into account only here.
    unsigned long saved_lines = lines, saved_start = line_start;
    size_t before = n > 0 ? n - 1 : 0;
    count_lines(bytes, before, offset);
    unsigned long at = offset + before;
    char text[96];
    int len = snprintf(text, sizeof text, ":%lu:%lu: error: ", lines + 1, at - line_start + 1);
    put_name(input_name);
    out_write(text, static_cast<size_t>(len));
    out_puts(message);
    len = snprintf(text, sizeof text, " (byte %lu)\n", at);
    out_write(text, static_cast<size_t>(len));
    lines = saved_lines;
    line_start = saved_start;
}

void check_summary(unsigned long errors, unsigned long failing, unsigned long inputs) {
    if (errors == 0) return;
    logit("%lu syntax error%s in %lu of %lu file%s\n", errors, errors == 1 ? "" : "s", failing,
          inputs, inputs == 1 ? "" : "s");
}
