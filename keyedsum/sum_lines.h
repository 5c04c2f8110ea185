// The lines keyedsum writes: one function per kind of result, each writing a
// whole line to a stream and reporting whether the writes succeeded.
#ifndef KEYEDSUM_SUM_LINES_H
#define KEYEDSUM_SUM_LINES_H

#include <cstddef>
#include <cstdio>

struct line_style {
    bool binary; // the raw digest alone
    bool tag;    // HMAC-SHA256 (NAME) = HEX
    bool zero;   // end lines with a zero byte, and escape no name
};

// The line for one digest: HEX  NAME, HEX alone for standard input, or the
// --tag form with NAME "-" for standard input; the raw bytes in binary mode.
// A name holding a line feed or a carriage return is escaped (see
// name_needs_escape) unless style.zero is set.
bool put_digest_line(FILE *out, const line_style &style, const char *name, bool is_stdin,
                     const unsigned char *digest, std::size_t length);

// The line of check mode for one listed file: NAME: VERDICT, escaped like a
// digest line.
bool put_verdict_line(FILE *out, const char *name, std::size_t name_length, const char *verdict);

// A name with a line feed or a carriage return would split its line or
// forge another; such a line begins with a backslash, and in the name \, LF
// and CR are written \\, \n and \r.  Other names are written as they are,
// so that lists written before keep their bytes.
bool name_needs_escape(const char *name, std::size_t length);

#endif
