// Reads a parenscan dump back with a model of its line layout written from
// the description, independent of the display code: the rows with their
// offsets and hex columns, the caret lines and what they point at, and the
// token characters in front of the rows. Shared by the unit tests and the
// fuzz targets.
#ifndef TARNWICK_DUMP_READER_H
#define TARNWICK_DUMP_READER_H

#include <cstddef>
#include <string>
#include <vector>

// What the dump was made with.
struct dump_layout {
    bool decimal = false;      // --decimal
    bool events_shown = false; // --verbose without --advanced
    bool strict = false;       // --strict: its messages may appear too
    unsigned long offset = 0;  // the offset of the first row
};

struct dump_report {
    size_t at;        // index, from the start of the dump, of the byte under the caret
    bool error;       // an error line, not an event name
    std::string text; // the event name or the error message
};

struct dump_reading {
    std::string bytes;                // the bytes in the hex columns of the rows, in order
    std::vector<dump_report> reports; // in order
    std::string tokens;               // the characters in front of the rows, in order
    // Empty when every line fits the layout; otherwise what is wrong with
    // the first line that does not, and the line.
    std::string fault;
};

// Checks on the way: every row's offset counts the bytes shown before it;
// a row holds 1 to 16 positions, those shown before as blanks; a row cut
// short is followed by a caret line, which points at its last position, and
// a caret line by a row; an error caret line has both carets and is followed
// by its error line; events and messages are known ones, events only where
// shown; the characters in front of a row are token characters of the bytes
// it shows, in order; the output ends in a newline.
dump_reading read_dump(const std::string &out, const dump_layout &layout);

// The reports as "<at> <event>" and "<at> Error: <message>".
std::vector<std::string> report_lines(const dump_reading &d);

#endif
