/*
 * Escapes input names for display: one test for control bytes serves both functions, and the
 * writer passes unescaped stretches to its callback whole.
 */
#include "names.h"

namespace {

// Unsigned, so that bytes from 0x80 up do not compare as negative and get escaped.
bool control_byte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

} // namespace

bool name_needs_escape(const char *name) {
    for (const char *p = name; *p; ++p)
        if (control_byte(static_cast<unsigned char>(*p))) return true;
    return false;
}

void put_escaped_name(const char *name, void (*put)(const char *, size_t)) {
    static constexpr char digits[] = "0123456789abcdef";
    const char *run = name;
    // No end test here: the terminating zero must reach the body, which hands over the last run
    // before returning.
    for (const char *p = name;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c != 0 && c != '\\' && !control_byte(c)) continue;
        if (p != run) put(run, static_cast<size_t>(p - run));
        if (c == 0) return;
        run = p + 1;
        char esc[4] = {'\\', 0, 0, 0};
        size_t n = 2;
        switch (c) {
        case '\\': esc[1] = '\\'; break;
        case '\n': esc[1] = 'n'; break;
        case '\r': esc[1] = 'r'; break;
        case '\t': esc[1] = 't'; break;
        default:
            esc[1] = 'x';
            // High nibble first: 0x1b becomes \x1b.
            esc[2] = digits[c >> 4];
            esc[3] = digits[c & 15];
            n = 4;
        }
        put(esc, n);
    }
}
