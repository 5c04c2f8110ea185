// The scanner, case by case: which reports land on which byte, what reaches
// the datum hooks, and which characters are echoed as tokens.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "scan_runner.h"
#include "scan_state.h"

namespace {

using strings = std::vector<std::string>;

// One row of a table for check(). A report is a byte offset, counted from 0, followed by an event
// name or by "Error: " and a text, and the rows list reports in the order the dump prints them.
// Where one byte causes several, that order matters too, because the lists are compared element by
// element.
struct scan_case {
    const char *name;
    std::string input;
    strings reports; // with --verbose
    // Calls in order: "init", "push N" with N the decimal value passed on, and "flush". This list
    // has to hold under each option check() tries, so a row gives it only once.
    strings hooks;
    // The echoed token characters of the whole input run together, so "abc def" gives "abcdef".
    // The default lets rows that echo nothing leave the field out.
    std::string tokens = "";
};

// Test names say which case failed; the bytes of the record do not.
void PrintTo(const scan_case &c, std::ostream *os) {
    *os << c.name;
}

// Needed for inputs with a NUL byte: a std::string made from a plain literal ends at the first
// NUL. n counts bytes after the compiler has resolved the escapes, without the terminator, so
// "4:\0\"\n)" is 6.
std::string s(const char *p, size_t n) {
    return std::string(p, n);
}

// The loop variable is unsigned so that bytes from 128 up are written as 128 to 255. With a signed
// char, "\xff" would become "push -1" and match nothing the hooks record.
strings pushes(const std::string &bytes) {
    strings h;
    for (unsigned char c : bytes)
        h.push_back("push " + std::to_string(c));
    return h;
}

// The hook calls for one datum or literal whose pushed values are just these bytes. Pass closed as
// false when the input ends inside it: "3:ab" gives init and two pushes, but no flush, because the
// third byte does not arrive.
strings datum(const std::string &bytes, bool closed = true) {
    strings h{"init"};
    for (auto &p : pushes(bytes))
        h.push_back(p);
    if (closed) h.push_back("flush");
    return h;
}

// Takes ints because a pushed value can exceed a byte: the octal escape \777 is 7*64 + 7*8 + 7 =
// 511 and is expected as "push 511", not cut down to 255. It also suits escapes whose results are
// easier to read as numbers than as characters.
strings datum_values(std::vector<int> values) {
    strings h{"init"};
    for (int v : values)
        h.push_back("push " + std::to_string(v));
    h.push_back("flush");
    return h;
}

// begindata lands on the first data byte and enddata on the last, so "3:abc" gives 2 and 4; an
// empty datum has neither, and both land on the colon. The overflow rows surround the limit
// 4294967295. In "8589934590" the last step, 858993459 * 10, would wrap in 32 bits to 4294967294,
// which is larger than the value before it, so a test that only looks for a shrinking length would
// miss it. After an overflow the length is dropped, and a following ':' is an ordinary token.
const scan_case structure_cases[] = {
    {"empty", "", {}, {}},
    {"list_with_token", "(abc)", {"0 open", "4 close"}, {}, "abc"},
    {"two_tokens_run_together", "abc def", {}, {}, "abcdef"},
    {"datum", "3:abc", {"2 begindata", "4 enddata"}, datum("abc")},
    {"one_byte_datum", "1:x", {"2 begindata", "2 enddata"}, datum("x")},
    {"parentheses_as_data", "3:(((", {"2 begindata", "4 enddata"}, datum("(((")},
    {"data_takes_any_byte",
     s("4:\0\"\n)", 6),
     {"2 begindata", "5 enddata"},
     datum(s("\0\"\n)", 4))},
    // "0:" is the empty datum; a zero is a prefix only when a digit follows it.
    {"empty_datum", "0:", {"1 begindata", "1 enddata"}, datum("")},
    {"empty_datum_then_list", "0:(", {"1 begindata", "1 enddata", "2 open"}, datum("")},
    {"zero_prefixed_zero",
     "00:",
     {"1 Error: zero prefixed length", "2 begindata", "2 enddata"},
     datum("")},
    {"zero_prefixed",
     "05:hello",
     {"1 Error: zero prefixed length", "3 begindata", "7 enddata"},
     datum("hello")},
    {"zero_prefix_reported_once",
     "005:abcde",
     {"1 Error: zero prefixed length", "4 begindata", "8 enddata"},
     datum("abcde")},
    {"zero_before_string", "0\"a\"", {"1 beginstring", "3 endstring"}, datum("a")},
    {"zero_before_letter", "0x", {"1 Error: invalid length specification"}, {}},
    {"zero_letter_colon",
     "0x:",
     {"1 Error: invalid length specification", "2 begindata", "2 enddata"},
     datum("")},
    {"zero_inside_length", "10:0123456789", {"3 begindata", "12 enddata"}, datum("0123456789")},
    {"lone_zero", "0", {}, {}},
    {"letter_in_length",
     "3x:abc",
     {"1 Error: invalid length specification", "3 begindata", "5 enddata"},
     datum("abc")},
    {"blank_in_length",
     "3 :abc",
     {"1 Error: invalid length specification", "3 begindata", "5 enddata"},
     datum("abc")},
    {"parenthesis_after_length", "3(", {"1 Error: invalid length specification"}, {}},
    {"digits_after_invalid_extend_length",
     "1x2:abcdefghijkl",
     {"1 Error: invalid length specification", "4 begindata", "15 enddata"},
     datum("abcdefghijkl")},
    {"length_before_string", "3\"ab\"", {"1 beginstring", "4 endstring"}, datum("ab")},
    {"length_before_hex", "2#61#", {"1 beginhex", "4 endhex"}, datum("61")},
    {"length_before_base64", "2|YQ==|", {"1 beginbase64", "6 endbase64"}, datum("YQ==")},
    {"largest_length", "4294967295:a", {"11 begindata"}, datum("a", false)},
    {"overflow_then_token", "4294967296:", {"9 Error: overflow in data length"}, {}, ":"},
    {"overflow_by_doubling", "8589934590", {"9 Error: overflow in data length"}, {}},
    {"overflow_digit_after_max", "42949672950", {"10 Error: overflow in data length"}, {}},
    {"hint", "[abc]", {}, {}, "abc"},
    {"hint_left_open_at_list", "[abc(", {"4 Error: unmatched display hint", "4 open"}, {}, "abc"},
    {"hint_left_open_at_close", "[)", {"1 Error: unmatched display hint", "1 close"}, {}},
    {"hint_closed_by_parenthesis",
     "[(]",
     {"1 Error: unmatched display hint", "1 open", "2 Error: no open display hint"},
     {}},
    {"nested_hint", "[[", {"1 Error: nested display hint"}, {}},
    {"close_without_hint", "]", {"0 Error: no open display hint"}, {}},
    {"hint_holds_datum", "[3:abc]", {"3 begindata", "5 enddata"}, datum("abc")},
    {"rescanning", "{", {"0 Error: rescanning is not supported"}, {}},
    {"ampersand", "&", {"0 Error: reserved punctuation detected"}, {}},
    {"backslash_outside_string", "\\", {"0 Error: reserved punctuation detected"}, {}},
    {"nul", s("\0", 1), {"0 Error: bad character detected"}, {}},
    {"control", "\x01", {"0 Error: bad character detected"}, {}},
    {"delete", "\x7f", {"0 Error: bad character detected"}, {}},
    {"high_bytes",
     "\x80\xff",
     {"0 Error: bad character detected", "1 Error: bad character detected"},
     {}},
    {"whitespace", " \t\n\v\f\r", {}, {}},
    {"nul_ends_token", s("ab\0cd", 5), {"2 Error: bad character detected"}, {}, "abcd"},
    {"digits_inside_token", "abc123", {}, {}, "abc123"},
    {"letters_after_length",
     "123abc",
     {"3 Error: invalid length specification", "4 Error: invalid length specification",
      "5 Error: invalid length specification"},
     {}},
    {"token_of_punctuation", ":-./_*+=", {}, {}, ":-./_*+="},
    {"token_ends_at_parenthesis", "ab(", {"2 open"}, {}, "ab"},
    {"token_ends_at_quote", "ab\"x\"", {"2 beginstring", "4 endstring"}, datum("x"), "ab"},
    {"token_ends_at_bar", "a|", {"1 beginbase64"}, {"init"}, "a"},
    {"unfinished_length", "12", {}, {}},
    {"unfinished_datum", "3:ab", {"2 begindata"}, datum("ab", false)},
};

// Begin and end events land on the delimiters themselves. Hex digits and base64 characters reach
// the hooks as written, not decoded: "#616263#" pushes six digits, with white space left out. A
// numeric escape that is cut short consumes the byte that cuts it and pushes nothing, so in "\1"x"
// the second quote does not close the string and only the x is pushed. A bad hex character is left
// out of the odd-digit count: "#6g1#" has two digits and passes that test, while "#6g#" has one.
const scan_case literal_cases[] = {
    {"empty_string", "\"\"", {"0 beginstring", "1 endstring"}, datum("")},
    {"empty_hex", "##", {"0 beginhex", "1 endhex"}, datum("")},
    {"empty_base64", "||", {"0 beginbase64", "1 endbase64"}, datum("")},
    {"string_content",
     s("\"a([#|)]\0\xff\n\"", 12),
     {"0 beginstring", "11 endstring"},
     datum(s("a([#|)]\0\xff\n", 10))},
    {"single_character_escapes",
     "\"\\b\\t\\n\\v\\f\\r\\\"\\'\\\\\"",
     {"0 beginstring", "19 endstring"},
     datum_values({8, 9, 10, 11, 12, 13, 34, 39, 92})},
    {"octal_escape", "\"\\101\"", {"0 beginstring", "5 endstring"}, datum("A")},
    {"octal_escape_above_255", "\"\\777\"", {"0 beginstring", "5 endstring"}, datum_values({511})},
    {"octal_escape_cut_by_quote", "\"\\1\"x\"", {"0 beginstring", "5 endstring"}, datum("x")},
    {"octal_escape_cut_by_backslash", "\"\\12\\n\"", {"0 beginstring", "6 endstring"}, datum("n")},
    {"octal_escape_cut_by_nul", s("\"\\1\0a\"", 6), {"0 beginstring", "5 endstring"}, datum("a")},
    {"octal_escape_cut_by_eight", "\"\\18a\"", {"0 beginstring", "5 endstring"}, datum("a")},
    {"unfinished_octal_escape", "\"\\12\"", {"0 beginstring"}, {"init"}},
    {"hex_escape", "\"\\x41\"", {"0 beginstring", "5 endstring"}, datum("A")},
    {"hex_escape_lower_case", "\"\\x4a\"", {"0 beginstring", "5 endstring"}, datum_values({74})},
    {"hex_escape_upper_case", "\"\\x4A\"", {"0 beginstring", "5 endstring"}, datum_values({74})},
    {"hex_escape_cut_short", "\"\\x4g\"", {"0 beginstring", "5 endstring"}, datum("")},
    {"hex_escape_cut_by_quote", "\"\\x\"a\"", {"0 beginstring", "5 endstring"}, datum("a")},
    {"invalid_escape",
     "\"\\q\"",
     {"0 beginstring", "2 Error: invalid escape sequence", "3 endstring"},
     datum("")},
    {"invalid_escape_eight",
     "\"\\8a\"",
     {"0 beginstring", "2 Error: invalid escape sequence", "4 endstring"},
     datum("a")},
    {"invalid_escape_capital_x",
     "\"\\X41\"",
     {"0 beginstring", "2 Error: invalid escape sequence", "5 endstring"},
     datum("41")},
    {"invalid_escape_nul",
     s("\"\\\0\"", 4),
     {"0 beginstring", "2 Error: invalid escape sequence", "3 endstring"},
     datum("")},
    {"backslash_cr_lf", "\"a\\\r\nb\"", {"0 beginstring", "6 endstring"}, datum("ab")},
    {"backslash_lf_drops_next", "\"\\\nab\"", {"0 beginstring", "5 endstring"}, datum("b")},
    {"backslash_lf_cr", "\"\\\n\rb\"", {"0 beginstring", "5 endstring"}, datum("b")},
    {"backslash_lf_drops_quote", "\"\\\n\"b\"", {"0 beginstring", "5 endstring"}, datum("b")},
    {"backslash_cr_drops_backslash", "\"\\\r\\n\"", {"0 beginstring", "5 endstring"}, datum("n")},
    {"hex_literal", "#616263#", {"0 beginhex", "7 endhex"}, datum("616263")},
    {"hex_literal_odd",
     "#616#",
     {"0 beginhex", "4 Error: odd number of hex digits", "4 endhex"},
     datum("616")},
    {"hex_literal_whitespace", "#61 6\n2#", {"0 beginhex", "7 endhex"}, datum("6162")},
    {"hex_literal_bad_character",
     "#6g1#",
     {"0 beginhex", "2 Error: bad hex character", "4 endhex"},
     datum("61")},
    {"hex_literal_bad_character_not_counted",
     "#6g#",
     {"0 beginhex", "2 Error: bad hex character", "3 Error: odd number of hex digits", "3 endhex"},
     datum("6")},
    {"hex_literal_mixed_case", "#aBcDeF#", {"0 beginhex", "7 endhex"}, datum("aBcDeF")},
    {"base64", "|YWJj|", {"0 beginbase64", "5 endbase64"}, datum("YWJj")},
    {"base64_unexamined", "|( =\"#\\|", {"0 beginbase64", "7 endbase64"}, datum("( =\"#\\")},
    {"structure_inside_string", "\"([])\"", {"0 beginstring", "5 endstring"}, datum("([])")},
    {"unfinished_string", "\"ab", {"0 beginstring"}, datum("ab", false)},
    {"unfinished_hex", "#61", {"0 beginhex"}, datum("61", false)},
    {"string_after_datum",
     "1:a\"b\"",
     {"2 begindata", "2 enddata", "3 beginstring", "5 endstring"},
     {"init", "push 97", "flush", "init", "push 98", "flush"}},
};

// The dump of a run read back.
dump_reading reading(const scan_result &r, const scan_options &o) {
    // o has to be the options that r was produced with, because the layout the reader expects is
    // worked out from them.
    return read_dump(r.out, dump_layout_of(o));
}

// The lines of --check, "NAME:LINE:COLUMN: error: MESSAGE (byte OFFSET)", in
// the form report_lines gives the dump's errors: "OFFSET Error: MESSAGE".
strings check_errors(const std::string &out) {
    // Lines keep their order, so comparing the result with report_lines also checks that both
    // outputs list the errors in the same sequence.
    strings errors;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        // On a last line without a line feed, end is npos and end - at is a huge count; substr
        // cuts it down to what is left of the string.
        std::string line = out.substr(at, end - at);
        // npos + 1 would wrap to 0 and start the loop over from the first line, so a missing line
        // feed has to be handled apart.
        at = end == std::string::npos ? out.size() : end + 1;
        const std::string mark = ": error: ", byte = " (byte ";
        // The message starts after the first mark and stops at the last " (byte ", so a message
        // that itself held such text would still be taken whole.
        size_t message = line.find(mark), offset = line.rfind(byte);
        // The order of the tests matters: an empty line has no mark, so the condition is already
        // true before line.back() is reached, which is undefined on an empty string.
        if (message == std::string::npos || offset == std::string::npos || line.back() != ')') {
            // A line of another form is kept as an entry instead of being dropped, so that the
            // comparison in the caller fails and shows its text.
            errors.push_back("unreadable: " + line);
            continue;
        }
        message += mark.size();
        // For "in:1:3: error: bad character detected (byte 2)" the mark is found at 6, message
        // becomes 15 and offset is 37. The number starts at 37 + 7 = 44 and has 46 - 1 - 37 - 7 =
        // 1 digit, and the text has 37 - 15 = 22 characters, which gives "2 Error: bad character
        // detected".
        errors.push_back(line.substr(offset + byte.size(), line.size() - 1 - offset - byte.size()) +
                         " Error: " + line.substr(message, offset - message));
    }
    return errors;
}

// The bytes that are not shown go through a loop of their own (the hidden
// loop): under --check, and before a window, here one that begins past the
// end. Each must count the errors that the dump reports, with and without
// --strict, list them at the same bytes under --check (which checks the
// structure as --strict does), and call the same hooks. With sixteen blanks
// after the input as well: the hidden loop takes items many at a time only
// with sixteen bytes ahead.
void expect_hidden_agrees(const std::string &input) {
    // The padding can change what the input means: after "12" a blank is an invalid length
    // character, and in "3:ab" the first blank becomes the third data byte. That is why the runs
    // below are compared with a dump of the same padded input and not with the expectations in the
    // case tables.
    for (const std::string &in : {input, input + std::string(16, ' ')}) {
        for (int strict : {0, 1}) {
            // Names the round of the two loops in each failure message, since the same
            // expectations run four times for one input.
            SCOPED_TRACE((in.size() > input.size() ? "padded, " : "") +
                         std::string(strict ? "strict" : "not strict"));
            scan_options shown;
            shown.strict = strict;
            const scan_result dump = run_scan(in, shown);
            // Verbose is left off here, so the dump reports errors alone. The size of this list
            // can therefore be compared directly with the error counters below.
            const strings errors = report_lines(reading(dump, shown));

            scan_options past_end = shown;
            past_end.window = true;
            // One more than the size keeps the start of the window beyond the input even when the
            // input is empty, where it is 1.
            past_end.skip = in.size() + 1;
            const scan_result skipped = run_scan(in, past_end);
            EXPECT_EQ(skipped.out, "");
            // Nothing is printed in this run, so the counter is the one trace the errors leave;
            // their positions are compared only in the --check run further down.
            EXPECT_EQ(skipped.errors, errors.size());
            EXPECT_EQ(skipped.hooks, dump.hooks);
            EXPECT_EQ(skipped.result, 0);
            // The --check run has nothing to match in the other round: for "(" it lists "input
            // ends inside a list", which a dump without --strict does not report.
            if (!strict) continue;

            scan_options check = shown;
            check.check = "in";
            const scan_result listed = run_scan(in, check);
            EXPECT_EQ(check_errors(listed.out), errors);
            EXPECT_EQ(listed.errors, errors.size());
            EXPECT_EQ(listed.hooks, dump.hooks);
            EXPECT_EQ(listed.result, 0);
        }
    }
}

// Runs one case through the verbose dump, two quieter dumps and the hidden loop. The expectations
// do not stop the test at the first difference, so a single failing case shows everything it gets
// wrong.
void check(const scan_case &c) {
    scan_options verbose_flags;
    verbose_flags.verbose = 1;
    scan_result r = run_scan(c.input, verbose_flags);
    EXPECT_EQ(r.result, 0);
    dump_reading d = reading(r, verbose_flags);
    // The fault is checked ahead of the reports and tokens, because those come from the same
    // reading and mean little if the dump could not be read back.
    EXPECT_EQ(d.fault, "") << r.out;
    EXPECT_EQ(report_lines(d), c.reports) << r.out;
    EXPECT_EQ(r.hooks, c.hooks);
    EXPECT_EQ(d.tokens, c.tokens);

    // Without --verbose, and with --advanced, only the errors remain; the
    // hooks do not depend on the options.
    strings errors;
    // Filters the expected list instead of asking each row for a second one. It relies on " Error:
    // " with both blanks being part of an error report and of no event name: for "05:hello" the
    // begindata and enddata lines go and "1 Error: zero prefixed length" stays.
    for (auto &rep : c.reports)
        if (rep.find(" Error: ") != std::string::npos) errors.push_back(rep);
    for (int advanced : {0, 1}) {
        scan_options quiet;
        // The round with advanced on has verbose on as well. The events must still be absent
        // there, so this shows that advanced wins over verbose, not merely that events are off by
        // default.
        quiet.verbose = advanced;
        quiet.advanced = advanced;
        scan_result q = run_scan(c.input, quiet);
        dump_reading qd = reading(q, quiet);
        EXPECT_EQ(qd.fault, "") << q.out;
        EXPECT_EQ(report_lines(qd), errors) << q.out;
        EXPECT_EQ(q.hooks, c.hooks);
        EXPECT_EQ(qd.tokens, c.tokens);
    }
    expect_hidden_agrees(c.input);
}

// An empty fixture of its own ties the test to one table. Each table then forms a separate suite
// and can be selected by that suite's name.
class structure : public testing::TestWithParam<scan_case> {};
TEST_P(structure, reports_hooks_and_tokens) {
    check(GetParam());
}
// The empty first argument leaves the test names without an instantiation prefix. Googletest
// requires the generated names to be unique within an instantiation and to hold only letters,
// digits and underscores, which new rows have to respect.
INSTANTIATE_TEST_SUITE_P(, structure, testing::ValuesIn(structure_cases), case_name);

// Shares check() with the structure suite, so a row here is held to the same rules: identical
// hooks and tokens under all options, and agreement with the hidden loop.
class literals : public testing::TestWithParam<scan_case> {};
TEST_P(literals, reports_hooks_and_tokens) {
    check(GetParam());
}
INSTANTIATE_TEST_SUITE_P(, literals, testing::ValuesIn(literal_cases), case_name);

// --strict: the same scan with the structure checked as well. Each case has
// its reports (with --verbose) with and without --strict; the hooks and the
// echoed tokens do not depend on it.
struct strict_case {
    const char *name;
    std::string input;
    // The strict list comes first in a row and is not simply the plain list with additions. For a
    // byte order mark, --strict gives one error at byte 0 where the plain scan gives three, one
    // for each byte.
    strings reports; // with --strict
    strings plain;   // without
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// strict_case.
void PrintTo(const strict_case &c, std::ostream *os) {
    *os << c.name;
}

// A case that --strict reports nothing extra on: both readings give `lines`.
strict_case same(const char *name, std::string input, strings lines) {
    // These rows guard against false alarms: they hold constructs that --strict examines and must
    // accept, or where it must add nothing to an error already reported. The list is copied into
    // both fields.
    return {name, std::move(input), lines, lines};
}

// Held without its offset, which each row puts in front. Reports about the end of the input land
// on the last byte read, so "((a)", four bytes long, gives "3 ". There is one such report however
// many lists are open, and it follows the report on any inner construct left open.
const char *const ends_list = "Error: input ends inside a list";

// On a single byte, errors precede the event they belong to: ")" in "[)" gives the hint error,
// then the unbalanced one, then "close". A cut escape is reported at the byte that cuts it, which
// the escape also consumes: in "\1"x" that is the quote at byte 3. At the end of the input only
// the innermost open construct is named, followed by the list if one is open; so a string inside a
// list gives two reports. Empty input has nothing open and gives none.
const strict_case strict_cases[] = {
    same("balanced", "(a(b))", {"0 open", "2 open", "4 close", "5 close"}),
    {"close_at_depth_zero",
     "())",
     {"0 open", "1 close", "2 Error: unbalanced close parenthesis", "2 close"},
     {"0 open", "1 close", "2 close"}},
    {"close_first_then_balanced",
     ")()",
     {"0 Error: unbalanced close parenthesis", "0 close", "1 open", "2 close"},
     {"0 close", "1 open", "2 close"}},
    {"close_in_hint_at_depth_zero",
     "[)",
     {"1 Error: unmatched display hint", "1 Error: unbalanced close parenthesis", "1 close"},
     {"1 Error: unmatched display hint", "1 close"}},
    {"list_left_open",
     "((a)",
     {"0 open", "1 open", "3 close", std::string("3 ") + ends_list},
     {"0 open", "1 open", "3 close"}},
    {"datum_cut_short_in_list",
     "(5:abc",
     {"0 open", "3 begindata", "5 Error: input ends inside verbatim data",
      std::string("5 ") + ends_list},
     {"0 open", "3 begindata"}},
    {"string_left_open",
     "\"unterminated",
     {"0 beginstring", "12 Error: input ends inside a quoted string"},
     {"0 beginstring"}},
    // The short hex escape takes the closing quote; the string runs on to
    // the end, so the '!' is only string content.
    {"escape_swallows_quote",
     "(a \"\\x4\" (b !))",
     {"0 open", "3 beginstring", "7 Error: invalid escape sequence",
      "14 Error: input ends inside a quoted string", std::string("14 ") + ends_list},
     {"0 open", "3 beginstring"}},
    {"octal_escape_cut_by_quote",
     "\"\\1\"x\"",
     {"0 beginstring", "3 Error: invalid escape sequence", "5 endstring"},
     {"0 beginstring", "5 endstring"}},
    {"octal_escape_cut_after_two",
     "\"\\12a\"",
     {"0 beginstring", "4 Error: invalid escape sequence", "5 endstring"},
     {"0 beginstring", "5 endstring"}},
    {"hex_escape_without_digits",
     "\"\\xg\"",
     {"0 beginstring", "3 Error: invalid escape sequence", "4 endstring"},
     {"0 beginstring", "4 endstring"}},
    same("whole_escapes_pass", "\"\\101\\x41\\n\"", {"0 beginstring", "11 endstring"}),
    same("base64_alphabet", "|AZaz09+/= \n|", {"0 beginbase64", "12 endbase64"}),
    {"bad_base64_characters",
     "|YW(J-|",
     {"0 beginbase64", "3 Error: bad base64 character", "5 Error: bad base64 character",
      "6 endbase64"},
     {"0 beginbase64", "6 endbase64"}},
    {"bad_base64_nul_and_high",
     std::string("|\0\xff|", 4),
     {"0 beginbase64", "1 Error: bad base64 character", "2 Error: bad base64 character",
      "3 endbase64"},
     {"0 beginbase64", "3 endbase64"}},
    // What is left open at the end: the innermost construct, by state.
    {"ends_in_length", "12", {"1 Error: input ends inside a length"}, {}},
    {"ends_in_lone_zero", "0", {"0 Error: input ends inside a length"}, {}},
    {"ends_before_data", "3:", {"1 Error: input ends inside verbatim data"}, {}},
    {"ends_in_escape",
     "\"a\\",
     {"0 beginstring", "2 Error: input ends inside a quoted string"},
     {"0 beginstring"}},
    {"ends_in_octal_escape",
     "\"\\1",
     {"0 beginstring", "2 Error: input ends inside a quoted string"},
     {"0 beginstring"}},
    {"ends_in_hex_escape",
     "\"\\x4",
     {"0 beginstring", "3 Error: input ends inside a quoted string"},
     {"0 beginstring"}},
    {"ends_after_backslash_cr",
     "\"\\\r",
     {"0 beginstring", "2 Error: input ends inside a quoted string"},
     {"0 beginstring"}},
    {"ends_after_backslash_lf",
     "\"\\\n",
     {"0 beginstring", "2 Error: input ends inside a quoted string"},
     {"0 beginstring"}},
    {"ends_in_hex_literal",
     "#61",
     {"0 beginhex", "2 Error: input ends inside a hex literal"},
     {"0 beginhex"}},
    {"ends_in_base64",
     "|YW",
     {"0 beginbase64", "2 Error: input ends inside a base64 literal"},
     {"0 beginbase64"}},
    {"ends_in_hint", "[abc", {"3 Error: input ends inside a display hint"}, {}},
    {"ends_in_hint_at_datum",
     "[3:a",
     {"3 begindata", "3 Error: input ends inside verbatim data"},
     {"3 begindata"}},
    {"ends_in_hint_in_list",
     "([a",
     {"0 open", "2 Error: input ends inside a display hint", std::string("2 ") + ends_list},
     {"0 open"}},
    {"ends_in_token", "abc", {}, {}},
    {"ends_in_token_in_list", "(abc", {"0 open", std::string("3 ") + ends_list}, {"0 open"}},
    {"ends_after_hint_closed_by_list",
     "[(",
     {"1 Error: unmatched display hint", "1 open", std::string("1 ") + ends_list},
     {"1 Error: unmatched display hint", "1 open"}},
    {"ends_in_datum_in_string_in_list",
     "(\"(5:",
     {"0 open", "1 beginstring", "4 Error: input ends inside a quoted string",
      std::string("4 ") + ends_list},
     {"0 open", "1 beginstring"}},
    {"empty", "", {}, {}},
};

// Serves two tables through two instantiations, so a change to the test body below applies to
// both.
class strict_scan : public testing::TestWithParam<strict_case> {};
TEST_P(strict_scan, reports) {
    const strict_case &c = GetParam();
    scan_options f;
    f.verbose = 1;
    scan_result plain = run_scan(c.input, f);
    dump_reading plain_reading = reading(plain, f);
    // Only this option changes between the two runs, so any difference in hooks or tokens is due
    // to --strict. The options object is shared, which is why the plain dump is run and read back
    // before this point.
    f.strict = 1;
    scan_result checked = run_scan(c.input, f);
    dump_reading d = reading(checked, f);
    EXPECT_EQ(d.fault, "") << checked.out;
    EXPECT_EQ(report_lines(d), c.reports) << checked.out;
    EXPECT_EQ(report_lines(plain_reading), c.plain) << plain.out;
    EXPECT_EQ(checked.hooks, plain.hooks);
    EXPECT_EQ(d.tokens, plain_reading.tokens);
    size_t errors = 0;
    // Adds 1 for each expected line that is an error: "())" has four strict reports, of which one
    // counts. The result has to match the scanner's own counter, which verbose events must not
    // raise.
    for (const auto &rep : c.reports)
        errors += rep.find(" Error: ") != std::string::npos;
    EXPECT_EQ(checked.errors, errors);
    // Syntax errors are counted but do not make the scan itself fail, so the result stays 0 even
    // for rows full of them.
    EXPECT_EQ(checked.result, 0);
    expect_hidden_agrees(c.input);
}
// Leaves the prefix empty; the second instantiation of this suite therefore has to carry one, as
// googletest needs them to differ.
INSTANTIATE_TEST_SUITE_P(, strict_scan, testing::ValuesIn(strict_cases), case_name);

// Reported at the byte that shows no string will follow: the "(" at 4 in "[a] (b)", or the last
// byte if the input ends first. It comes after another error on that byte but before its open or
// close event. Bytes that form no item, such as '&' or a stray ']', leave the hint waiting, and
// once reported the hint is done with.
const char *const no_string = "Error: display hint without a string";
// Reported at the closing delimiter, before the end event. The prefix is compared with the decoded
// size, not with what is pushed: "\101\x42\n" is 3 bytes, "#616#" holds one whole pair and counts
// 1, and "|YWJj|" is four characters of 6 bits, so 3 bytes. Padding, white space and bad
// characters add nothing: "|Y(Q|" leaves two characters, 12 bits, and counts 1.
const char *const mismatch = "Error: length prefix does not match the literal";

// Puts the offset in front of a shared text: at(4, no_string) gives "4 Error: display hint without
// a string", the form report_lines returns.
std::string at(int offset, const char *report) {
    return std::to_string(offset) + " " + report;
}

// The display hints and length prefixes that --strict holds to the items
// after and in them, and the byte order mark at the start.
const strict_case hint_and_length_cases[] = {
    // A hint's string: any item but a list, after white space too.
    {"hint_then_token", "[a] \nb", {}, {}},
    same("hint_then_datum", "[a]1:x", {"5 begindata", "5 enddata"}),
    same("hint_then_string", "[a]\"x\"", {"3 beginstring", "5 endstring"}),
    same("hint_then_hex", "[a]#61#", {"3 beginhex", "6 endhex"}),
    same("hint_then_base64", "[a] |YQ==|", {"4 beginbase64", "9 endbase64"}),
    {"hint_then_list", "[a] (b)", {at(4, no_string), "4 open", "6 close"}, {"4 open", "6 close"}},
    {"hint_then_close", "([a])", {"0 open", at(4, no_string), "4 close"}, {"0 open", "4 close"}},
    {"hint_then_hint", "[a][b]c", {at(3, no_string)}, {}},
    {"hint_then_brace",
     "[a]{",
     {"3 Error: rescanning is not supported", at(3, no_string)},
     {"3 Error: rescanning is not supported"}},
    {"hint_then_unbalanced_close",
     "[a])",
     {"3 Error: unbalanced close parenthesis", at(3, no_string), "3 close"},
     {"3 close"}},
    {"hint_reported_once",
     "[a]{(",
     {"3 Error: rescanning is not supported", at(3, no_string), "4 open", at(4, ends_list)},
     {"3 Error: rescanning is not supported", "4 open"}},
    // Bytes that are no item leave the hint waiting; a stray ']' too.
    {"hint_waits_past_bad_bytes",
     "[a]&]\x01(",
     {"3 Error: reserved punctuation detected", "4 Error: no open display hint",
      "5 Error: bad character detected", at(6, no_string), "6 open", at(6, ends_list)},
     {"3 Error: reserved punctuation detected", "4 Error: no open display hint",
      "5 Error: bad character detected", "6 open"}},
    {"hint_at_end", "[a]", {at(2, no_string)}, {}},
    {"hint_at_end_after_blanks",
     "[3:abc]  ",
     {"3 begindata", "5 enddata", at(8, no_string)},
     {"3 begindata", "5 enddata"}},
    {"empty_hint", "[]a", {"1 Error: empty display hint"}, {}},
    {"blank_hint",
     "[ \t\n]\"\"",
     {"4 Error: empty display hint", "5 beginstring", "6 endstring"},
     {"5 beginstring", "6 endstring"}},
    {"empty_hint_at_end_of_list",
     "([]",
     {"0 open", "2 Error: empty display hint", at(2, no_string), at(2, ends_list)},
     {"0 open"}},
    same("hint_of_a_bad_byte", "[&]a", {"1 Error: reserved punctuation detected"}),
    same("nested_hint_holds_a_bracket", "[[]a", {"1 Error: nested display hint"}),
    {"hint_closed_by_list",
     "[(]a",
     {"1 Error: unmatched display hint", "1 open", "2 Error: no open display hint",
      at(3, ends_list)},
     {"1 Error: unmatched display hint", "1 open", "2 Error: no open display hint"}},
    // Length prefixes: the bytes a literal decodes to.
    same("prefix_matches_string", "3\"abc\"", {"1 beginstring", "5 endstring"}),
    {"prefix_too_long_for_string",
     "4\"abc\"",
     {"1 beginstring", at(5, mismatch), "5 endstring"},
     {"1 beginstring", "5 endstring"}},
    {"prefix_too_short_for_string",
     "2\"abc\"",
     {"1 beginstring", at(5, mismatch), "5 endstring"},
     {"1 beginstring", "5 endstring"}},
    same("escapes_count_as_their_bytes", "3\"\\101\\x42\\n\"", {"1 beginstring", "12 endstring"}),
    {"octal_escape_is_one_byte",
     "2\"\\101\"",
     {"1 beginstring", at(6, mismatch), "6 endstring"},
     {"1 beginstring", "6 endstring"}},
    same("line_break_escape_is_none", "2\"a\\\r\nb\"", {"1 beginstring", "7 endstring"}),
    same("line_feed_escape_is_none", "2\"a\\\n\rb\"", {"1 beginstring", "7 endstring"}),
    // A lone line break after the backslash: the byte after it is text, as
    // other readers take it, though the scan drops it.
    same("byte_after_lone_line_feed_escape_counts", "3\"a\\\nbc\"",
         {"1 beginstring", "7 endstring"}),
    same("byte_after_lone_return_escape_counts", "3\"a\\\r\rc\"", {"1 beginstring", "7 endstring"}),
    {"byte_after_lone_line_feed_escape_in_mismatch",
     "2\"a\\\nbc\"",
     {"1 beginstring", at(7, mismatch), "7 endstring"},
     {"1 beginstring", "7 endstring"}},
    same("invalid_escape_is_none", "1\"\\qa\"",
         {"1 beginstring", "3 Error: invalid escape sequence", "5 endstring"}),
    {"prefix_of_zero",
     "0\"a\"",
     {"1 beginstring", at(3, mismatch), "3 endstring"},
     {"1 beginstring", "3 endstring"}},
    same("prefix_of_zero_empty_string", "0\"\"", {"1 beginstring", "2 endstring"}),
    same("prefix_matches_hex_pairs", "2#61 6\n2#", {"1 beginhex", "8 endhex"}),
    {"prefix_too_long_for_hex",
     "2#616263#",
     {"1 beginhex", at(8, mismatch), "8 endhex"},
     {"1 beginhex", "8 endhex"}},
    same("odd_hex_counts_whole_pairs", "1#616#",
         {"1 beginhex", "5 Error: odd number of hex digits", "5 endhex"}),
    {"odd_hex_then_mismatch",
     "2#616#",
     {"1 beginhex", "5 Error: odd number of hex digits", at(5, mismatch), "5 endhex"},
     {"1 beginhex", "5 Error: odd number of hex digits", "5 endhex"}},
    same("prefix_matches_base64", "3|YW\nJj|", {"1 beginbase64", "7 endbase64"}),
    same("padding_decodes_to_nothing", "1|YQ==|", {"1 beginbase64", "6 endbase64"}),
    {"prefix_too_short_for_base64",
     "2|YWJj|",
     {"1 beginbase64", at(6, mismatch), "6 endbase64"},
     {"1 beginbase64", "6 endbase64"}},
    {"bad_base64_decodes_to_nothing",
     "1|Y(Q|",
     {"1 beginbase64", "3 Error: bad base64 character", "5 endbase64"},
     {"1 beginbase64", "5 endbase64"}},
    {"prefix_after_invalid_length",
     "3x\"ab\"",
     {"1 Error: invalid length specification", "2 beginstring", at(5, mismatch), "5 endstring"},
     {"1 Error: invalid length specification", "2 beginstring", "5 endstring"}},
    same("no_prefix_for_the_next_literal", "2\"ab\" \"abc\"",
         {"1 beginstring", "4 endstring", "6 beginstring", "10 endstring"}),
    {"prefixed_string_left_open",
     "3\"ab",
     {"1 beginstring", "3 Error: input ends inside a quoted string"},
     {"1 beginstring"}},
    // A byte order mark: once at the start, and only there.
    {"byte_order_mark",
     "\xef\xbb\xbf(a)",
     {"0 Error: byte order mark at the start of the input", "3 open", "5 close"},
     {"0 Error: bad character detected", "1 Error: bad character detected",
      "2 Error: bad character detected", "3 open", "5 close"}},
    {"byte_order_mark_alone",
     "\xef\xbb\xbf",
     {"0 Error: byte order mark at the start of the input"},
     {"0 Error: bad character detected", "1 Error: bad character detected",
      "2 Error: bad character detected"}},
    {"byte_order_mark_twice",
     "\xef\xbb\xbf\xef\xbb\xbf",
     {"0 Error: byte order mark at the start of the input", "3 Error: bad character detected",
      "4 Error: bad character detected", "5 Error: bad character detected"},
     {"0 Error: bad character detected", "1 Error: bad character detected",
      "2 Error: bad character detected", "3 Error: bad character detected",
      "4 Error: bad character detected", "5 Error: bad character detected"}},
    same("byte_order_mark_cut_short", "\xef\xbb",
         {"0 Error: bad character detected", "1 Error: bad character detected"}),
    same("byte_order_mark_not_at_start", " \xef\xbb\xbf",
         {"1 Error: bad character detected", "2 Error: bad character detected",
          "3 Error: bad character detected"}),
};
// Runs the table above through the same test body. The prefix keeps these test names apart from
// those of the first instantiation.
INSTANTIATE_TEST_SUITE_P(hints_and_lengths, strict_scan, testing::ValuesIn(hint_and_length_cases),
                         case_name);

// A short length prefix (up to three digits) is taken whole by the item
// loops, a longer one, or one inside a display hint where the dump is shown,
// a digit at a time by the state machine: all of them find the same data.
TEST(scanner, length_prefixes_agree) {
    // The pairs 9 and 10, 99 and 100, and 999 and 1000 sit on either side of a change in the
    // number of digits; the last pair is also where the short form ends.
    for (size_t length : {1, 9, 10, 42, 99, 100, 255, 999, 1000, 4097}) {
        const std::string data(length, 'x');
        const std::string item = std::to_string(length) + ":" + data;
        for (const std::string &input : {"(" + item + ")", "[" + item + "]"}) {
            // Eight bytes are enough to tell the inputs apart, as in "(4097:xx", without thousands
            // of data bytes in a failure message.
            SCOPED_TRACE(input.substr(0, 8));
            scan_result r = run_scan(input);
            // Strict is off in this run, so the bracketed input, a display hint with no string
            // after it, is not an error here. Under --strict it is one, and expect_hidden_agrees
            // then compares the hidden loop with the dump.
            EXPECT_EQ(r.errors, 0u);
            EXPECT_EQ(r.hooks, datum(data));
            expect_hidden_agrees(input);
        }
    }
}

// The sixteen-byte token test and the table are made from the same runs of
// bytes: they agree on every byte, in every lane.
TEST(scanner, token_mask_agrees_with_table) {
    // The last load starts at 255 and reads up to index 270, so 15 bytes are needed past the 256
    // values. The conversion to unsigned char wraps, and index 256 holds 0 again.
    unsigned char bytes[256 + 15];
    for (int i = 0; i < 256 + 15; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    // Lane n of the load at start holds the byte (start + n) mod 256. With 256 starts, each of the
    // 16 lanes sees each byte value exactly once.
    for (int start = 0; start < 256; ++start) {
        const unsigned mask = token_mask(load16(bytes + start));
        // Bit n of the mask belongs to the n-th byte in memory. The table entry is reduced to 0 or
        // 1 before the comparison, and the byte is converted to int so that a failure prints its
        // number and not a raw character.
        for (int lane = 0; lane < 16; ++lane)
            EXPECT_EQ((mask >> lane) & 1u, token_chars[bytes[start + lane]] ? 1u : 0u)
                << "byte " << int{bytes[start + lane]};
    }
}

// The depth is a count: ten million open lists cost no memory, and all of
// them closed again leave nothing to report.
TEST(scanner, deep_nesting) {
    const size_t depth = 10000000;
    scan_options f;
    f.strict = 1;
    scan_result open = run_scan(std::string(depth, '('), f);
    // One report covers all the open lists; a report for each would make this ten million.
    EXPECT_EQ(open.errors, 1u);
    EXPECT_NE(open.out.find("Error: input ends inside a list"), std::string::npos);
    // The second half brings the depth back to exactly zero, so only the last ')' finds no list to
    // close. A depth that stopped counting or wrapped below ten million would leave further
    // parentheses unbalanced and raise the count.
    scan_result closed = run_scan(std::string(depth, '(') + std::string(depth, ')') + ")", f);
    EXPECT_EQ(closed.errors, 1u); // the one ')' too many
    EXPECT_NE(closed.out.find("Error: unbalanced close parenthesis"), std::string::npos);
}

// The scanner starts afresh on every stream: nothing open at the end of one
// carries into the next.
TEST(scanner, state_does_not_carry_over) {
    scan_options v;
    v.verbose = 1;
    // This input stops with three things open at once: a display hint, a string inside it and an
    // octal escape after one digit.
    EXPECT_EQ(report_lines(reading(run_scan("[\"\\1", v), v)), strings{"1 beginstring"});
    // Has to run after the line above, in the same process. A hint carried over would let this ']'
    // close it without a report, and a string carried over would take it as content. The offset 0
    // shows that the byte count starts again too.
    EXPECT_EQ(report_lines(reading(run_scan("]", v), v)), strings{"0 Error: no open display hint"});
}

} // namespace
