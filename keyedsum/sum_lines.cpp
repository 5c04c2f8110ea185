#include "sum_lines.h"

#include <cstring>

namespace {

constexpr char hexdigits[] = "0123456789abcdef";

// Up to 32 bytes as lower-case hexadecimal digits; returns the count.
std::size_t put_hex(char *to, const unsigned char *digest, std::size_t length) {
    const std::size_t n = length < 32 ? length : 32;
    for (std::size_t i = 0; i < n; ++i) {
        to[2 * i] = hexdigits[digest[i] >> 4];
        to[2 * i + 1] = hexdigits[digest[i] & 15];
    }
    return 2 * n;
}

// The name, escaped or as it is.  Runs without a special byte go out in one
// piece.
bool put_name(FILE *out, const char *name, std::size_t length, bool escape) {
    if (!escape) return fwrite(name, 1, length, out) == length;
    std::size_t at = 0;
    while (at < length) {
        std::size_t run = 0;
        while (at + run < length && name[at + run] != '\\' && name[at + run] != '\n' &&
               name[at + run] != '\r')
            ++run;
        if (run > 0 && fwrite(name + at, 1, run, out) != run) return false;
        at += run;
        if (at == length) break;
        const char c = name[at++];
        const char pair[2] = {'\\', c == '\\' ? '\\' : c == '\n' ? 'n' : 'r'};
        if (fwrite(pair, 1, 2, out) != 2) return false;
    }
    return true;
}

} // namespace

bool name_needs_escape(const char *name, std::size_t length) {
    return memchr(name, '\n', length) || memchr(name, '\r', length);
}

bool put_digest_line(FILE *out, const line_style &style, const char *name, bool is_stdin,
                     const unsigned char *digest, std::size_t length) {
    if (style.binary) return fwrite(digest, length, 1, out) == 1;
    const char end = style.zero ? '\0' : '\n';
    // The line printf("%s  %s\n") would write, without parsing a format for
    // every file: what comes before the name in one piece, then the name,
    // then what follows it.
    char head[1 + 13 + 2 * 32 + 2];
    std::size_t len = 0;
    if (is_stdin && !style.tag) {
        len = put_hex(head, digest, length);
        head[len++] = end;
        return fwrite(head, 1, len, out) == len;
    }
    if (is_stdin) name = "-";
    // One pass finds both the length and whether the name needs escaping.
    std::size_t name_length = strcspn(name, "\n\r");
    const bool special = name[name_length] != '\0';
    if (special) name_length += strlen(name + name_length);
    const bool escape = special && !style.zero;
    if (escape) head[len++] = '\\';
    if (style.tag) {
        memcpy(head + len, "HMAC-SHA256 (", 13);
        len += 13;
        if (fwrite(head, 1, len, out) != len || !put_name(out, name, name_length, escape))
            return false;
        char tail[4 + 2 * 32 + 1];
        memcpy(tail, ") = ", 4);
        std::size_t tail_len = 4 + put_hex(tail + 4, digest, length);
        tail[tail_len++] = end;
        return fwrite(tail, 1, tail_len, out) == tail_len;
    }
    len += put_hex(head + len, digest, length);
    head[len++] = ' ';
    head[len++] = ' ';
    return fwrite(head, 1, len, out) == len && put_name(out, name, name_length, escape) &&
           putc(end, out) != EOF;
}

bool put_verdict_line(FILE *out, const char *name, std::size_t name_length, const char *verdict) {
    const bool escape = name_needs_escape(name, name_length);
    if (escape && putc('\\', out) == EOF) return false;
    const std::size_t verdict_length = strlen(verdict);
    return put_name(out, name, name_length, escape) && fwrite(": ", 1, 2, out) == 2 &&
           fwrite(verdict, 1, verdict_length, out) == verdict_length && putc('\n', out) != EOF;
}
