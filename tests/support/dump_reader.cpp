/*
 * Reads a printed hex dump back line by line, checking its form strictly and recovering the bytes
 * shown, the token characters echoed in front of rows and the events and errors reported.
 * read_dump sorts the lines into rows, caret lines and error lines, and hands the first two kinds
 * to a small state machine. Its flags say what must come next: a short row needs a caret, an error
 * caret its error text, and either kind of caret a further row. The first fault ends the reading,
 * and what was gathered before it is still returned.
 */
#include "dump_reader.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char token_set[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./_:*+=";

constexpr const char *event_names[] = {"open",        "close",    "begindata",   "enddata",
                                       "beginhex",    "endhex",   "beginstring", "endstring",
                                       "beginbase64", "endbase64"};

constexpr const char *error_texts[] = {
    "unmatched display hint",  "nested display hint",         "no open display hint",
    "zero prefixed length",    "rescanning is not supported", "reserved punctuation detected",
    "bad character detected",  "overflow in data length",     "invalid length specification",
    "invalid escape sequence", "odd number of hex digits",    "bad hex character"};

// Only with --strict.
constexpr const char *strict_texts[] = {"unbalanced close parenthesis",
                                        "bad base64 character",
                                        "input ends inside a length",
                                        "input ends inside verbatim data",
                                        "input ends inside a quoted string",
                                        "input ends inside a hex literal",
                                        "input ends inside a base64 literal",
                                        "input ends inside a display hint",
                                        "input ends inside a list",
                                        "display hint without a string",
                                        "empty display hint",
                                        "length prefix does not match the literal",
                                        "byte order mark at the start of the input"};

constexpr const char error_lead[] = "          Error: ";
constexpr size_t error_lead_len = sizeof error_lead - 1;

template <size_t N>
bool one_of(const std::string &s, const char *const (&names)[N]) {
    for (const char *n : names)
        if (s == n) return true;
    return false;
}

bool is_token_char(char c) {
    // strchr also finds the terminating zero of the set, so a zero byte has to be ruled out first.
    return c != '\0' && strchr(token_set, c) != nullptr;
}

char ascii_of(unsigned char b) {
    // A bar in the data must read as a dot here: row() relies on a line holding exactly two bars,
    // the opening one and the closing one.
    return (b >= 32 && b <= 126 && b != '|') ? static_cast<char>(b) : '.';
}

// Lower case only, so a dump printed with capital hex digits is a fault.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Column (0-based, in a line with an eight-digit offset) of the blank that
// opens the hex cell of position p.
size_t cell_column(int p) {
    // Eight offset digits and a blank come first, and one more blank parts the halves: position 0
    // is at column 9, 7 at 30 and 8 at 34.
    return 9 + 3 * static_cast<size_t>(p) + (p >= 8 ? 1 : 0);
}

// The caret line of an error at position p: both carets.
std::string error_caret_line(int p) {
    std::string s(9, ' ');
    for (int i = 0; i < 16; ++i) {
        if (i == 8) s += ' ';
        s += i == p ? " ^ " : "   ";
    }
    // The cells end at column 58; three more blanks reach column 61, the first ASCII character
    // after the bar at 60, so the second caret stands p columns further on.
    return s + "   " + std::string(static_cast<size_t>(p), ' ') + "^";
}

std::string offset_text(unsigned long value, bool in_decimal) {
    char buf[32];
    // Eight digits are the least width, not a limit: a larger offset takes more, which is why
    // row() uses the length of this text.
    snprintf(buf, sizeof buf, in_decimal ? "%08lu" : "%08lx", value);
    return buf;
}

struct reader {
    dump_layout layout;
    dump_reading d;
    unsigned long offset;    // offset the next row must show
    int skip = 0;            // positions the next row must show as blanks
    int last_held = -1;      // positions held by the previous row, -1 if no row yet
    bool need_caret = false; // the previous row was short: a caret must follow
    bool need_row = false;   // a caret was the last thing: a row must follow
    bool need_error = false; // an error caret line: its error line must follow

    // Records the first fault; returns false so that callers can stop.
    bool fail(const std::string &why, const std::string &line) {
        if (d.fault.empty()) d.fault = why + ": " + line;
        return false;
    }

    bool row(const std::string &line);
    bool caret(const std::string &line);
};

bool reader::row(const std::string &line) {
    // Columns are counted back from the opening bar, because echoed tokens push the row to the
    // right: with eight offset digits the bar is at 60, and at 63 after three tokens.
    size_t bar = line.find('|');
    if (bar == std::string::npos || line.back() != '|' ||
        line.find('|', bar + 1) != line.size() - 1)
        return fail("not a row", line);
    // offset, blank, 49 columns of hex cells, two blanks, bar
    if (bar < 52 + 8) return fail("row too short", line);
    // The characters between the bars give the positions held, blanks included. A line of 78 with
    // its bar at 60 holds 16.
    size_t held = line.size() - bar - 2;
    if (held < 1 || held > 16) return fail("row holds no position or too many", line);
    const int k = static_cast<int>(held);
    // The length test above keeps these subtractions from wrapping below zero.
    if (line.compare(bar - 2, 2, "  ") != 0 || line[bar - 52] != ' ')
        return fail("row out of its columns", line);
    if (skip > k) return fail("row shorter than the positions shown before", line);

    const std::string hex = line.substr(bar - 51, 49);
    const std::string ascii = line.substr(bar + 1, held);
    if (hex[24] != ' ') return fail("no blank between the two halves", line);
    std::string shown;
    for (int p = 0; p < 16; ++p) {
        // The blank between the halves shifts cells 8 to 15 by one, so cell 8 starts at 25.
        const std::string cell = hex.substr(3 * static_cast<size_t>(p) + (p >= 8 ? 1 : 0), 3);
        if (p < skip || p >= k) {
            // Positions shown before a caret stay blank in both columns. When skip equals k the
            // row brings no new byte, as between two reports on the same byte.
            if (cell != "   ") return fail("a byte where a blank belongs", line);
            if (p < k && ascii[static_cast<size_t>(p)] != ' ')
                return fail("a character where a blank belongs", line);
            continue;
        }
        int hi = hex_digit(cell[1]), lo = hex_digit(cell[2]);
        if (cell[0] != ' ' || hi < 0 || lo < 0) return fail("not a hex cell", line);
        const auto b = static_cast<unsigned char>(hi * 16 + lo);
        if (ascii[static_cast<size_t>(p)] != ascii_of(b))
            return fail("the ASCII column does not show the byte", line);
        shown += static_cast<char>(b);
    }

    // Whatever stands before the offset is token characters echoed for
    // bytes of this row, in their order.
    const std::string off = offset_text(offset, layout.decimal);
    // The expected offset is matched at the end of the lead, since tokens may themselves be digits
    // and the two could not be told apart from the left.
    const std::string lead = line.substr(0, bar - 52);
    if (lead.size() < off.size() || lead.compare(lead.size() - off.size(), off.size(), off) != 0)
        return fail("expected offset " + off, line);
    const std::string tokens = lead.substr(0, lead.size() - off.size());
    size_t at = 0;
    for (char c : tokens) {
        if (!is_token_char(c)) return fail("not a token character in front of a row", line);
        // The search resumes after the last match, so one shown byte answers for one token at
        // most: "aa" needs two of them in the row. Bytes without a token are passed over.
        at = shown.find(c, at);
        if (at == std::string::npos) return fail("token characters not in the row", line);
        ++at;
    }
    if (line.size() - tokens.size() > 70 + off.size()) return fail("row too long", line);

    // Nothing is stored until every check has passed, so a faulty row adds no bytes or tokens.
    d.tokens += tokens;
    d.bytes += shown;
    // Only new bytes count. After a row of 5 from offset 0 and a caret, the next row must show
    // offset 5 and five blanks; if it fills up, it adds 11 bytes and the offset becomes 16.
    offset += shown.size();
    last_held = k;
    skip = 0;
    need_row = false;
    // Only a caret line or the end of the stream cuts a row short.
    need_caret = k < 16;
    return true;
}

bool reader::caret(const std::string &line) {
    if (last_held < 1 || need_row) return fail("caret without a row above", line);
    if (d.bytes.empty()) return fail("caret before any byte", line);
    // A caret can only point at the last position held, the one most recently printed.
    const int p = last_held - 1;
    if (line == error_caret_line(p)) {
        need_error = true;
    } else {
        // An event: the caret line stops at the caret, and the name follows.
        const size_t col = cell_column(p);
        if (!layout.events_shown)
            return fail("event shown without --verbose or with --advanced", line);
        if (line.size() <= col + 3 || line.compare(0, col, std::string(col, ' ')) != 0 ||
            line.compare(col, 3, " ^ ") != 0)
            return fail("not a caret line under the row's last position", line);
        std::string name = line.substr(col + 3);
        if (!one_of(name, event_names)) return fail("unknown event", line);
        // The place of a report is an index into the bytes read so far, not a dump offset, so it
        // doesn't depend on where the dump starts.
        d.reports.push_back({d.bytes.size() - 1, false, name});
    }
    skip = last_held;
    need_caret = false;
    // Stays set while an error line is read, so the row is then due after that line.
    need_row = true;
    return true;
}

} // namespace

dump_reading read_dump(const std::string &out, const dump_layout &layout) {
    reader r;
    r.layout = layout;
    // offset has no initial value of its own and must be set before the first row is read.
    r.offset = layout.offset;
    if (!out.empty() && out.back() != '\n') r.fail("output does not end in a newline", "");
    size_t start = 0;
    while (start < out.size() && r.d.fault.empty()) {
        size_t nl = out.find('\n', start);
        if (nl == std::string::npos) nl = out.size();
        const std::string line = out.substr(start, nl - start);
        start = nl + 1;
        // Has to be tested before the caret branch: an error line begins with ten blanks and would
        // be taken for a caret line.
        if (r.need_error) {
            std::string text =
                line.substr(0, error_lead_len) == error_lead ? line.substr(error_lead_len) : "";
            // A line without the lead leaves text empty, which matches no entry and so is a fault.
            // The strict texts count only if the layout says strict.
            if (!one_of(text, error_texts) && !(layout.strict && one_of(text, strict_texts))) {
                r.fail("not a known error line", line);
                break;
            }
            r.need_error = false;
            r.d.reports.push_back({r.d.bytes.size() - 1, true, text});
        } else if (line.compare(0, 9, std::string(9, ' ')) == 0) {
            r.caret(line);
        } else if (r.need_caret) {
            r.fail("a short row not followed by a caret", line);
        } else {
            r.row(line);
        }
    }
    // A pending need_caret is no fault here, as the end of the stream may cut the last row short.
    if (r.d.fault.empty() && (r.need_error || r.need_row))
        r.fail("the dump ends after a caret line", "");
    return r.d;
}

// Gives one line for each report in reading order, such as "4 Error: bad hex character" or "0
// open".
std::vector<std::string> report_lines(const dump_reading &d) {
    std::vector<std::string> lines;
    for (const dump_report &r : d.reports)
        lines.push_back(std::to_string(r.at) + " " + (r.error ? "Error: " : "") + r.text);
    return lines;
}
