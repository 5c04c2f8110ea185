// The checksum lists that keyedsum --check reads: split into lines and parsed
// into entries, with no I/O of its own, so that any bytes can be fed to it
// from a file, a pipe or a fuzzer.
//
// A line is one of
//   HEX  NAME  or  HEX *NAME             keyedsum's own lines (sha256sum's too)
//   HEX NAME                             the BSD form of md5 -r and the like
//   HMAC-SHA256 (NAME) = HEX             keyedsum --tag
//   \...                                 any of the three above, NAME escaped
//   HMAC-SHA2-256(NAME)= HEX             openssl dgst -sha256 -hmac
//   HMAC-SHA256(NAME)= HEX               the same from older openssl releases
// where HEX is 64 hexadecimal digits of either case; the blank right after
// HEX in the untagged forms may also be a tab.  In the escaped form NAME
// holds \\, \n and \r for a backslash, a line feed and a carriage return.
// A carriage return before the line feed is dropped; the last line needs no
// line feed.  A line whose first byte is '#' is a comment and an empty line
// is nothing: both are skipped, as sha256sum -c skips them.  Every other line
// is improperly formatted, and so is a line longer than max_list_line, which
// is skipped without being held whole.
#ifndef KEYEDSUM_CHECKLIST_H
#define KEYEDSUM_CHECKLIST_H

#include <cstddef>

// The longest line that is parsed, not counting its line feed nor a carriage
// return before that; a longer one is improperly formatted.
inline constexpr std::size_t max_list_line = 64 * 1024;

struct check_entry {
    unsigned char digest[32]; // the expected HMAC
    const char *name;         // unescaped, NUL-terminated, never empty
    std::size_t name_length;  // holds no zero byte
};

// Which of the two untagged forms the lines read so far have taken: HEX, a
// blank and a mode mark (a blank or '*') before the name, or the BSD form
// with the name right after the blank.  "HEX  x" names "x" in the one and
// " x" in the other, so, as in coreutils, the first untagged line decides
// for all that follow: after a line with a mode mark one without it is
// improperly formatted, and after a BSD line every untagged line is read as
// BSD, its name right after the blank.  A list thus cannot mix the two to
// make a name's leading blank or star appear or vanish.
enum class untagged_form : unsigned char { undecided, with_mode, without_mode };

// Parses one line, given without its line feed and carriage return, under
// the form of the untagged lines before it, which an untagged line may
// decide.  On success fills entry, whose name is written to name_buffer (at
// least length + 1 bytes), and returns true; an improperly formatted line
// gives false.
bool parse_list_line(const unsigned char *line, std::size_t length, char *name_buffer,
                     check_entry *entry, untagged_form *form);

// Called once per line in order, numbered from 1 (comments and empty lines
// are counted but not passed): with the entry, or with a null entry for an
// improperly formatted line.  The entry lives until the handler returns.
using list_line_handler = void (*)(void *context, unsigned long long line_number,
                                   const check_entry *entry);

// Splits a stream of bytes into lines.  Fixed-size: about 128 KiB, so give
// it static storage or the heap, not the stack of a thread.
struct list_reader {
    unsigned char line[max_list_line + 1]; // and its carriage return
    char name[max_list_line + 1];
    std::size_t fill;              // bytes of the current line held in line
    bool overlong;                 // the current line is past max_list_line
    bool pending;                  // a line has begun and not yet ended
    bool comment;                  // the current line begins with '#'
    unsigned long long line_count; // lines ended so far
    list_line_handler handler;
    void *context;
    untagged_form *form;
};

// Prepares the reader for a new list, whose untagged lines are read under
// form and may decide it.  coreutils keeps one form for all the lists of a
// run; so does keyedsum, by passing the same one for each.
void list_start(list_reader *r, list_line_handler handler, void *context, untagged_form *form);
// Feeds the next size bytes of the list; whole lines go to the handler.
void list_feed(list_reader *r, const unsigned char *data, std::size_t size);
// Ends the list: a last line without a line feed goes to the handler.
void list_end(list_reader *r);

#endif
