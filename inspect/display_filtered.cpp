// The display when a filter stands between the scanner and the plain dump:
// colour, or a window. The same rows and caret lines as display.cpp makes,
// from the same parts (display_parts.h), a row at a time.
#include <cstring>

#include "colour.h"
#include "display_parts.h"
#include "output.h"
#include "settings.h"
#include "window.h"

namespace display_parts {

namespace {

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

// A coloured row line of positions [skip, len) of bytes, the first shown
// at offset, with the byte at mark (-1: none) in reverse video.
char *put_colour_row(char *p, const unsigned char *bytes, int skip, int len, unsigned long offset,
                     int mark) {
    char digits[24];
    size_t n = static_cast<size_t>(put_offset(digits, offset) - digits);
    p = colour_offset(p, digits, n);
    return colour_row(p, bytes, skip, len, mark);
}

// A row line of positions [skip, len) of the row buffer whose first shown
// byte is at offset; in colour, the byte at mark in reverse video.
char *put_shown_row(char *p, int skip, int len, unsigned long offset, int mark) {
    if (settings.colour) return put_colour_row(p, row.bytes.data(), skip, len, offset, mark);
    p = put_offset(p, offset);
    if (len == row_bytes && skip == 0) return put_full_row(p, row.bytes.data());
    return put_partial_row(p, row.bytes.data(), skip, len);
}

} // namespace

void filtered_flush() {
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

void filtered_add(const unsigned char *bytes, size_t n) {
    while (n > 0) {
        if (row.len >= row_bytes) filtered_flush();
        int len = row.len;
        if (len == 0 && n > row_bytes && !window_on()) {
            // Whole rows in colour, straight from the bytes, as many as
            // one reservation of at most 4096 bytes holds.
            constexpr size_t per_reservation = 4096 / (max_row + max_colour_row);
            size_t rows =
                (n - 1) / row_bytes < per_reservation ? (n - 1) / row_bytes : per_reservation;
            char *p = out_reserve(rows * (max_row + max_colour_row));
            for (size_t r = 0; r < rows; ++r) {
                p = put_colour_row(p, bytes, 0, row_bytes, row.offset, -1);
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
            size_t hidden = window_hidden_rows(row.offset);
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

namespace {

// The row up to the latest byte and the caret line under it, for a latest
// byte that the window shows.
char *put_caret_filtered(char *p, bool error) {
    int len = row.len;
    int skip = row.skip;
    unsigned long offset = row.offset;
    row_span v = window_row(offset, skip, len);
    p = put_shown_row(p, v.from, v.to, offset + static_cast<unsigned long>(v.from - skip),
                      v.to > v.from ? len - 1 : -1);
    row.offset = offset + static_cast<unsigned long>(len - skip);
    if (settings.colour && error) {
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
    if (settings.colour) {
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

} // namespace

void filtered_error(const error_message &message, const unsigned char *bytes, size_t n) {
    if (n == 0 && row.len == 0) {
        if (window_holds(row.offset)) put_error_alone(message);
        return;
    }
    if (n > 0) filtered_add(bytes, n);
    report_filtered(message, true);
}

void put_error_alone(const error_message &message) {
    char line[max_filtered];
    char *end;
    if (settings.colour) {
        end = colour_error_text(line, message.text, static_cast<size_t>(message.len - 1));
    } else {
        end = put_error_line(line, message);
    }
    // Without the line break that would end the caret line.
    out_write(line + 1, static_cast<size_t>(end - line - 1));
}

void filtered_event(const event_name &name, const unsigned char *bytes, size_t n) {
    if (n > 0) filtered_add(bytes, n);
    report_filtered(name.name, false);
}

void filtered_token(const unsigned char *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        filtered_add(bytes + i, 1);
        if (!caret_hidden()) out_putc(bytes[i]);
    }
}

} // namespace display_parts
