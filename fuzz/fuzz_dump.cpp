// Scanner and display over arbitrary bytes.  The first byte picks the
// options (--strict and --color among them) and the starting offset; the
// rest is the input.  A coloured dump is read back after its SGR sequences,
// which must be all its escapes, are taken out.  Under --strict the same
// input is also scanned as --check scans it, without the display: its lines
// must name the errors of the dump, at the same bytes, in the same order,
// with the lines and columns of those bytes.  The dump is read
// back with a model of its line layout, independent of the display code:
// the bytes in the hexadecimal columns of the rows, in order, must be the
// input; every row's offset must count the bytes shown before it; caret
// lines must point at the last byte of the row above them; token characters
// may stand only in front of the row that shows them; no line may be longer
// than its layout.  The datum hooks must be called in order: a datum begins,
// takes bytes, ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "check.h"
#include "colour.h"
#include "display.h"
#include "source.h"

namespace {

// Offsets that make the offset field widen, or nearly: beyond eight hex
// digits, beyond eight decimal digits, and near the top of 64 bits.
constexpr unsigned long start_offsets[4] = {0, 0xfffffff8UL, 99999995UL,
                                            static_cast<unsigned long>(-1) - 0xffffUL};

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
                                        "input ends inside a list"};

template <size_t N>
bool one_of(const std::string &s, const char *const (&names)[N]) {
    for (const char *n : names)
        if (s == n) return true;
    return false;
}

bool is_token_char(char c) {
    return c != '\0' && strchr(token_set, c) != nullptr;
}

char ascii_of(unsigned char b) {
    return (b >= 32 && b <= 126 && b != '|') ? static_cast<char>(b) : '.';
}

// Column (0-based) of the blank that opens the hex cell of position p.
size_t cell_column(int p) {
    return 9 + 3 * static_cast<size_t>(p) + (p >= 8 ? 1 : 0);
}

// The caret line of an error at position p: both carets.
std::string error_caret_line(int p) {
    std::string s(9, ' ');
    for (int i = 0; i < 16; ++i) {
        if (i == 8) s += ' ';
        s += i == p ? " ^ " : "   ";
    }
    return s + "   " + std::string(static_cast<size_t>(p), ' ') + "^";
}

std::string offset_text(unsigned long value, bool in_decimal) {
    char buf[32];
    snprintf(buf, sizeof buf, in_decimal ? "%08lu" : "%08lx", value);
    return buf;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Datum hooks: begin, bytes, end, strictly in turn.
bool in_datum;
void hook_init() {
    FUZZ_CHECK(!in_datum, "init_data inside a datum");
    in_datum = true;
}
void hook_push(int) {
    FUZZ_CHECK(in_datum, "push_data outside a datum");
}
void hook_flush() {
    FUZZ_CHECK(in_datum, "flush_data outside a datum");
    in_datum = false;
}
constexpr datum_hooks checking_hooks = {hook_init, hook_push, hook_flush};

struct reader {
    bool in_decimal = false;
    bool strict = false;
    bool events_shown = false;
    unsigned long offset = 0; // offset the next row must show
    std::string bytes;        // bytes read back from the hex columns
    int skip = 0;             // positions the next row must show as blanks
    int last_held = -1;       // positions held by the previous row, -1 if no row yet
    bool need_caret = false;  // the previous row was short: a caret must follow
    bool need_row = false;    // a caret was the last thing: a row must follow
    bool need_error = false;  // an error caret line: its error line must follow
    // The errors of the dump: the index of the byte under the caret, and the text.
    std::vector<std::pair<size_t, std::string>> errors;
};

void read_row(reader &r, const std::string &line) {
    size_t bar = line.find('|');
    FUZZ_CHECK(bar != std::string::npos && line.back() == '|', line);
    FUZZ_CHECK(line.find('|', bar + 1) == line.size() - 1, line);
    // offset, blank, 49 columns of hex cells, two blanks, bar
    FUZZ_CHECK(bar >= 52 + 8, line);
    size_t held = line.size() - bar - 2;
    FUZZ_CHECK(held >= 1 && held <= 16, line);
    const int k = static_cast<int>(held);
    FUZZ_CHECK(line.compare(bar - 2, 2, "  ") == 0 && line[bar - 52] == ' ', line);
    FUZZ_CHECK(r.skip <= k, line);

    const std::string hex = line.substr(bar - 51, 49);
    const std::string ascii = line.substr(bar + 1, held);
    FUZZ_CHECK(hex[24] == ' ', line);
    std::string shown;
    for (int p = 0; p < 16; ++p) {
        const std::string cell = hex.substr(3 * static_cast<size_t>(p) + (p >= 8 ? 1 : 0), 3);
        if (p < r.skip || p >= k) {
            FUZZ_CHECK(cell == "   ", line);
            if (p < k) FUZZ_CHECK(ascii[static_cast<size_t>(p)] == ' ', line);
            continue;
        }
        int hi = hex_digit(cell[1]), lo = hex_digit(cell[2]);
        FUZZ_CHECK(cell[0] == ' ' && hi >= 0 && lo >= 0, line);
        const auto b = static_cast<unsigned char>(hi * 16 + lo);
        FUZZ_CHECK(ascii[static_cast<size_t>(p)] == ascii_of(b), line);
        shown += static_cast<char>(b);
    }

    // Whatever stands before the offset is token characters echoed for
    // bytes of this row, in their order.
    const std::string off = offset_text(r.offset, r.in_decimal);
    const std::string lead = line.substr(0, bar - 52);
    FUZZ_CHECK(lead.size() >= off.size() &&
                   lead.compare(lead.size() - off.size(), off.size(), off) == 0,
               line + "\nexpected offset " + off);
    const std::string tokens = lead.substr(0, lead.size() - off.size());
    size_t at = 0;
    for (char c : tokens) {
        FUZZ_CHECK(is_token_char(c), line);
        at = shown.find(c, at);
        FUZZ_CHECK(at != std::string::npos, "token characters not in the row: " + line);
        ++at;
    }
    FUZZ_CHECK(line.size() - tokens.size() <= 70 + off.size(), line);

    r.bytes += shown;
    r.offset += shown.size();
    r.last_held = k;
    r.skip = 0;
    r.need_row = false;
    // Only a caret line or the end of the stream cuts a row short.
    r.need_caret = k < 16;
}

void read_caret(reader &r, const std::string &line) {
    FUZZ_CHECK(r.last_held >= 1 && !r.need_row, "caret without a row above: " + line);
    const int p = r.last_held - 1;
    if (line == error_caret_line(p)) {
        r.need_error = true;
    } else {
        // An event: the caret line stops at the caret, and the name follows.
        const size_t col = cell_column(p);
        FUZZ_CHECK(r.events_shown, "event shown without --verbose or with --advanced: " + line);
        FUZZ_CHECK(line.size() > col + 3 && line.compare(0, col, std::string(col, ' ')) == 0 &&
                       line.compare(col, 3, " ^ ") == 0,
                   line);
        FUZZ_CHECK(one_of(line.substr(col + 3), event_names), line);
    }
    r.skip = r.last_held;
    r.need_caret = false;
    r.need_row = true;
}

void read_dump(reader &r, const std::string &out) {
    FUZZ_CHECK(out.empty() || out.back() == '\n', "output does not end in a newline");
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        const std::string line = out.substr(start, nl - start);
        start = nl + 1;
        if (r.need_error) {
            FUZZ_CHECK(line.compare(0, 17, "          Error: ") == 0 &&
                           (one_of(line.substr(17), error_texts) ||
                            (r.strict && one_of(line.substr(17), strict_texts))),
                       line);
            r.need_error = false;
            r.errors.emplace_back(r.bytes.size() - 1, line.substr(17));
        } else if (line.compare(0, 9, std::string(9, ' ')) == 0) {
            read_caret(r, line);
        } else {
            FUZZ_CHECK(!r.need_caret, "a short row not followed by a caret: " + line);
            read_row(r, line);
        }
    }
    FUZZ_CHECK(!r.need_error && !r.need_row, "the dump ends after a caret line");
}

// The dump without its SGR sequences; every escape must begin one.
std::string strip_sgr(const std::string &out) {
    std::string plain;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\033') {
            plain += out[i];
            continue;
        }
        FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '[', "an escape that is not SGR");
        size_t k = i + 2;
        while (k < out.size() && ((out[k] >= '0' && out[k] <= '9') || out[k] == ';'))
            ++k;
        FUZZ_CHECK(k < out.size() && out[k] == 'm', "an escape that is not SGR");
        i = k;
    }
    return plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const unsigned options = data[0];
    verbose = options & 1;
    advanced = (options >> 1) & 1;
    decimal = (options >> 2) & 1;
    assume_hex = 0;
    const unsigned long offset = start_offsets[(options >> 3) & 3];
    strict = (options >> 5) & 1;
    colour_on = (options >> 6) & 1;
    display_filters_changed();

    in_datum = false;
    capture_result c = capture_scan(data + 1, size - 1, checking_hooks, offset);
    FUZZ_CHECK(c.result == 0 && c.err.empty(), c.err);
    if (colour_on) c.out = strip_sgr(c.out);

    reader r;
    r.in_decimal = decimal != 0;
    r.strict = strict != 0;
    r.events_shown = verbose && !advanced;
    r.offset = offset;
    read_dump(r, c.out);
    FUZZ_CHECK(r.bytes.size() == size - 1 && memcmp(r.bytes.data(), data + 1, size - 1) == 0,
               "the hex columns do not reassemble the input");

    if (strict) {
        colour_on = false;
        display_filters_changed();
        check_on = true;
        check_begin("f");
        in_datum = false;
        capture_result k = capture_scan(data + 1, size - 1, checking_hooks, offset);
        check_on = false;
        std::string want;
        for (const auto &[at, message] : r.errors) {
            size_t line = 1, start = 0;
            for (size_t i = 0; i < at; ++i)
                if (data[1 + i] == '\n') {
                    ++line;
                    start = i + 1;
                }
            want += "f:" + std::to_string(line) + ":" + std::to_string(at - start + 1) +
                    ": error: " + message + " (byte " + std::to_string(at) + ")\n";
        }
        FUZZ_CHECK(k.out == want, "--check:\n" + k.out + "the dump's errors:\n" + want);
    }
    verbose = advanced = decimal = strict = 0;
    colour_on = false;
    display_filters_changed();
    return 0;
}
