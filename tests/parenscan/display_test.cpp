// The dump as a record of the input: whatever the scanner reports, the hex
// columns hold every input byte exactly once, in order, and each row's offset
// counts the bytes shown before it. Plus the offset field and the ASCII column.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "case_name.h"
#include "display.h"
#include "output.h"
#include "scan_runner.h"

namespace {

// The dump of input read back: the reader checks the layout and that every
// row's offset counts the bytes before it; the hex columns must then hold
// the input.
void expect_reassembles(const std::string &input, const scan_result &r, const scan_options &o,
                        const std::string &what = "") {
    dump_reading d = read_dump(r.out, dump_layout_of(o));
    ASSERT_EQ(d.fault, "") << what << "\n" << r.out;
    ASSERT_EQ(d.bytes, input) << what << ": hex columns differ from the input\n" << r.out;
}

// Inputs rich in syntax, so that carets fall on every position of a row.
std::string random_input(std::mt19937 &rng) {
    static const std::string alphabet = "()[]{}\"#|\\:0123456789abcxyz \n\r\t&!\x00\x7f\x80\xff";
    std::uniform_int_distribution<size_t> len(0, 200), pick(0, alphabet.size() + 20);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s;
    for (size_t n = len(rng); n > 0; --n) {
        size_t k = pick(rng);
        s += k < alphabet.size() ? alphabet[k] : static_cast<char>(byte(rng));
    }
    return s;
}

TEST(dump, hex_columns_reassemble_input) {
    std::mt19937 rng(20261220);
    for (int i = 0; i < 3000; ++i) {
        std::string input = random_input(rng);
        expect_reassembles(input, run_scan(input), {});
        if (HasFatalFailure()) return;
    }
}

// Every byte value in every state: no crash, result 0, and the dump still
// accounts for every byte, with and without events.
TEST(dump, every_byte_in_every_state) {
    const char *prefixes[] = {
        "",      "a",      "1",      "1:",     "2:a", "\"", "\"\\", "\"\\1",
        "\"\\x", "\"\\x4", "\"\\\r", "\"\\\n", "#",   "|",  "[",    "4294967295",
    };
    for (const char *prefix : prefixes) {
        for (int verbose : {0, 1}) {
            for (int c = 0; c < 256; ++c) {
                std::string input = std::string(prefix) + static_cast<char>(c) + "1:x)";
                scan_options f;
                f.verbose = verbose;
                scan_result r = run_scan(input, f);
                ASSERT_EQ(r.result, 0);
                expect_reassembles(input, r, f,
                                   "prefix \"" + std::string(prefix) + "\" byte " +
                                       std::to_string(c));
                if (HasFatalFailure()) return;
            }
        }
    }
}

std::string blanks(size_t n) {
    return std::string(n, ' ');
}

// Long verbatim data is taken in blocks: the rows, the events at its first
// and last byte and the bytes passed to the hooks must not show where the
// blocks were cut, in raw and in hex-dump input, and with the program's own
// hooks the output is the same.
TEST(dump, long_datum) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string payload;
    for (int i = 0; i < 10000; ++i)
        payload += static_cast<char>(byte(rng));
    std::string input = "(10000:" + payload + ")";

    std::vector<std::string> hooks{"init"};
    for (unsigned char c : payload)
        hooks.push_back("push " + std::to_string(c));
    hooks.push_back("flush");
    const std::vector<std::string> reports{"0 open", "7 begindata", "10006 enddata", "10007 close"};

    static const char digits[] = "0123456789abcdef";
    std::string dump;
    for (unsigned char c : input) {
        dump += digits[c >> 4];
        dump += digits[c & 15];
        dump += c % 7 ? " " : "\n";
    }

    scan_options f;
    f.verbose = 1;
    scan_result raw = run_scan(input, f);
    f.assume_hex = 1;
    scan_result hex = run_scan(dump, f);
    f.assume_hex = 0;
    f.program_hooks = true;
    scan_result program = run_scan(input, f);
    for (const scan_result *r : {&raw, &hex}) {
        expect_reassembles(input, *r, f);
        EXPECT_EQ(report_lines(read_dump(r->out, dump_layout_of(f))), reports);
        EXPECT_EQ(r->hooks, hooks);
    }
    EXPECT_EQ(hex.out, raw.out);
    EXPECT_EQ(program.out, raw.out);
}

// A datum cut short by the end of the input: everything read is shown and
// pushed, without an "enddata" or a flush.
TEST(dump, datum_cut_short) {
    std::string input = "9000:" + std::string(5000, 'x');
    scan_options f;
    f.verbose = 1;
    scan_result r = run_scan(input, f);
    EXPECT_EQ(r.result, 0);
    expect_reassembles(input, r, f);
    EXPECT_EQ(report_lines(read_dump(r.out, dump_layout_of(f))),
              std::vector<std::string>{"5 begindata"});
    ASSERT_EQ(r.hooks.size(), 5001u);
    EXPECT_EQ(r.hooks.front(), "init");
    EXPECT_EQ(r.hooks.back(), "push 120");
}

struct offset_case {
    const char *name;
    int decimal;
    unsigned long start;
    const char *first, *second, *last; // the three row offsets
};

// Test names say which case failed; the bytes of the record do not.
void PrintTo(const offset_case &c, std::ostream *os) {
    *os << c.name;
}

const offset_case offset_cases[] = {
    {"hex_widens_past_eight_digits", 0, 0xfffffff8UL, "fffffff8", "100000008", "10000000a"},
    {"decimal_widens_past_eight_digits", 1, 99999990UL, "99999990", "100000006", "100000008"},
};

class offsets : public testing::TestWithParam<offset_case> {};

// A 14-byte datum fills the first row; the stray '!' after it gets a caret
// on the second row, whose offset needs nine digits. The caret line keeps
// its nine-blank lead whatever the width of the offset.
TEST_P(offsets, field_widens) {
    const offset_case &c = GetParam();
    scan_options f;
    f.decimal = c.decimal;
    f.offset = c.start;
    std::string out = run_scan("14:aaaaaaaaaaaaaa!", f).out;
    std::string expected =
        std::string(c.first) +
        "  31 34 3a 61 61 61 61 61  61 61 61 61 61 61 61 61  |14:aaaaaaaaaaaaa|\n" + c.second +
        "  61 21" + blanks(43) + "  |a!|\n" + blanks(9) + "   " + " ^ " + blanks(43) + "   " + " " +
        "^\n" + "          Error: bad character detected\n" + c.last + " " + blanks(49) +
        "  |  |\n";
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(, offsets, testing::ValuesIn(offset_cases), case_name);

// Whole rows, from the row buffer and straight from a block of verbatim
// data, show every byte value as the rule for a single byte says.
TEST(dump, ascii_column_of_whole_rows) {
    std::string all_bytes = "256:";
    for (int i = 0; i < 256; ++i)
        all_bytes += static_cast<char>(i);
    for (std::string input : {all_bytes, "(" + all_bytes, "(((" + all_bytes + all_bytes}) {
        std::string out = run_scan(input).out;
        size_t line_start = 0;
        for (size_t row = 0; row * 16 < input.size(); ++row) {
            size_t line_end = out.find('\n', line_start);
            ASSERT_NE(line_end, std::string::npos);
            std::string line = out.substr(line_start, line_end - line_start);
            line_start = line_end + 1;
            std::string want;
            for (char c : input.substr(row * 16, 16)) {
                auto u = static_cast<unsigned char>(c);
                want += u >= 32 && u <= 126 && u != '|' ? c : '.';
            }
            size_t bar = line.find("  |");
            ASSERT_NE(bar, std::string::npos) << line;
            EXPECT_EQ(line.substr(bar + 3), want + "|") << "row " << row;
        }
    }
}

TEST(dump, ascii_column) {
    std::string out = run_scan(std::string("8:\x1f\x20\x7c\x7e\x7f\x80\xff\x41", 10)).out;
    EXPECT_EQ(out, "00000000  38 3a 1f 20 7c 7e 7f 80  ff 41" + blanks(18) + "  |8:. .~...A|\n");
}

// What the display writes for the calls of emit, after fill bytes held in
// the row, starting at offset.
template <typename F>
std::string display_output(size_t fill, unsigned long offset, F emit) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    if (!out) abort();
    out_reset();
    out_set_stream(out);
    display_reset(offset);
    static const unsigned char filler[32] = "0123456789abcdefghijklmnopqrstu";
    if (fill > 0) addrawdata(filler, fill);
    emit();
    flushdatabuffer();
    if (out_flush() != 0) abort();
    out_set_stream(nullptr);
    fclose(out);
    std::string r(buf, len);
    free(buf);
    return r;
}

// The two events of a datum in one call print what two calls print, with
// the row held at every fill and either event's bytes short of, up to or
// across the end of the row; also with offsets that widen.
TEST(dump, event_pair_as_two_events) {
    constexpr event_name begin = event_name_of("begindata");
    constexpr event_name end = event_name_of("enddata");
    unsigned char bytes[64];
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 5);
    for (unsigned long offset : {0UL, 0xffffffe0UL})
        for (size_t fill = 0; fill <= 20; ++fill)
            for (size_t n : {1, 2, 3, 4, 5, 15, 16, 17, 20})
                for (size_t m : {0, 1, 2, 3, 12, 15, 16, 17, 30}) {
                    std::string pair = display_output(
                        fill, offset, [&] { printctl_pair(begin, bytes, n, end, m); });
                    std::string two = display_output(fill, offset, [&] {
                        printctl(begin, bytes, n);
                        printctl(end, bytes + n, m);
                    });
                    ASSERT_EQ(pair, two)
                        << "fill " << fill << ", n " << n << ", m " << m << ", offset " << offset;
                }
}

} // namespace
