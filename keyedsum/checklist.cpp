#include "checklist.h"

#include <cstring>

namespace {

constexpr std::size_t hex_length = 64;

// Value of a hexadecimal digit of either case, or -1.
constexpr signed char hex_value_table[256] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x00
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x10
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x20
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  -1, -1, -1, -1, -1, -1, // 0x30
    -1, 10, 11, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x40
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x50
    -1, 10, 11, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x60
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x70
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x80
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0x90
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0xa0
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0xb0
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0xc0
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0xd0
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0xe0
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 0xf0
};

// The 64 digits at hex as 32 bytes; false if one is not a digit.
bool decode_hex(const unsigned char *hex, unsigned char *digest) {
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = hex_value_table[hex[2 * i]];
        const int low = hex_value_table[hex[2 * i + 1]];
        if (high < 0 || low < 0) return false;
        digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

bool starts_with(const unsigned char *s, std::size_t length, const char *prefix,
                 std::size_t prefix_length) {
    return length >= prefix_length && memcmp(s, prefix, prefix_length) == 0;
}

// Finds the name and the digits of one unescaped line form.  The name is
// whatever lies between the fixed parts, so it may hold any bytes.  For the
// untagged forms (untagged set) the name found begins right after the blank
// that follows the digits, with the mode mark if there is one.
bool split_line(const unsigned char *line, std::size_t length, bool escaped,
                const unsigned char **name, std::size_t *name_length, const unsigned char **hex,
                bool *untagged) {
    // HEX, a blank or a tab, and at least one byte more.
    *untagged = length > hex_length + 1 && hex_value_table[line[0]] >= 0 &&
                (line[hex_length] == ' ' || line[hex_length] == '\t');
    if (*untagged) {
        *hex = line;
        *name = line + hex_length + 1;
        *name_length = length - hex_length - 1;
        return true;
    }
    // PREFIX NAME SUFFIX HEX, for the --tag form and the two openssl forms.
    struct framed {
        const char *prefix;
        std::size_t prefix_length;
        const char *suffix;
        std::size_t suffix_length;
        bool escapable;
    };
    static constexpr framed forms[] = {
        {"HMAC-SHA256 (", 13, ") = ", 4, true},
        {"HMAC-SHA2-256(", 14, ")= ", 3, false},
        {"HMAC-SHA256(", 12, ")= ", 3, false},
    };
    for (const framed &f : forms) {
        if (escaped && !f.escapable) continue;
        if (!starts_with(line, length, f.prefix, f.prefix_length)) continue;
        if (length <= f.prefix_length + f.suffix_length + hex_length) return false;
        const unsigned char *suffix = line + length - hex_length - f.suffix_length;
        if (memcmp(suffix, f.suffix, f.suffix_length) != 0) return false;
        *name = line + f.prefix_length;
        *name_length = static_cast<std::size_t>(suffix - *name);
        *hex = line + length - hex_length;
        return true;
    }
    return false;
}

// Undoes the escaping of a name: \\, \n and \r; any other backslash makes
// the line improperly formatted.  Returns the length, or -1.
long unescape(const unsigned char *from, std::size_t length, char *to) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = from[i];
        if (c == '\\') {
            if (++i == length) return -1;
            switch (from[i]) {
            case '\\': c = '\\'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            default: return -1;
            }
        }
        to[out++] = static_cast<char>(c);
    }
    return static_cast<long>(out);
}

// Takes the mode mark off the name of an untagged line, or not, by the form
// of the list, which the first such line decides; false when the line is not
// of that form.  A name of one byte has no mark, whatever it is.
bool take_mode_mark(const unsigned char **name, std::size_t *name_length, untagged_form *form) {
    const bool marked = *name_length > 1 && (**name == ' ' || **name == '*');
    if (*form == untagged_form::undecided)
        *form = marked ? untagged_form::with_mode : untagged_form::without_mode;
    if (*form == untagged_form::without_mode) return true;
    if (!marked) return false;
    ++*name;
    --*name_length;
    return true;
}

void end_line(list_reader *r) {
    ++r->line_count;
    std::size_t length = r->fill;
    if (!r->overlong && length > 0 && r->line[length - 1] == '\r') --length;
    // A comment or an empty line is no line to check, nor an improper one.
    const bool skipped = r->comment || (!r->overlong && length == 0);
    if (!skipped) {
        check_entry entry;
        const bool ok = !r->overlong && length <= max_list_line &&
                        parse_list_line(r->line, length, r->name, &entry, r->form);
        r->handler(r->context, r->line_count, ok ? &entry : nullptr);
    }
    r->fill = 0;
    r->overlong = false;
    r->pending = false;
}

} // namespace

bool parse_list_line(const unsigned char *line, std::size_t length, char *name_buffer,
                     check_entry *entry, untagged_form *form) {
    const bool escaped = length > 0 && line[0] == '\\';
    if (escaped) {
        ++line;
        --length;
    }
    const unsigned char *name, *hex;
    std::size_t name_length;
    bool untagged;
    if (!split_line(line, length, escaped, &name, &name_length, &hex, &untagged)) return false;
    if (!decode_hex(hex, entry->digest)) return false;
    if (untagged && !take_mode_mark(&name, &name_length, form)) return false;
    if (escaped) {
        const long n = unescape(name, name_length, name_buffer);
        if (n < 0) return false;
        name_length = static_cast<std::size_t>(n);
    } else {
        memcpy(name_buffer, name, name_length);
    }
    // No file has an empty name, or one with a zero byte: opening the part
    // before the zero byte would check some other file.
    if (name_length == 0 || memchr(name_buffer, '\0', name_length)) return false;
    name_buffer[name_length] = '\0';
    entry->name = name_buffer;
    entry->name_length = name_length;
    return true;
}

void list_start(list_reader *r, list_line_handler handler, void *context, untagged_form *form) {
    r->fill = 0;
    r->overlong = false;
    r->pending = false;
    r->comment = false;
    r->line_count = 0;
    r->handler = handler;
    r->context = context;
    r->form = form;
}

void list_feed(list_reader *r, const unsigned char *data, std::size_t size) {
    while (size > 0) {
        // The first byte of a line says whether it is a comment, even when
        // the line grows too long to be held.
        if (!r->pending) r->comment = data[0] == '#';
        r->pending = true;
        const void *lf = memchr(data, '\n', size);
        const std::size_t piece =
            lf ? static_cast<std::size_t>(static_cast<const unsigned char *>(lf) - data) : size;
        // Past the limit nothing more of the line is kept; one byte more is,
        // in case it is the carriage return of a CRLF line.
        if (!r->overlong) {
            if (piece > max_list_line + 1 - r->fill) {
                r->overlong = true;
            } else {
                memcpy(r->line + r->fill, data, piece);
                r->fill += piece;
            }
        }
        if (!lf) return;
        end_line(r);
        data += piece + 1;
        size -= piece + 1;
    }
}

void list_end(list_reader *r) {
    if (r->pending) end_line(r);
}
