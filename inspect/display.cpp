#include "display.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "colour.h"
#include "layout.h"
#include "output.h"
#include "source.h"
#include "window.h"

namespace {

using layout::row_bytes;

// Everything the display keeps between two calls. It lives for the whole
// run: offsets run on from one input into the next, while each input starts
// on a fresh row.
//
// The functions below copy what they need into locals first and store it
// back at the end: every store into the output buffer is a store through a
// char pointer, after which the compiler would have to reload the fields.
struct row_state {
    std::array<unsigned char, row_bytes> bytes; // the positions of the current row
    int len;                                    // positions held, 0 to 16
    int skip;             // leading positions already shown on a caret's row line, as blanks
    unsigned long offset; // bytes shown so far over the run: the next row's offset
    bool filtered;        // colour or a window stands between the scanner and the plain dump
    // An offset of eight hex digits changes in its upper six only every 256
    // bytes, so those are kept as text from one row to the next.
    unsigned long offset_high; // offset >> 8 that offset_text shows
    std::array<char, 8> offset_text;
};

constexpr unsigned long no_offset_high = ~0UL;

row_state row = {{}, 0, 0, 0, false, no_offset_high, {}};

// A blank, two hex digits and one spare byte for each byte value, so that a
// hex cell is one 4-byte store; the spare byte is overwritten by whatever
// follows.
constexpr auto hex_cells = [] {
    std::array<std::array<char, 4>, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = {' ', layout::hex_digit[i >> 4], layout::hex_digit[i & 15], ' '};
    return t;
}();

// The two digits of a byte, without the blank in front.
inline const char *hex_pair(unsigned value) {
    return hex_cells[value].data() + 1;
}

constexpr auto ascii_chars = [] {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = layout::ascii_of(i);
    return t;
}();

// Where the two digits of each position go: a table, as rows cut by a caret
// look them up for every byte.
constexpr auto digit_columns = [] {
    std::array<unsigned char, row_bytes> t{};
    for (int i = 0; i < row_bytes; ++i)
        t[i] = static_cast<unsigned char>(layout::digits(i));
    return t;
}();

// Lines are built from templates copied in whole 16-byte pieces.
constexpr size_t template_size = 80;
static_assert(template_size >= layout::row_tail && template_size >= layout::caret_width);

// A row line after its offset with every position blank: the blanks and the
// opening bar of the ASCII column.
constexpr auto blank_row = [] {
    std::array<char, template_size> t{};
    for (char &ch : t)
        ch = ' ';
    t[layout::ascii_bar] = '|';
    return t;
}();

struct caret_template {
    std::array<char, template_size> text;
    int len;
};

// The caret lines under position n - 1 of a row of n, without the newline:
// the caret under the first hex digit, and for an error the second one under
// the ASCII character.
constexpr std::array<caret_template, row_bytes> make_carets(bool second) {
    std::array<caret_template, row_bytes> t{};
    for (int i = 0; i < row_bytes; ++i) {
        caret_template &c = t[i];
        for (char &ch : c.text)
            ch = ' ';
        c.text[layout::offset_digits + layout::digits(i)] = '^';
        c.len = layout::offset_digits + layout::cell(i) + layout::cell_width;
        if (second) {
            c.len = layout::offset_digits + layout::ascii(i);
            c.text[c.len++] = '^';
        }
    }
    return t;
}

constexpr auto event_carets = make_carets(false);
constexpr auto error_carets = make_carets(true);

constexpr char error_lead[] = "\n          Error: ";
constexpr size_t error_lead_len = sizeof error_lead - 1;

// The longest line the display builds in one piece: an offset of up to 20
// digits and a row; a caret line; a report after it.
constexpr size_t max_row = 20 + template_size;
constexpr size_t max_caret = template_size;
constexpr size_t max_report = error_lead_len + sizeof error_message::text;

// An offset of more than eight hex digits, or a decimal one, as
// put_offset writes it.
inline char *put_long_offset(char *p, unsigned long value) {
    char digits[24];
    int n = 0;
    if (decimal) {
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
    } else {
        do {
            digits[n++] = layout::hex_digit[value & 15];
            value >>= 4;
        } while (value != 0);
    }
    for (int i = n; i < layout::offset_digits; ++i)
        *p++ = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// The offset of an eight-digit hex row, whose upper six digits are kept.
inline char *put_short_offset(char *p, unsigned long value) {
    if (value >> 8 != row.offset_high) {
        row.offset_high = value >> 8;
        memcpy(row.offset_text.data(), hex_pair((value >> 24) & 0xff), 2);
        memcpy(row.offset_text.data() + 2, hex_pair((value >> 16) & 0xff), 2);
        memcpy(row.offset_text.data() + 4, hex_pair((value >> 8) & 0xff), 2);
    }
    memcpy(p, row.offset_text.data(), 8); // its last two digits are replaced
    memcpy(p + 6, hex_pair(value & 0xff), 2);
    return p + 8;
}

bool short_offset(unsigned long value) {
    return !decimal && value <= 0xffffffffUL;
}

// Writes the offset as "%08lx" or "%08lu" would: at least eight digits.
inline char *put_offset(char *p, unsigned long value) {
    return short_offset(value) ? put_short_offset(p, value) : put_long_offset(p, value);
}

// As put_offset, for caret lines, which come too often to carry the
// uncommon forms inline.
[[gnu::noinline]] char *put_long_offset_call(char *p, unsigned long value) {
    return put_long_offset(p, value);
}

inline char *put_caret_offset(char *p, unsigned long value) {
    return short_offset(value) ? put_short_offset(p, value) : put_long_offset_call(p, value);
}

// The ASCII column of eight bytes in one 64-bit word, for whole rows: two
// stores instead of sixteen, which is what limits a row. Each byte is tested
// in its own lane: no sum below carries out of its lane, so the result is
// the same on either byte order. A byte shows as itself if it is below 128
// (high bit clear), at least 32, not 127 and not the bar, else as a dot.
inline void put_ascii8(char *a, const unsigned char *b) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t high = 0x8080808080808080;
    uint64_t x;
    memcpy(&x, b, 8);
    uint64_t low7 = x & ~high;
    uint64_t from_blank = low7 + (0x80 - 32) * ones;        // high bit: 32 or more
    uint64_t below_del = ~(low7 + ones);                    // high bit: not 127
    uint64_t not_bar = (low7 ^ ('|' * ones)) + 0x7f * ones; // high bit: not 124
    uint64_t shown = from_blank & below_del & not_bar & ~x & high;
    uint64_t keep = (shown >> 7) * 0xff;
    uint64_t text = (x & keep) | ('.' * ones & ~keep);
    memcpy(a, &text, 8);
}

// The row of 16 fresh bytes, the common case, after its offset.
inline char *put_full_row(char *p, const unsigned char *b) {
    // The bytes are loaded one by one: a row buffer just filled by narrower
    // stores would make a wider load wait until they reach the cache.
    *p = ' ';
    char *h = p + layout::cell(0);
    for (int i = 0; i < layout::half_row; ++i)
        memcpy(h + layout::cell_width * i, hex_cells[b[i]].data(), 4);
    // The spare byte of the eighth cell is the extra blank.
    h = p + layout::cell(layout::half_row);
    for (int i = 0; i < layout::half_row; ++i)
        memcpy(h + layout::cell_width * i, hex_cells[b[layout::half_row + i]].data(), 4);
    memcpy(p + layout::ascii_bar - 2, "  |", 3);
    char *a = p + layout::ascii(0);
    put_ascii8(a, b);
    put_ascii8(a + 8, b + 8);
    memcpy(a + row_bytes, "|\n", 2);
    return a + row_bytes + 2;
}

// Any other row: positions already shown are blanks, the rest is padding. A
// row cut by a caret holds few new bytes, so it is the blank row with those
// bytes and the closing bar patched in.
// Position i of a row line at p (after its offset) shows c.
inline void put_position(char *p, int i, unsigned char c) {
    memcpy(p + digit_columns[i], hex_pair(c), 2);
    p[layout::ascii(i)] = ascii_chars[c];
}

inline char *put_partial_row(char *p, const unsigned char *bytes, int skip, int len) {
    memcpy(p, blank_row.data(), template_size);
    for (int i = skip; i < len; ++i)
        put_position(p, i, bytes[i]);
    memcpy(p + layout::ascii(len), "|\n", 2);
    return p + layout::ascii(len) + 2;
}

// A row line of len positions of which the first skip were shown before,
// whose first new byte is at the running offset. The caller has reserved
// max_row bytes at p.
inline char *put_row(char *p, const unsigned char *bytes, int skip, int len) {
    unsigned long offset = row.offset;
    p = put_offset(p, offset);
    row.offset = offset + static_cast<unsigned long>(len - skip);
    if (len == row_bytes && skip == 0) return put_full_row(p, bytes);
    return put_partial_row(p, bytes, skip, len);
}

// The row held, which is not empty, as a line at p; the row is then empty.
inline char *put_held_row(char *p) {
    int len = row.len;
    p = put_row(p, row.bytes.data(), row.skip, len);
    row.len = 0;
    row.skip = 0;
    return p;
}

inline void print_held_row() {
    out_commit(put_held_row(out_reserve(max_row)));
}

// The full row held before a caret's row, which the caret line's code does
// not carry inline: it is the row's sixteenth byte, one caret in many.
[[gnu::noinline]] char *put_full_held_row(char *p) {
    return put_held_row(p);
}

// Copies n bytes, 1 to 16, without a call: two overlapping copies of a power
// of two cover any length.
inline void copy_short(unsigned char *to, const unsigned char *from, size_t n) {
    if (n >= 8) {
        uint64_t head, tail;
        memcpy(&head, from, 8);
        memcpy(&tail, from + n - 8, 8);
        memcpy(to, &head, 8);
        memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + n - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + n - 4, &tail, 4);
    } else {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// The row up to the latest byte, for a report that comes with the n bytes
// at bytes. The caret marks every position of the row as shown, so bytes
// that fit in the row are printed straight from where they are, without a
// copy; the caret then points at the last of them. Otherwise the row holds
// at least the latest byte, and it is printed even when all it holds was
// shown before (the all-blank row between two carets for one byte). A full
// row held is printed first. The row line is left open after its last
// position, at the returned pointer, for the caller to close and to put the
// caret line under position end - 1. The caller has reserved
// max_report_line bytes.
[[gnu::always_inline]] inline char *put_caret_row(char *p, const unsigned char *bytes, size_t n,
                                                  int &end) {
    if (n > 0 && row.len == row_bytes) p = put_full_held_row(p);
    int len = row.len;
    int skip = row.skip;
    end = len + static_cast<int>(n);
    unsigned long offset = row.offset;
    p = put_caret_offset(p, offset);
    row.offset = offset + static_cast<unsigned long>(end - skip);
    memcpy(p, blank_row.data(), template_size);
    for (int i = skip; i < len; ++i)
        put_position(p, i, row.bytes[i]);
    for (int i = len; i < end; ++i)
        put_position(p, i, bytes[i - len]);
    row.len = row.skip = end;
    return p + layout::ascii(end);
}

// An event's line: the row, then the end of its line, which comes whole
// with the name.
[[gnu::always_inline]] inline char *put_event(char *p, const event_name &name,
                                              const unsigned char *bytes, size_t n) {
    int end;
    p = put_caret_row(p, bytes, n, end);
    const event_line_end &e = name.ends[end - 1];
    memcpy(p, e.text, sizeof e.text);
    return p + e.len;
}

// The room a report's bytes find in the row: 16 for a full row, which is
// printed first.
static_assert((row_bytes & (row_bytes - 1)) == 0, "a row holds a power of two of bytes");

inline size_t report_room() {
    return row_bytes - (static_cast<unsigned>(row.len) & (row_bytes - 1));
}

// Whether n bytes that come with a report fit in the row, after the row
// held is printed if it is full; if not, they are added first, and the
// report comes with none.
inline size_t fit_report_bytes(const unsigned char *bytes, size_t n) {
    if (n <= report_room()) return n;
    addrawdata(bytes, n);
    return 0;
}

// Room for a report: a full row held, the row up to its byte, the caret
// line and the text.
constexpr size_t max_report_line = 2 * max_row + max_caret + max_report;

// ---------------------------------------------------------------- filtered
//
// The ways of the calls above when a filter is set: a window shows only
// what belongs to its bytes; colour changes how rows and carets look, not
// where anything stands. (--check does not use the display at all.)

// Offset of the latest byte (the one a caret would point at).
unsigned long latest_offset() {
    return row.offset + static_cast<unsigned long>(row.len - row.skip) - 1;
}

bool caret_hidden() {
    return !window_holds(latest_offset());
}

// Room for a row and a caret line in colour, and a report after them.
constexpr size_t max_filtered =
    max_row + max_colour_row + max_caret + max_colour_caret + max_report;

// A row line of positions [skip, len) of the row buffer whose first shown
// byte is at offset; in colour, the byte at mark in reverse video.
char *put_shown_row(char *p, int skip, int len, unsigned long offset, int mark) {
    if (colour_on) {
        char digits[24];
        size_t n = static_cast<size_t>(put_offset(digits, offset) - digits);
        p = colour_offset(p, digits, n);
        return colour_row(p, row.bytes.data(), skip, len, mark);
    }
    p = put_offset(p, offset);
    if (len == row_bytes && skip == 0) return put_full_row(p, row.bytes.data());
    return put_partial_row(p, row.bytes.data(), skip, len);
}

void flush_filtered() {
    int len = row.len;
    if (len == 0) return;
    int skip = row.skip;
    unsigned long offset = row.offset;
    row_span v = window_row(offset, skip, len);
    if (v.shown) {
        char *p = out_reserve(max_row + max_colour_row);
        out_commit(
            put_shown_row(p, v.from, v.to, offset + static_cast<unsigned long>(v.from - skip), -1));
    }
    row.offset = offset + static_cast<unsigned long>(len - skip);
    row.len = 0;
    row.skip = 0;
}

// Full rows that would show nothing from offset on, if the window is set.
size_t hidden_rows(unsigned long offset) {
    if (!window_on() || offset >= window_end()) return ~size_t{0};
    if (window_begin() >= offset + row_bytes) return (window_begin() - offset) / row_bytes;
    return 0;
}

void add_filtered(const unsigned char *bytes, size_t n) {
    while (n > 0) {
        if (row.len >= row_bytes) flush_filtered();
        int len = row.len;
        if (len == 0 && n > row_bytes && !window_on()) {
            // Whole rows in colour, straight from the bytes, as many as
            // one reservation of at most 4096 bytes holds.
            constexpr size_t per_reservation = 4096 / (max_row + max_colour_row);
            size_t rows =
                (n - 1) / row_bytes < per_reservation ? (n - 1) / row_bytes : per_reservation;
            char *p = out_reserve(rows * (max_row + max_colour_row));
            for (size_t r = 0; r < rows; ++r) {
                char digits[24];
                size_t k = static_cast<size_t>(put_offset(digits, row.offset) - digits);
                p = colour_offset(p, digits, k);
                p = colour_row(p, bytes, 0, row_bytes, -1);
                row.offset += row_bytes;
                bytes += row_bytes;
            }
            out_commit(p);
            n -= rows * row_bytes;
            continue;
        }
        if (len == 0 && n > row_bytes) {
            // Whole rows that show nothing are only counted.
            size_t rows = (n - 1) / row_bytes;
            size_t hidden = hidden_rows(row.offset);
            rows = rows < hidden ? rows : hidden;
            if (rows > 0) {
                row.offset += rows * row_bytes;
                bytes += rows * row_bytes;
                n -= rows * row_bytes;
                continue;
            }
        }
        size_t room = static_cast<size_t>(row_bytes - len);
        size_t k = n < room ? n : room;
        memcpy(row.bytes.data() + len, bytes, k);
        row.len = len + static_cast<int>(k);
        bytes += k;
        n -= k;
    }
}

// As put_caret, for a latest byte that the window shows.
char *put_caret_filtered(char *p, bool error) {
    int len = row.len;
    int skip = row.skip;
    unsigned long offset = row.offset;
    row_span v = window_row(offset, skip, len);
    p = put_shown_row(p, v.from, v.to, offset + static_cast<unsigned long>(v.from - skip),
                      v.to > v.from ? len - 1 : -1);
    row.offset = offset + static_cast<unsigned long>(len - skip);
    if (colour_on && error) {
        p = colour_error_caret(p, len);
    } else {
        const caret_template &t = (error ? error_carets : event_carets)[len - 1];
        memcpy(p, t.text.data(), template_size);
        p += t.len;
    }
    row.skip = len;
    return p;
}

// The report line of printerr (error) or printctl, for a latest byte that
// the window shows.
template <size_t size>
void report_filtered(const report_text<size> &text, bool error) {
    if (caret_hidden()) return;
    char *p = put_caret_filtered(out_reserve(max_filtered), error);
    size_t len = static_cast<size_t>(text.len - 1);
    if (colour_on) {
        p = error ? colour_error_text(p, text.text, len) : colour_event_text(p, text.text, len);
    } else {
        if (error) {
            memcpy(p, error_lead, error_lead_len);
            p += error_lead_len;
        }
        memcpy(p, text.text, sizeof text.text);
        p += text.len;
    }
    out_commit(p);
}

void token_filtered(const unsigned char *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        add_filtered(bytes + i, 1);
        if (!caret_hidden()) out_putc(bytes[i]);
    }
}

} // namespace

void addrawdata(const unsigned char *bytes, size_t n) {
    if (row.filtered) {
        add_filtered(bytes, n);
        return;
    }
    int len = row.len;
    if (len == row_bytes) {
        print_held_row();
        len = 0;
    }
    size_t room = static_cast<size_t>(row_bytes - len);
    if (n <= room) {
        copy_short(row.bytes.data() + len, bytes, n);
        row.len = len + static_cast<int>(n);
        return;
    }
    // Top up the row held and print it; then whole rows straight from the
    // bytes, as long as at least one byte remains for the row after them.
    copy_short(row.bytes.data() + len, bytes, room);
    row.len = row_bytes;
    print_held_row();
    bytes += room;
    n -= room;
    while (n > row_bytes) {
        // Up to 32 rows per reservation: 3200 bytes.
        size_t rows = (n - 1) / row_bytes < 32 ? (n - 1) / row_bytes : 32;
        char *p = out_reserve(max_row * rows);
        unsigned long offset = row.offset;
        for (size_t r = 0; r < rows; ++r) {
            p = put_offset(p, offset);
            p = put_full_row(p, bytes);
            offset += row_bytes;
            bytes += row_bytes;
        }
        row.offset = offset;
        out_commit(p);
        n -= rows * row_bytes;
    }
    copy_short(row.bytes.data(), bytes, n);
    row.len = static_cast<int>(n);
}

void printtoken(const unsigned char *bytes, size_t n) {
    if (row.filtered) {
        token_filtered(bytes, n);
        return;
    }
    // Each character goes out before the row that shows its byte, which is
    // printed only when a byte after it comes.
    while (n > 0) {
        if (row.len == row_bytes) print_held_row();
        int len = row.len;
        size_t room = static_cast<size_t>(row_bytes - len);
        size_t k = n < room ? n : room;
        copy_short(row.bytes.data() + len, bytes, k);
        row.len = len + static_cast<int>(k);
        out_write(reinterpret_cast<const char *>(bytes), k);
        bytes += k;
        n -= k;
    }
}

void flushdatabuffer() {
    if (row.filtered) {
        flush_filtered();
        return;
    }
    if (row.len != 0) print_held_row();
}

namespace {

// The row, a caret line under its last position and the report's text: an
// error's caret line has two carets, and the lead of an error line follows.
void print_error(const error_message &message, const unsigned char *bytes, size_t n) {
    if (row.filtered) {
        if (n > 0) add_filtered(bytes, n);
        report_filtered(message, true);
        return;
    }
    n = fit_report_bytes(bytes, n);
    int end;
    char *p = put_caret_row(out_reserve(max_report_line), bytes, n, end);
    memcpy(p, "|\n", 2);
    p += 2;
    const caret_template &t = error_carets[end - 1];
    memcpy(p, t.text.data(), template_size);
    p += t.len;
    memcpy(p, error_lead, error_lead_len);
    p += error_lead_len;
    memcpy(p, message.text, sizeof message.text);
    out_commit(p + message.len);
}

// Forced inline where the scanner calls it, for each event.
[[gnu::always_inline]] inline void print_event(const event_name &name, const unsigned char *bytes,
                                               size_t n) {
    if (row.filtered) {
        if (n > 0) add_filtered(bytes, n);
        report_filtered(name.name, false);
        return;
    }
    n = fit_report_bytes(bytes, n);
    out_commit(put_event(out_reserve(max_report_line), name, bytes, n));
}

} // namespace

void printerr(const error_message &message, const unsigned char *bytes, size_t n) {
    print_error(message, bytes, n);
}

void printctl(const event_name &name, const unsigned char *bytes, size_t n) {
    print_event(name, bytes, n);
}

void printctl_pair(const event_name &first, const unsigned char *bytes, size_t n,
                   const event_name &second, size_t m) {
    if (row.filtered) {
        print_event(first, bytes, n);
        print_event(second, bytes + n, m);
        return;
    }
    // Both lines in one reservation, unless the second one's bytes have to
    // be added to the row first.
    const unsigned char *more = bytes + n;
    n = fit_report_bytes(bytes, n);
    char *p = put_event(out_reserve(2 * max_report_line), first, bytes, n);
    if (m > report_room()) {
        out_commit(p);
        m = fit_report_bytes(more, m);
        p = out_reserve(max_report_line);
    }
    out_commit(put_event(p, second, more, m));
}

void display_filters_changed() {
    row.filtered = colour_on || window_on();
}

unsigned long display_next_offset() {
    return row.offset + static_cast<unsigned long>(row.len - row.skip);
}

void display_skipped(unsigned long start, unsigned long n) {
    // As the row would stand had each byte gone through addrawdata with
    // nothing shown: a full row is printed only when the next byte comes.
    int len = n == 0 ? 0 : static_cast<int>((n - 1) % row_bytes) + 1;
    row.len = len;
    row.skip = 0;
    row.offset = start + n - static_cast<unsigned long>(len);
}

void display_reset(unsigned long offset) {
    bool filtered = row.filtered;
    row = {{}, 0, 0, offset, filtered, no_offset_high, {}};
}
