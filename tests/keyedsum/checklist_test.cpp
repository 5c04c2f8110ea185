// The list reader on its own: lines cut at every point of the stream, the
// 64 KiB limit to the byte, and what a carriage return does where.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checklist.h"
#include "samples.h"

namespace {

const std::string A = known::a_txt;

// One line as the handler saw it: its number and name, "" when improper.
struct seen {
    unsigned long long line;
    // An empty name can stand for an improper line without ambiguity, because a line with no name
    // is itself improper.
    std::string name;
    bool operator==(const seen &) const = default;
};

// GoogleTest finds this by argument-dependent lookup. PrintToString quotes the name and escapes
// control characters, so that a stray carriage return shows in a failure message.
void PrintTo(const seen &s, std::ostream *os) {
    *os << s.line << ":" << testing::PrintToString(s.name);
}

// The context is the vector that read() hands to list_start. A null entry marks an improper line,
// which is recorded too, so that the numbering can be checked.
void record(void *context, unsigned long long line, const check_entry *e) {
    static_cast<std::vector<seen> *>(context)->push_back(
        {line, e ? std::string(e->name, e->name_length) : ""});
}

// Feeds the list in pieces of at most piece bytes (0: in one call).
std::vector<seen> read(const std::string &list, size_t piece = 0) {
    static auto reader = std::make_unique<list_reader>();
    std::vector<seen> out;
    untagged_form form = untagged_form::undecided;
    list_start(reader.get(), record, &out, &form);
    const auto *p = reinterpret_cast<const unsigned char *>(list.data());
    for (size_t at = 0; at < list.size();) {
        const size_t n = piece == 0 ? list.size() - at : std::min(piece, list.size() - at);
        list_feed(reader.get(), p + at, n);
        at += n;
    }
    list_end(reader.get());
    return out;
}

TEST(list_reader, same_lines_whatever_the_pieces) {
    // Line 2 is empty and line 7 a comment: counted, never passed on.
    const std::string list = A + "  a\r\n\n" + "junk\r\r\n" + A + "  b\rc\n\\" + A + "  d\\n\r" +
                             "\nHMAC-SHA256 (e) = " + A + "\n# " + A + "  f\nx";
    const std::vector<seen> want = {{1, "a"}, {3, ""}, {4, "b\rc"}, {5, "d\n"}, {6, "e"}, {8, ""}};
    EXPECT_EQ(read(list), want);
    for (size_t piece = 1; piece < 80; ++piece)
        EXPECT_EQ(read(list, piece), want) << "pieces of " << piece;
}

TEST(list_reader, nothing_after_the_last_line_feed_is_no_line) {
    EXPECT_EQ(read(""), std::vector<seen>{});
    EXPECT_EQ(read(A + "  a\n"), (std::vector<seen>{{1, "a"}}));
    EXPECT_EQ(read(A + "  a"), (std::vector<seen>{{1, "a"}}));
}

TEST(list_reader, comments_and_empty_lines_skipped_blank_lines_not) {
    EXPECT_EQ(read("\n"), std::vector<seen>{});
    EXPECT_EQ(read("\r"), std::vector<seen>{});
    EXPECT_EQ(read("\r\n\n#\n#" + A + "  a\n" + A + "  b"), (std::vector<seen>{{5, "b"}}));
    // Only a '#' at the very start makes a comment; a line of blanks, or one
    // that is a lone carriage return more, is improper.
    EXPECT_EQ(read(" #x\n \n\t\n\r\r\n\\#\n"),
              (std::vector<seen>{{1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}}));
    // A comment stays one when it is too long to be held.
    const std::string huge(max_list_line + 10, 'c');
    for (size_t piece : {size_t{0}, size_t{1}, size_t{4096}}) {
        EXPECT_EQ(read("#" + huge + "\n" + A + "  b", piece), (std::vector<seen>{{2, "b"}}));
        EXPECT_EQ(read(huge + "\n" + A + "  b", piece), (std::vector<seen>{{1, ""}, {2, "b"}}));
    }
}

TEST(list_reader, limit_of_64_kib_to_the_byte) {
    // Counted without the line feed and without a carriage return before it.
    const std::string longest(max_list_line - 66, 'n');
    for (size_t piece : {size_t{0}, size_t{1000}, size_t{65535}, size_t{65536}, size_t{65537}}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(read(A + "  " + longest + "\n" + A + "  x", piece),
                  (std::vector<seen>{{1, longest}, {2, "x"}}));
        EXPECT_EQ(read(A + "  " + longest + "n\n" + A + "  x", piece),
                  (std::vector<seen>{{1, ""}, {2, "x"}}));
        EXPECT_EQ(read(A + "  " + longest + "\r\n" + A + "  x", piece),
                  (std::vector<seen>{{1, longest}, {2, "x"}}));
        EXPECT_EQ(read(A + "  " + longest + "n\r\n" + A + "  x", piece),
                  (std::vector<seen>{{1, ""}, {2, "x"}}));
        EXPECT_EQ(read(A + "  x\n" + A + "  " + longest + "\r", piece),
                  (std::vector<seen>{{1, "x"}, {2, longest}}));
        EXPECT_EQ(read(A + "  " + longest + "\r\r\n" + A + "  x", piece),
                  (std::vector<seen>{{1, ""}, {2, "x"}}));
        // An overlong last line without a line feed is still one line.
        EXPECT_EQ(read(A + "  x\n" + A + "  " + longest + "nn", piece),
                  (std::vector<seen>{{1, "x"}, {2, ""}}));
    }
}

// An escaped name that ends in a lone backslash is improperly formatted,
// whatever the line before it left in the reader's buffer: here an "n" that
// would make the backslash an escaped line feed.
TEST(list_reader, escaped_name_ending_in_a_lone_backslash) {
    EXPECT_EQ(read("\\" + A + "  x\\n\n\\" + A + "  x\\\n"),
              (std::vector<seen>{{1, "x\n"}, {2, ""}}));
}

TEST(parse_list_line, names_and_digests) {
    // Each line parsed under the form of the untagged lines before it, and
    // the form it leaves: the first untagged line decides it.
    constexpr untagged_form open = untagged_form::undecided;
    constexpr untagged_form mode = untagged_form::with_mode;
    constexpr untagged_form bsd = untagged_form::without_mode;
    struct {
        untagged_form before;
        std::string line;
        bool proper;
        std::string name;
        untagged_form after;
    } cases[] = {
        {open, A + "  a b  c ", true, "a b  c ", mode},
        {open, A + " * lead", true, " lead", mode},
        {open, A + "  " + A + "  x", true, A + "  x", mode},
        {open, "HMAC-SHA256 (x) = y) = " + A, true, "x) = y", open},
        {open, "HMAC-SHA256 () = y) = " + A, true, ") = y", open},
        {open, "HMAC-SHA2-256(()= " + A, true, "(", open},
        {open, "\\" + A + "  \\\\\\n\\r", true, "\\\n\r", mode},
        {open, "\\" + A + "  x\\", false, "", mode},
        {open, "\\\\" + A + "  x", false, "", open},
        {open, "HMAC-SHA256 (x) = " + A + "0", false, "", open},
        {open, "HMAC-SHA256 (x)  = " + A, false, "", open},
        {open, "HMAC-SHA256 (x) = " + A.substr(0, 63) + "g", false, "", open},
        {open, "hmac-sha256 (x) = " + A, false, "", open},
        {open, "HMAC-SHA256(x) = " + A, false, "", open},
        {open, A + " ", false, "", open},
        {open, A + "x a", false, "", open},
        {open, A.substr(0, 63) + "g  a", false, "", open},
        // The BSD form: one blank (or tab), then the name.
        {open, A + " a b", true, "a b", bsd},
        {open, A + " x", true, "x", bsd},
        {open, A + "\ta", true, "a", bsd},
        {open, A + "\t a", true, "a", mode},
        {open, A + "\t*a", true, "a", mode},
        {open, A + " \ta", true, "\ta", bsd},
        {open, "\\" + A + " a\\nb", true, "a\nb", bsd},
        // A name of one byte has no mode mark, whatever it is.
        {open, A + "  ", true, " ", bsd},
        {open, A + " *", true, "*", bsd},
        // After a line with a mode mark, one without it is improper; after
        // a BSD line, a mode mark is part of the name.
        {mode, A + " a", false, "", mode},
        {mode, A + "  ", false, "", mode},
        {mode, A + "\ta", false, "", mode},
        {mode, A + "  a", true, "a", mode},
        {bsd, A + "  a", true, " a", bsd},
        {bsd, A + " *a", true, "*a", bsd},
        {bsd, "\\" + A + "  a", true, " a", bsd},
        {bsd, "HMAC-SHA256 (a) = " + A, true, "a", bsd},
        {mode, "HMAC-SHA256 (a) = " + A, true, "a", mode},
    };
    for (const auto &c : cases) {
        std::vector<char> name(c.line.size() + 1);
        check_entry e;
        untagged_form form = c.before;
        const bool ok = parse_list_line(reinterpret_cast<const unsigned char *>(c.line.data()),
                                        c.line.size(), name.data(), &e, &form);
        ASSERT_EQ(ok, c.proper) << c.line;
        EXPECT_EQ(form, c.after) << c.line;
        if (!ok) continue;
        EXPECT_EQ(std::string(e.name, e.name_length), c.name) << c.line;
        EXPECT_EQ(e.digest[0], 0x9c) << c.line;
        EXPECT_EQ(e.digest[31], 0xab) << c.line;
    }
}

} // namespace
