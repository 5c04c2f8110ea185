// The plain dump, the common case: rows built straight from the bytes the
// scanner hands over, several at a reservation, and caret lines from their
// templates. Each entry passes to display_filtered.cpp while a filter is
// set; the parts both use are in display_parts.h.
#include "display.h"

#include <cstdint>
#include <cstring>

#include "display_parts.h"
#include "output.h"
#include "window.h"

namespace display_parts {

row_state row = {{}, 0, 0, 0, false, no_offset_high, {}};

} // namespace display_parts

using namespace display_parts;

namespace {

// As put_offset, for caret lines, which come too often to carry the
// uncommon forms inline.
[[gnu::noinline]] char *put_long_offset_call(char *p, unsigned long value) {
    return put_long_offset(p, value);
}

inline char *put_caret_offset(char *p, unsigned long value) {
    return short_offset(value) ? put_short_offset(p, value) : put_long_offset_call(p, value);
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

} // namespace

void addrawdata(const unsigned char *bytes, size_t n) {
    if (row.filtered) {
        filtered_add(bytes, n);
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
        filtered_token(bytes, n);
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
        filtered_flush();
        return;
    }
    if (row.len != 0) print_held_row();
}

namespace {

// The row, a caret line under its last position and the report's text: an
// error's caret line has two carets, and the lead of an error line follows.
void print_error(const error_message &message, const unsigned char *bytes, size_t n) {
    if (row.filtered) {
        filtered_error(message, bytes, n);
        return;
    }
    if (n == 0 && row.len == 0) {
        put_error_alone(message);
        return;
    }
    n = fit_report_bytes(bytes, n);
    int end;
    char *p = put_caret_row(out_reserve(max_report_line), bytes, n, end);
    memcpy(p, "|\n", 2);
    p += 2;
    const caret_template &t = error_carets[end - 1];
    memcpy(p, t.text.data(), template_size);
    out_commit(put_error_line(p + t.len, message));
}

// Forced inline where the scanner calls it, for each event.
[[gnu::always_inline]] inline void print_event(const event_name &name, const unsigned char *bytes,
                                               size_t n) {
    if (row.filtered) {
        filtered_event(name, bytes, n);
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
        filtered_event(first, bytes, n);
        filtered_event(second, bytes + n, m);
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
    row.filtered = settings.colour || window_on();
}

unsigned long display_next_offset() {
    return row.offset + static_cast<unsigned long>(row.len - row.skip);
}

void display_skipped(unsigned long start, unsigned long n) {
    // As the row would stand had each byte gone through addrawdata with
    // nothing shown.
    held_row held = row_after_hidden(start, n);
    row.len = held.len;
    row.skip = 0;
    row.offset = held.offset;
}

void display_reset(unsigned long offset) {
    bool filtered = row.filtered;
    row = {{}, 0, 0, offset, filtered, no_offset_high, {}};
}
