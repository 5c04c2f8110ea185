// Where everything stands on a line of the dump. The display's tables, its
// caret lines and the colour filter are all made from these numbers, so that
// they cannot disagree.
//
// A row line is the offset (eight digits or more), a blank, sixteen cells of
// a blank and two hex digits with one more blank between the eighth and the
// ninth, two blanks and a bar, one character per position held, and a
// closing bar:
//
//   00000010  3a 78 29 0a                                       |:x).|
//
// A caret line has blanks where a row has its offset (eight of them, however
// wide the offsets have grown) and then the same columns. Columns below are
// counted from the end of the offset field.
#ifndef PARENSCAN_LAYOUT_H
#define PARENSCAN_LAYOUT_H

namespace layout {

constexpr int row_bytes = 16;    // positions in a row
constexpr int offset_digits = 8; // the offset's width at least, and a caret line's lead
constexpr int cell_width = 3;    // a blank and two hex digits
constexpr int half_row = 8;      // the extra blank stands before this position

// The blank that opens the hex cell of position i (i = row_bytes: the column
// after the last cell).
constexpr int cell(int i) {
    return 1 + cell_width * i + (i >= half_row ? 1 : 0);
}

// The first of the two hex digits of position i: where a caret points.
constexpr int digits(int i) {
    return cell(i) + 1;
}

// The bar that opens the ASCII column, after two blanks.
constexpr int ascii_bar = cell(row_bytes) + 2;

// The character of position i in the ASCII column.
constexpr int ascii(int i) {
    return ascii_bar + 1 + i;
}

// The longest row line after its offset: every position, the closing bar
// and the newline.
constexpr int row_tail = ascii(row_bytes) + 2;

// The longest caret line: the lead, then up to the second caret under the
// last position.
constexpr int caret_width = offset_digits + ascii(row_bytes - 1) + 1;

constexpr char hex_digit[] = "0123456789abcdef";

// A byte in the ASCII column: itself if printable, else a dot; the bar too is
// a dot, so that it cannot be taken for the column's end.
constexpr char ascii_of(int byte) {
    return byte >= 32 && byte <= 126 && byte != '|' ? static_cast<char>(byte) : '.';
}

static_assert(offset_digits + ascii(row_bytes) + 1 == 78, "a full row line is 78 characters");

} // namespace layout

#endif
