// Whole-program runs of parenscan: standard output, standard error and exit
// status compared in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base64.h"
#include "case_name.h"
#include "cli_case.h"
#include "run_program.h"

namespace {

// The program and the directory of its sample inputs, named once for all the tables. Order matters
// from here on: objects at namespace scope in one source file are initialized from top to bottom,
// and the tables join strings such as abc_rows, usage_text and strings_lines with +. A string
// defined below a table that uses it would not be constructed yet when the table is built, so new
// expected texts belong above their first use.
const std::string parenscan = PARENSCAN_PATH;
// Handed over by run_case with each row, so that a table can say abc.sexp, closed-twice.hex or `.'
// without a path, and the expected messages can hold the same short names. Tests that write their
// inputs at run time use a scratch directory instead and either pass full paths or set the working
// directory themselves.
const std::string data_dir = PARENSCAN_DATA_DIR;

// Compared to the last character, so the version number and the year here have to change together
// with the program. Two outputs use it: --version prints it alone, and --help prints it in front
// of help_text.
const std::string version_text = "parenscan (Tarnwick) 1.5.2\n"
                                 "Copyright (C) 2026 the Tarnwick authors.\n"
                                 "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                 "This is free software: you are free to change and "
                                 "redistribute it.\n"
                                 "There is NO WARRANTY, to the extent permitted by law.\n";

// Starts with an empty line because it follows version_text in the output of --help, which is
// expected as version_text + help_text. The whole text is compared, so an option added to the
// program, or a description that is reworded or wrapped elsewhere, needs the same change here.
const std::string help_text = "\n"
                              "Usage: parenscan [OPTIONS] [file]\n"
                              "Debug tool for S-expressions\n"
                              "\n"
                              "  --decimal     Print offsets using decimal notation\n"
                              "  --assume-hex  Assume input is a hex dump\n"
                              "  --transport   Decode transport blocks ({base64})\n"
                              "  --advanced    Print file in advanced format\n"
                              "  --verbose     Show what we are doing\n"
                              "  --strict      Also check nesting and endings; exit 2 on "
                              "syntax errors\n"
                              "  --check       Only list the syntax errors, one line each\n"
                              "  --skip=OFFSET Show the dump from byte OFFSET on\n"
                              "  --length=COUNT\n"
                              "                Show at most COUNT bytes of the dump\n"
                              "  --color[=WHEN]\n"
                              "                Colour the dump: auto, always or never\n"
                              "  --version     Print version of the program and exit\n"
                              "  --help        Display this help and exit\n"
                              "\n"
                              "Report bugs to <bugs@tarnwick.example.org>.\n";

// What a refused command line leaves on standard error, with status 1 and nothing on standard
// output. An unknown option gives these two lines alone. A bad value, a missing one or two options
// that exclude each other put a line naming the option in front, which is why usage_cases mostly
// expects some text + usage_text.
const std::string usage_text = "usage: parenscan [OPTIONS] [file]\n"
                               "       (use --help to display options)\n";

// The rows of "(3:abc)(3:def)(1:x)\n".
const std::string abc_rows =
    "00000000  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n"
    "00000010  3a 78 29 0a                                       |:x).|\n";

// With --verbose each event ends the current row, and the next row goes on in the column where the
// last one stopped. The cell of position p starts in column 10 + 3p, one further from p = 8 on,
// and its character stands in column 61 + p. For the `!' at p = 2 that puts the carets in columns
// 16 and 63. An event has only the caret under the hex cell, an error has both. The last byte
// raises an event too, so a blank row with offset 5, the length of the input, closes the dump.
const std::string bang_verbose =
    "00000000  28                                                |(|\n"
    "          ^ open\n"
    "00000001     29                                             | )|\n"
    "             ^ close\n"
    "00000002        21                                          |  !|\n"
    "                ^                                              ^\n"
    "          Error: bad character detected\n"
    "00000003           28                                       |   (|\n"
    "                   ^ open\n"
    "00000004              29                                    |    )|\n"
    "                      ^ close\n"
    "00000005                                                    |     |\n";

// The same five bytes without events: only the error cuts the row. The bytes after it keep their
// columns, so the second row starts at offset 3 with three blank cells. No blank row follows,
// because the last row still had bytes to show when the input ended.
const std::string bang_plain =
    "00000000  28 29 21                                          |()!|\n"
    "                ^                                              ^\n"
    "          Error: bad character detected\n"
    "00000003           28 29                                    |   ()|\n";

// A row holds the name, the arguments, the standard input, then the expected standard output,
// standard error and status. In token_echo the characters of a token go to standard output as they
// are scanned, while the row is still being collected, so `ab' comes before the offset. In
// caret_under_last_position the error is at p = 15, with carets in columns 10 + 45 + 1 = 56 and 61
// + 15 = 76. The cut row is closed by a blank one at offset 0x10, and the next byte starts a new
// row with the same offset.
const cli_case worked_examples[] = {
    {"rows", {}, "(3:abc)(3:def)(1:x)\n", abc_rows, "", 0},
    {"rows_decimal",
     {"--decimal"},
     "(3:abc)(3:def)(1:x)\n",
     "00000000  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n"
     "00000016  3a 78 29 0a                                       |:x).|\n",
     "",
     0},
    {"error", {}, "()!()", bang_plain, "", 0},
    {"error_and_events", {"--verbose"}, "()!()", bang_verbose, "", 0},
    {"token_echo",
     {},
     "(ab)",
     "ab00000000  28 61 62 29                                       |(ab)|\n",
     "",
     0},
    {"caret_under_last_position",
     {},
     "(3:abc)(3:def)(!)",
     "00000000  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 21  |(3:abc)(3:def)(!|\n"
     "                                                        ^                   ^\n"
     "          Error: bad character detected\n"
     "00000010                                                    |                |\n"
     "00000010  29                                                |)|\n",
     "",
     0},
};

// Options are taken from left to right up to the first argument that is none, or up to `--'; what
// follows is a file name, even if it begins with hyphens. So `abc.sexp --decimal' dumps the file
// with hexadecimal offsets and then fails to open `--decimal'. --version and --help act as soon as
// they are met: the missing file or the bad option after them is not reported, and the status
// stays 0. --advanced suppresses events whichever side of --verbose it stands on. A lone `-' is a
// file name, not standard input.
const cli_case option_cases[] = {
    {"version", {"--version"}, "", version_text, "", 0},
    {"help", {"--help"}, "", version_text + help_text, "", 0},
    {"version_ends_option_parsing", {"--verbose", "--version", "missing"}, "", version_text, "", 0},
    {"help_before_bad_option", {"--help", "--bogus"}, "", version_text + help_text, "", 0},
    {"unknown_option", {"--verbose", "--bogus"}, "()", "", usage_text, 1},
    {"options_compared_whole", {"--verb"}, "()", "", usage_text, 1},
    {"options_case_sensitive", {"--Version"}, "", "", usage_text, 1},
    {"only_options_read_stdin", {"--decimal", "--advanced"}, "()!()", bang_plain, "", 0},
    {"double_hyphen_then_stdin", {"--verbose", "--"}, "()!()", bang_verbose, "", 0},
    {"advanced_silences_events", {"--verbose", "--advanced"}, "()!()", bang_plain, "", 0},
    {"advanced_before_verbose", {"--advanced", "--verbose"}, "()!()", bang_plain, "", 0},
    {"option_after_double_hyphen_is_file",
     {"--", "--verbose"},
     "",
     "",
     "parenscan: can't open `--verbose': No such file or directory\n\n",
     1},
    {"option_after_file_is_file",
     {"abc.sexp", "--decimal"},
     "",
     abc_rows,
     "parenscan: can't open `--decimal': No such file or directory\n\n",
     1},
    {"lone_hyphen_is_file",
     {"-"},
     "()",
     "",
     "parenscan: can't open `-': No such file or directory\n\n",
     1},
    {"single_hyphen_word_is_file",
     {"-x"},
     "",
     "",
     "parenscan: can't open `-x': No such file or directory\n\n",
     1},
};

// The failure to open one file does not stop the run, but its status 1 outlasts the files that
// follow. Offsets go on across files while columns start again: `open-string' has two bytes, so
// the `!' of the next file is offset 2 in the first cell. Length prefixes end at 4294967295: in
// 4294967296 the tenth digit would make 429496729 * 10 + 6, one too many, so the error is at that
// digit, p = 9, and the colon after it is scanned as the start of something new. An input that
// ends inside its datum, as `4294967295:a' does, is no error without --strict.
const cli_case file_cases[] = {
    {"file", {"abc.sexp"}, "", abc_rows, "", 0},
    {"empty_file", {"empty"}, "", "", "", 0},
    {"empty_stdin", {}, "", "", "", 0},
    {"missing_then_present",
     {"missing", "abc.sexp"},
     "",
     abc_rows,
     "parenscan: can't open `missing': No such file or directory\n\n",
     1},
    // The second file goes on from offset 0x14, but at position 0.
    {"offsets_run_on_across_files",
     {"abc.sexp", "abc.sexp"},
     "",
     abc_rows + "00000014  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n"
                "00000024  3a 78 29 0a                                       |:x).|\n",
     "",
     0},
    // Scanner state does not carry over: the first file ends inside a
    // string, the second starts in the initial state.
    {"each_file_starts_fresh",
     {"--verbose", "open-string", "bang"},
     "",
     "00000000  22                                                |\"|\n"
     "          ^ beginstring\n"
     "00000001     28                                             | (|\n"
     "00000002  21                                                |!|\n"
     "          ^                                                  ^\n"
     "          Error: bad character detected\n"
     "00000003                                                    | |\n",
     "",
     0},
    {"sixteen_bytes",
     {},
     "14:aaaaaaaaaaaaa",
     "00000000  31 34 3a 61 61 61 61 61  61 61 61 61 61 61 61 61  |14:aaaaaaaaaaaaa|\n",
     "",
     0},
    {"seventeen_bytes",
     {},
     "14:aaaaaaaaaaaaaa",
     "00000000  31 34 3a 61 61 61 61 61  61 61 61 61 61 61 61 61  |14:aaaaaaaaaaaaa|\n"
     "00000010  61                                                |a|\n",
     "",
     0},
    {"byte_255_is_a_byte",
     {},
     "1:\xff()",
     "00000000  31 3a ff 28 29                                    |1:.()|\n",
     "",
     0},
    // An error and an event on one byte: the event's caret comes after an
    // all-blank row that holds the offset of the next byte.
    {"two_carets_on_one_byte",
     {"--verbose"},
     "[(x",
     "00000000  5b 28                                             |[(|\n"
     "             ^                                                ^\n"
     "          Error: unmatched display hint\n"
     "00000002                                                    |  |\n"
     "             ^ open\n"
     "x00000002        78                                          |  x|\n",
     "",
     0},
    {"overflowing_length",
     {},
     "4294967296:",
     "00000000  34 32 39 34 39 36 37 32  39 36                    |4294967296|\n"
     "                                      ^                               ^\n"
     "          Error: overflow in data length\n"
     ":0000000a                                 3a                 |          :|\n",
     "",
     0},
    {"largest_length_verbose",
     {"--verbose"},
     "4294967295:a",
     "00000000  34 32 39 34 39 36 37 32  39 35 3a 61              |4294967295:a|\n"
     "                                            ^ begindata\n"
     "0000000c                                                    |            |\n",
     "",
     0},
};

const cli_case hex_input_cases[] = {
    {"pairs",
     {"--assume-hex"},
     "28 29\n",
     "00000000  28 29                                             |()|\n",
     "",
     0},
    {"whitespace_only", {"--assume-hex"}, " \n\t\r ", "", "", 0},
    {"pair_split_over_lines",
     {"--assume-hex"},
     "4\n1",
     "A00000000  41                                                |A|\n",
     "",
     0},
    {"mixed_case",
     {"--assume-hex"},
     "3A3a",
     "::00000000  3a 3a                                             |::|\n",
     "",
     0},
    {"odd_number_of_digits",
     {"--assume-hex"},
     "28 29 2",
     "00000000  28 29                                             |()|\n",
     "parenscan: error reading second hex nibble\n\n",
     0},
    {"colon_between_pairs",
     {"--assume-hex"},
     "28:29",
     "00000000  28                                                |(|\n",
     "parenscan: non hex-digit encountered\n\n",
     0},
    {"vertical_tab_between_pairs",
     {"--assume-hex"},
     "28\v29",
     "00000000  28                                                |(|\n",
     "parenscan: non hex-digit encountered\n\n",
     0},
    {"bad_second_digit",
     {"--assume-hex"},
     "282g29",
     "00000000  28                                                |(|\n",
     "parenscan: second hex nibble is not a hex-digit\n\n",
     0},
    // Decoding stops one stream only; the next file is read.
    {"bad_dump_then_next_file",
     {"--assume-hex", "bad.hex", "close.hex"},
     "",
     "00000000  28                                                |(|\n"
     "00000001  29                                                |)|\n",
     "parenscan: non hex-digit encountered\n\n",
     0},
};

// Mixed readable input with every literal form.
const std::string mixed = "(\"a\\x41\\101\\q\" #616# |YWJj| 3\"xy\")";

// An error inside a literal does not end it: scanning goes on to the closing delimiter. In `#6g#'
// the `g' is reported and not counted as a digit, so the closing `#' finds the single digit 6 and
// reports an odd number, and endhex still follows on that same byte. The character `|' of the
// input is shown as a dot in the text column, whose borders are bars. With --advanced the begin
// and end events go, while the errors stay.
const cli_case literal_cases[] = {
    {"mixed_plain",
     {},
     mixed,
     "00000000  28 22 61 5c 78 34 31 5c  31 30 31 5c 71           |(\"a\\x41\\101\\q|\n"
     "                                               ^                         ^\n"
     "          Error: invalid escape sequence\n"
     "0000000d                                          22 20 23  |             \" #|\n"
     "00000010  36 31 36 23                                       |616#|\n"
     "                   ^                                            ^\n"
     "          Error: odd number of hex digits\n"
     "00000014              20 7c 59 57  4a 6a 7c 20 33 22 78 79  |     .YWJj. 3\"xy|\n"
     "00000020  22 29                                             |\")|\n",
     "",
     0},
    {"literals_verbose",
     {"--verbose"},
     "#6g# |Y|",
     "00000000  23                                                |#|\n"
     "          ^ beginhex\n"
     "00000001     36 67                                          | 6g|\n"
     "                ^                                              ^\n"
     "          Error: bad hex character\n"
     "00000003           23                                       |   #|\n"
     "                   ^                                            ^\n"
     "          Error: odd number of hex digits\n"
     "00000004                                                    |    |\n"
     "                   ^ endhex\n"
     "00000004              20 7c                                 |     .|\n"
     "                         ^ beginbase64\n"
     "00000006                    59 7c                           |      Y.|\n"
     "                               ^ endbase64\n"
     "00000008                                                    |        |\n",
     "",
     0},
    {"literals_advanced",
     {"--verbose", "--advanced"},
     "3\"a\\8\" |Y|",
     "00000000  33 22 61 5c 38                                    |3\"a\\8|\n"
     "                      ^                                          ^\n"
     "          Error: invalid escape sequence\n"
     "00000005                 22 20 7c  59 7c                    |     \" .Y.|\n",
     "",
     0},
};

// --strict: the same dump with the structure checked, and an exit status
// that says whether it holds. Trouble (status 1) wins over syntax errors.
const std::string close_rows =
    "00000000  28 29 29                                          |())|\n"
    "                ^                                              ^\n"
    "          Error: unbalanced close parenthesis\n"
    "00000003           0a                                       |   .|\n";

// The statuses are 0 for clean input, 2 for syntax errors and 1 for trouble, and 1 wins in
// whichever order they come. A later clean file does not take back the 2 of an earlier one. Errors
// about the end of the input are known only when no byte is left, so their carets point at the
// last byte read, and they come before the message that reading or decoding failed. Without
// --strict the extra `)' of close.sexp and the cut hex dump both leave status 0.
const cli_case strict_cases[] = {
    {"clean", {"--strict", "abc.sexp"}, "", abc_rows, "", 0},
    {"syntax_error", {"--strict", "close.sexp"}, "", close_rows, "", 2},
    {"same_dump_without_strict",
     {"close.sexp"},
     "",
     "00000000  28 29 29 0a                                       |()).|\n",
     "",
     0},
    {"error_in_one_of_two_files",
     {"--strict", "close.sexp", "abc.sexp"},
     "",
     close_rows + "00000004  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n"
                  "00000014  3a 78 29 0a                                       |:x).|\n",
     "",
     2},
    {"missing_file_wins",
     {"--strict", "close.sexp", "missing"},
     "",
     close_rows,
     "parenscan: can't open `missing': No such file or directory\n\n",
     1},
    {"end_of_input_before_read_error",
     {"--strict", "open-string", "."},
     "",
     "00000000  22 28                                             |\"(|\n"
     "             ^                                                ^\n"
     "          Error: input ends inside a quoted string\n"
     "00000002                                                    |  |\n",
     "parenscan: error reading input: Is a directory\n\n",
     1},
    // A dump that cannot be decoded to its end was not checked whole.
    {"undecodable_hex_dump",
     {"--strict", "--assume-hex"},
     "28 2",
     "00000000  28                                                |(|\n"
     "          ^                                                  ^\n"
     "          Error: input ends inside a list\n"
     "00000001                                                    | |\n",
     "parenscan: error reading second hex nibble\n\n",
     1},
    {"undecodable_hex_dump_without_strict",
     {"--assume-hex"},
     "28 2",
     "00000000  28                                                |(|\n",
     "parenscan: error reading second hex nibble\n\n",
     0},
};

// --check: no dump, one compiler-style line per error, a summary on
// standard error, and the statuses of --strict.
const std::string strings_lines =
    "strings.sexp:2:7: error: invalid escape sequence (byte 9)\n"
    "strings.sexp:2:15: error: input ends inside a quoted string (byte 17)\n"
    "strings.sexp:2:15: error: input ends inside a list (byte 17)\n";

// A file that cannot be opened and one that cannot be read count differently. In several_files
// `missing' is one of the 4 files but adds no error: 3 + 1 errors in 2 of 4. In read_error each
// `.' opens, fails on reading and gives a line of its own: 1 + 3 + 1 errors in 3 of 4. Both end
// with status 1. Without an error to count there is no summary, as in missing_file_only. An error
// at the end of the input is placed at the last byte: for `(' and a newline that is 1:2, byte 1.
const cli_case check_cases[] = {
    {"clean", {"--check", "abc.sexp"}, "", "", "", 0},
    {"lines_and_columns",
     {"--check", "strings.sexp"},
     "",
     strings_lines,
     "parenscan: 3 syntax errors in 1 of 1 file\n\n",
     2},
    {"standard_input",
     {"--check"},
     "(\n",
     "(standard input):1:2: error: input ends inside a list (byte 1)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    {"dump_options_change_nothing",
     {"--verbose", "--decimal", "--advanced", "--check", "strings.sexp"},
     "",
     strings_lines,
     "parenscan: 3 syntax errors in 1 of 1 file\n\n",
     2},
    {"strict_as_well",
     {"--strict", "--check", "close.sexp"},
     "",
     "close.sexp:1:3: error: unbalanced close parenthesis (byte 2)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    // Offsets count from the start of each file; every file named counts,
    // the missing one too, and its diagnostic comes before the summary.
    {"several_files",
     {"--check", "strings.sexp", "abc.sexp", "missing", "close.sexp"},
     "",
     strings_lines + "close.sexp:1:3: error: unbalanced close parenthesis (byte 2)\n",
     "parenscan: can't open `missing': No such file or directory\n\n"
     "parenscan: 4 syntax errors in 2 of 4 files\n\n",
     1},
    {"missing_file_only",
     {"--check", "abc.sexp", "missing"},
     "",
     "",
     "parenscan: can't open `missing': No such file or directory\n\n",
     1},
    // With --assume-hex, the offset counts decoded bytes, the line and
    // column are those of the first digit of the byte's pair, where an
    // editor finds it; at the end of the input, of the last byte.
    {"hex_dump",
     {"--check", "--assume-hex", "closed-twice.hex"},
     "",
     "closed-twice.hex:1:7: error: unbalanced close parenthesis (byte 2)\n"
     "closed-twice.hex:2:4: error: unbalanced close parenthesis (byte 4)\n",
     "parenscan: 2 syntax errors in 1 of 1 file\n\n",
     2},
    {"hex_pair_split_over_lines",
     {"--check", "--assume-hex"},
     "28 29 2\n9",
     "(standard input):1:7: error: unbalanced close parenthesis (byte 2)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    {"hex_end_of_input",
     {"--check", "--assume-hex"},
     "28 28\n 29",
     "(standard input):2:2: error: input ends inside a list (byte 2)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    // A dump that cannot be decoded is a line of its own, at the offending
    // character (a lone last digit for a pair cut short), before what the
    // end of the input leaves open; it counts with the errors, as trouble.
    {"undecodable_hex_dump",
     {"--check", "--assume-hex"},
     "28 29 29 g",
     "(standard input):1:7: error: unbalanced close parenthesis (byte 2)\n"
     "(standard input):1:10: error: non hex-digit encountered (byte 3)\n",
     "parenscan: 2 syntax errors in 1 of 1 file\n\n",
     1},
    {"hex_lone_last_digit",
     {"--check", "--assume-hex"},
     "28\n2",
     "(standard input):2:1: error: error reading second hex nibble (byte 1)\n"
     "(standard input):1:1: error: input ends inside a list (byte 0)\n",
     "parenscan: 2 syntax errors in 1 of 1 file\n\n",
     1},
    {"hex_bad_second_digit",
     {"--check", "--assume-hex"},
     "282g",
     "(standard input):1:4: error: second hex nibble is not a hex-digit (byte 1)\n"
     "(standard input):1:1: error: input ends inside a list (byte 0)\n",
     "parenscan: 2 syntax errors in 1 of 1 file\n\n",
     1},
    {"undecodable_then_next_file",
     {"--check", "--assume-hex", "bad.hex", "closed-twice.hex"},
     "",
     "bad.hex:1:4: error: non hex-digit encountered (byte 1)\n"
     "bad.hex:1:1: error: input ends inside a list (byte 0)\n"
     "closed-twice.hex:1:7: error: unbalanced close parenthesis (byte 2)\n"
     "closed-twice.hex:2:4: error: unbalanced close parenthesis (byte 4)\n",
     "parenscan: 4 syntax errors in 2 of 2 files\n\n",
     1},
    // An input that cannot be read (here a directory) is named in a line
    // of its own, at the place where reading stopped.
    {"read_error",
     {"--check", "abc.sexp", ".", "strings.sexp", "."},
     "",
     ".:1:1: error: error reading input: Is a directory (byte 0)\n" + strings_lines +
         ".:1:1: error: error reading input: Is a directory (byte 0)\n",
     "parenscan: 5 syntax errors in 3 of 4 files\n\n",
     1},
    {"read_error_in_hex_dump",
     {"--check", "--assume-hex", "."},
     "",
     ".:1:1: error: error reading input: Is a directory (byte 0)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     1},
    {"empty_datum_is_clean", {"--check"}, "(0:)", "", "", 0},
    // Hints and tokens, long ones too, amid items that report nothing:
    // each report at its byte.
    {"hints_and_tokens",
     {"--strict", "--check"},
     "(a-long-token-of-20-chars [4:text]5:hello)\n([3:abc] [[1:x]2:ab ] (\n)) ) [3:abc(]",
     "(standard input):2:10: error: display hint without a string (byte 52)\n"
     "(standard input):2:11: error: nested display hint (byte 53)\n"
     "(standard input):2:21: error: no open display hint (byte 63)\n"
     "(standard input):3:4: error: unbalanced close parenthesis (byte 70)\n"
     "(standard input):3:12: error: unmatched display hint (byte 78)\n"
     "(standard input):3:13: error: no open display hint (byte 79)\n"
     "(standard input):3:13: error: input ends inside a list (byte 79)\n",
     "parenscan: 7 syntax errors in 1 of 1 file\n\n",
     2},
};

// 5:hello from offset 2 to 4.
const std::string datum_window_rows =
    "00000002        68                                          |  h|\n"
    "                ^ begindata\n"
    "00000003           65 6c                                    |   el|\n";

// --skip and --length: the dump of the bytes at those offsets only, the
// first and last rows cut like any other.
const cli_case window_cases[] = {
    {"from_row_boundary",
     {"--skip=16", "abc.sexp"},
     "",
     "00000010  3a 78 29 0a                                       |:x).|\n",
     "",
     0},
    {"up_to_row_boundary",
     {"--length=16", "abc.sexp"},
     "",
     "00000000  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n",
     "",
     0},
    {"across_row_boundary",
     {"--skip=15", "--length=2", "abc.sexp"},
     "",
     "0000000f                                                31  |               1|\n"
     "00000010  3a                                                |:|\n",
     "",
     0},
    {"inside_a_row",
     {"--skip", "4", "--length", "8", "abc.sexp"},
     "",
     "00000004              62 63 29 28  33 3a 64 65              |    bc)(3:de|\n",
     "",
     0},
    {"at_the_end", {"--skip=0x14", "abc.sexp"}, "", "", "", 0},
    {"past_the_end", {"--skip=1000", "abc.sexp"}, "", "", "", 0},
    {"empty", {"--length=0", "abc.sexp"}, "", "", "", 0},
    {"whole_input", {"--skip=0", "--length=20", "abc.sexp"}, "", abc_rows, "", 0},
    {"across_files",
     {"--skip=18", "--length=4", "abc.sexp", "abc.sexp"},
     "",
     "00000012        29 0a                                       |  ).|\n"
     "00000014  28 33                                             |(3|\n",
     "",
     0},
    // Reading stops after the window; a file beyond it is still opened.
    {"missing_file_after_window",
     {"--length=4", "abc.sexp", "missing"},
     "",
     "00000000  28 33 3a 61                                       |(3:a|\n",
     "parenscan: can't open `missing': No such file or directory\n\n",
     1},
    {"decimal_offsets_leading_zero",
     {"--decimal", "--skip=010", "--length=0xa", "abc.sexp"},
     "",
     "00000010                                 64 65 66 29 28 31  |          def)(1|\n"
     "00000016  3a 78 29 0a                                       |:x).|\n",
     "",
     0},
    {"events_inside_only",
     {"--verbose", "--skip=2", "--length=4", "abc.sexp"},
     "",
     "00000002        3a 61                                       |  :a|\n"
     "                   ^ begindata\n"
     "00000004              62 63                                 |    bc|\n"
     "                         ^ enddata\n"
     "00000006                                                    |      |\n",
     "",
     0},
    // The window begins at the first byte of a datum, right after its
    // colon: that byte's event is inside, whether the input comes a byte at
    // a time (a pipe) or in blocks (a file).
    {"datum_begins_at_window",
     {"--verbose", "--skip=2", "--length=3"},
     "5:hello",
     datum_window_rows,
     "",
     0},
    {"datum_begins_at_window_of_a_file",
     {"--verbose", "--skip=2", "--length=3", "datum.sexp"},
     "",
     datum_window_rows,
     "",
     0},
    {"error_at_window_end",
     {"--skip=2", "--length=1"},
     "()!()",
     "00000002        21                                          |  !|\n"
     "                ^                                              ^\n"
     "          Error: bad character detected\n"
     "00000003                                                    |   |\n",
     "",
     0},
    {"tokens_inside_only",
     {"--skip=4"},
     "(ab cd)",
     "cd00000004              63 64 29                              |    cd)|\n",
     "",
     0},
    // A window past the largest offset goes to the end, as in xxd.
    {"past_the_largest_offset",
     {"--skip=5", "--length=18446744073709551615", "abc.sexp"},
     "",
     "00000005                 63 29 28  33 3a 64 65 66 29 28 31  |     c)(3:def)(1|\n"
     "00000010  3a 78 29 0a                                       |:x).|\n",
     "",
     0},
    {"past_the_largest_offset_across_files",
     {"--skip=0x14", "--length=0xffffffffffffffff", "abc.sexp", "abc.sexp"},
     "",
     "00000014  28 33 3a 61 62 63 29 28  33 3a 64 65 66 29 28 31  |(3:abc)(3:def)(1|\n"
     "00000024  3a 78 29 0a                                       |:x).|\n",
     "",
     0},
    // The status of --strict counts the errors of the whole input.
    {"strict_error_outside",
     {"--strict", "--length=2", "close.sexp"},
     "",
     "00000000  28 29                                             |()|\n",
     "",
     2},
};

// Values that are not numbers, and options that do not go together: a line
// that names the option, then the short usage.
const cli_case usage_cases[] = {
    {"skip_not_a_number",
     {"--skip=abc"},
     "",
     "",
     "parenscan: invalid argument `abc' for `--skip'\n" + usage_text,
     1},
    {"skip_negative",
     {"--skip=-1"},
     "",
     "",
     "parenscan: invalid argument `-1' for `--skip'\n" + usage_text,
     1},
    {"skip_trailing_garbage",
     {"--skip=12k"},
     "",
     "",
     "parenscan: invalid argument `12k' for `--skip'\n" + usage_text,
     1},
    {"length_empty",
     {"--length="},
     "",
     "",
     "parenscan: invalid argument `' for `--length'\n" + usage_text,
     1},
    {"length_bare_hex_prefix",
     {"--length=0x"},
     "",
     "",
     "parenscan: invalid argument `0x' for `--length'\n" + usage_text,
     1},
    {"length_too_large",
     {"--length=18446744073709551616"},
     "",
     "",
     "parenscan: invalid argument `18446744073709551616' for `--length'\n" + usage_text,
     1},
    {"skip_without_value",
     {"--skip"},
     "",
     "",
     "parenscan: option `--skip' requires an argument\n" + usage_text,
     1},
    {"skip_with_check",
     {"--skip=1", "--check"},
     "",
     "",
     "parenscan: option `--skip' cannot be used with `--check'\n" + usage_text,
     1},
    {"check_with_length",
     {"--check", "--length=1"},
     "",
     "",
     "parenscan: option `--length' cannot be used with `--check'\n" + usage_text,
     1},
    {"colour_bad_when",
     {"--color=yes"},
     "",
     "",
     "parenscan: invalid argument `yes' for `--color'\n" + usage_text,
     1},
    {"colour_empty_when",
     {"--color="},
     "",
     "",
     "parenscan: invalid argument `' for `--color'\n" + usage_text,
     1},
    {"strict_takes_no_value", {"--strict=1"}, "", "", usage_text, 1},
    {"skip_prefix_only", {"--skipper=1"}, "", "", usage_text, 1},
    // The value of --color is never the next argument.
    {"colour_word_is_file",
     {"--color", "always"},
     "",
     "",
     "parenscan: can't open `always': No such file or directory\n\n",
     1},
};

// Colour: only SGR sequences, which take no columns; none unless asked for
// or on a terminal (see the tmux test for that). Each byte's colour comes
// before it, and before the blank in front of its hex cell.
const std::string bang_colour =
    "\033[2m00000000\033[0m \033[36m 28\033[36m 29\033[36m \033[7m21\033[27m\033[0m"
    "                                          "
    "|\033[36m(\033[36m)\033[36m\033[7m!\033[27m\033[0m|\n"
    "                \033[1;31m^\033[0m                                              "
    "\033[1;31m^\033[0m\n"
    "          \033[1;31mError: bad character detected\033[0m\n"
    "\033[2m00000003\033[0m          \033[36m 28\033[36m 29\033[0m"
    "                                    |   \033[36m(\033[36m)\033[0m|\n";

// Spacing has to match the plain dump once the sequences are taken out. In byte_classes the
// offset, one blank and seven cells of three columns make 8 + 1 + 21 = 30; the 28 blanks and the
// two before the bar bring it to column 60, where the bar of a plain row stands. The input is
// built with its length, 7, because it holds a zero byte at which a plain literal would end. The
// byte under a caret is shown in reverse video, in both the hex and the text column. --check
// writes no sequences even when colour is forced.
const cli_case colour_cases[] = {
    {"piped_by_default", {}, "()!()", bang_plain, "", 0},
    {"auto_in_a_pipe", {"--color=auto"}, "()!()", bang_plain, "", 0},
    {"never", {"--color=never"}, "()!()", bang_plain, "", 0},
    {"always", {"--color=always"}, "()!()", bang_colour, "", 0},
    {"bare_means_always", {"--color"}, "()!()", bang_colour, "", 0},
    {"last_one_counts", {"--color", "--color=never"}, "()!()", bang_plain, "", 0},
    {"events_dim",
     {"--color=always", "--verbose"},
     "(",
     "\033[2m00000000\033[0m \033[36m \033[7m28\033[27m\033[0m"
     "                                                |\033[36m\033[7m(\033[27m\033[0m|\n"
     "          ^ \033[2mopen\033[0m\n"
     "\033[2m00000001\033[0m                                                    | |\n",
     "",
     0},
    // One colour per class: zero byte, printable, white space, other ASCII,
    // 0x80 and above.
    {"byte_classes",
     {"--color=always"},
     std::string("5:\0a \x01\x80", 7),
     "\033[2m00000000\033[0m \033[36m 35\033[36m 3a\033[90m 00\033[36m 61\033[32m 20\033[35m 01"
     "\033[33m 80\033[0m" +
         std::string(28, ' ') +
         "  |\033[36m5\033[36m:\033[90m.\033[36ma\033[32m "
         "\033[35m.\033[33m.\033[0m|\n",
     "",
     0},
    {"no_colour_in_check",
     {"--color=always", "--check"},
     "())",
     "(standard input):1:3: error: unbalanced close parenthesis (byte 2)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
};

// --transport: blocks anywhere a datum may begin, each fault of their text,
// and the options with them. Input on a pipe, a byte at a time; the same from
// a file (read in blocks) is in transport.from_a_file.
const cli_case transport_cases[] = {
    {"block_alone",
     {"--transport"},
     "{KDM6YWJjKQ==}",
     "00000000  28 33 3a 61 62 63 29                              |(3:abc)|\n",
     "",
     0},
    {"block_in_the_middle",
     {"--transport"},
     "(1:a{MzpiY2Q=}1:e)",
     "00000000  28 31 3a 61 33 3a 62 63  64 31 3a 65 29           |(1:a3:bcd1:e)|\n",
     "",
     0},
    {"block_at_the_end",
     {"--transport"},
     "(3:abc){KCk=}",
     "00000000  28 33 3a 61 62 63 29 28  29                       |(3:abc)()|\n",
     "",
     0},
    {"white_space_inside",
     {"--transport"},
     "{KDM6 YWJj\n"
     "KQ= =\t}",
     "00000000  28 33 3a 61 62 63 29                              |(3:abc)|\n",
     "",
     0},
    {"padding_forms",
     {"--transport"},
     "{YQ==}{YWI=}{YWJj}",
     "aababc00000000  61 61 62 61 62 63                                 |aababc|\n",
     "",
     0},
    {"empty_block",
     {"--transport"},
     "({})",
     "00000000  28 29                                             |()|\n",
     "",
     0},
    {"brace_decoded_from_a_block",
     {"--transport"},
     "{KHsp}",
     "00000000  28 7b                                             |({|\n"
     "             ^                                                ^\n"
     "          Error: rescanning is not supported\n"
     "00000002        29                                          |  )|\n",
     "",
     0},
    {"brace_in_verbatim_data",
     {"--transport"},
     "3:{a}",
     "00000000  33 3a 7b 61 7d                                    |3:{a}|\n",
     "",
     0},
    {"brace_after_a_token",
     {"--transport"},
     "abc{YQ==}",
     "abca00000000  61 62 63 61                                       |abca|\n",
     "",
     0},
    {"brace_without_the_option",
     {},
     "{YQ==}",
     "00000000  7b                                                |{|\n"
     "          ^                                                  ^\n"
     "          Error: rescanning is not supported\n"
     "YQ==00000001     59 51 3d 3d 7d                                 | YQ==}|\n"
     "                         ^                                        ^\n"
     "          Error: bad character detected\n"
     "00000006                                                    |      |\n",
     "",
     0},
    {"bad_character",
     {"--transport"},
     "{KD!M6YWJjKQ==}",
     "00000000  28 33                                             |(3|\n"
     "             ^                                                ^\n"
     "          Error: bad character in a transport block\n"
     "00000002        3a 61 62 63 29                              |  :abc)|\n",
     "",
     0},
    {"padding_too_early",
     {"--transport"},
     "{K=DM6YWJjKQ==}",
     "00000000  28                                                |(|\n"
     "          ^                                                  ^\n"
     "          Error: misplaced padding in a transport block\n"
     "00000001     33 3a 61 62 63 29                              | 3:abc)|\n",
     "",
     0},
    {"data_after_padding",
     {"--transport"},
     "{YQ==YQ==}",
     "aa00000000  61 61                                             |aa|\n"
     "             ^                                                ^\n"
     "          Error: misplaced padding in a transport block\n"
     "00000002                                                    |  |\n",
     "",
     0},
    {"padding_too_long",
     {"--transport"},
     "{YQ===}",
     "a00000000  61                                                |a|\n"
     "          ^                                                  ^\n"
     "          Error: misplaced padding in a transport block\n"
     "00000001                                                    | |\n",
     "",
     0},
    // A '=' before a group's last value, one short of its padding: the
    // values after it start a new group, not the rest of this one.
    {"value_after_part_of_the_padding",
     {"--transport", "--check"},
     "{KDU6YQ=BiY2Qp}",
     "(standard input):1:9: error: misplaced padding in a transport block (byte 4)\n"
     "(standard input):1:15: error: missing padding in a transport block (byte 7)\n"
     "(standard input):1:13: error: input ends inside a list (byte 7)\n",
     "parenscan: 3 syntax errors in 1 of 1 file\n\n",
     2},
    {"padding_bits",
     {"--transport"},
     "{YR==}",
     "a00000000  61                                                |a|\n"
     "          ^                                                  ^\n"
     "          Error: nonzero padding bits in a transport block\n"
     "00000001                                                    | |\n",
     "",
     0},
    {"missing_padding",
     {"--transport"},
     "{YQ}",
     "a00000000  61                                                |a|\n"
     "          ^                                                  ^\n"
     "          Error: missing padding in a transport block\n"
     "00000001                                                    | |\n",
     "",
     0},
    {"incomplete_group",
     {"--transport"},
     "{YWJjZ}",
     "abc00000000  61 62 63                                          |abc|\n"
     "                ^                                              ^\n"
     "          Error: incomplete group in a transport block\n"
     "00000003                                                    |   |\n",
     "",
     0},
    {"ends_inside",
     {"--transport"},
     "(1:a{YWJj",
     "abc00000000  28 31 3a 61 61 62 63                              |(1:aabc|\n"
     "                            ^                                      ^\n"
     "          Error: input ends inside a transport block\n"
     "00000007                                                    |       |\n",
     "",
     0},
    {"ends_inside_strict",
     {"--transport", "--strict"},
     "(1:a{KDM6YWJj",
     "00000000  28 31 3a 61 28 33 3a 61  62 63                    |(1:a(3:abc|\n"
     "                                      ^                               ^\n"
     "          Error: input ends inside a transport block\n"
     "0000000a                                                    |          |\n"
     "                                      ^                               ^\n"
     "          Error: input ends inside a list\n"
     "0000000a                                                    |          |\n",
     "",
     2},
    {"faults_before_one_byte",
     {"--transport"},
     "({!!YQ==})",
     "a00000000  28 61                                             |(a|\n"
     "             ^                                                ^\n"
     "          Error: bad character in a transport block\n"
     "00000002                                                    |  |\n"
     "             ^                                                ^\n"
     "          Error: bad character in a transport block\n"
     "00000002        29                                          |  )|\n",
     "",
     0},
    {"fault_with_no_byte",
     {"--transport"},
     "{!}",
     "          Error: bad character in a transport block\n",
     "",
     0},
    // A token's characters are echoed before the row that shows them, also
    // the one a fault is reported at.
    {"fault_before_a_token",
     {"--transport"},
     "{!YWJj}",
     "a00000000  61                                                |a|\n"
     "          ^                                                  ^\n"
     "          Error: bad character in a transport block\n"
     "bc00000001     62 63                                          | bc|\n",
     "",
     0},
    {"fault_inside_a_token",
     {"--transport"},
     "{YW!Jj}",
     "ab00000000  61 62                                             |ab|\n"
     "             ^                                                ^\n"
     "          Error: bad character in a transport block\n"
     "c00000002        63                                          |  c|\n",
     "",
     0},
    // The brace of a block is no item: what the block decodes to comes
    // after a display hint, and is what the hint is judged by.
    {"hint_before_a_block_of_a_token", {"--transport", "--check"}, "[x]{YWJj}", "", "", 0},
    {"hint_before_a_block_of_a_list",
     {"--transport", "--check"},
     "[x]{KCk=}",
     "(standard input):1:5: error: display hint without a string (byte 3)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    {"hint_before_an_empty_block",
     {"--transport", "--check"},
     "[x]{}()",
     "(standard input):1:6: error: display hint without a string (byte 3)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    {"empty_block_in_a_hint",
     {"--transport", "--check"},
     "[{}]",
     "(standard input):1:4: error: empty display hint (byte 1)\n"
     "(standard input):1:4: error: display hint without a string (byte 1)\n",
     "parenscan: 2 syntax errors in 1 of 1 file\n\n",
     2},
    // The byte order mark is looked for in the first bytes of the stream:
    // those of a block that begins the input, but not those of a second.
    {"byte_order_mark_in_a_block",
     {"--transport", "--check"},
     "{77u/KCk=}",
     "(standard input):1:2: error: byte order mark at the start of the input (byte 0)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    {"byte_order_mark_before_a_block",
     {"--transport", "--check"},
     "\xef\xbb\xbf{KCk=}",
     "(standard input):1:1: error: byte order mark at the start of the input (byte 0)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    {"byte_order_mark_over_two_blocks",
     {"--transport", "--check"},
     "{7w==}{u78oKQ==}",
     "(standard input):1:2: error: bad character detected (byte 0)\n"
     "(standard input):1:8: error: bad character detected (byte 1)\n"
     "(standard input):1:9: error: bad character detected (byte 2)\n",
     "parenscan: 3 syntax errors in 1 of 1 file\n\n",
     2},
    {"verbose",
     {"--transport", "--verbose"},
     "(1:a{MzpiY2Q=})",
     "00000000  28                                                |(|\n"
     "          ^ open\n"
     "00000001     31 3a 61                                       | 1:a|\n"
     "                   ^ begindata\n"
     "00000004                                                    |    |\n"
     "                   ^ enddata\n"
     "00000004              33 3a 62                              |    3:b|\n"
     "                            ^ begindata\n"
     "00000007                       63  64                       |       cd|\n"
     "                                   ^ enddata\n"
     "00000009                              29                    |         )|\n"
     "                                      ^ close\n"
     "0000000a                                                    |          |\n",
     "",
     0},
    {"window",
     {"--transport", "--skip=4", "--length=3"},
     "(1:a{MzpiY2Q=}1:e)",
     "00000004              33 3a 62                              |    3:b|\n",
     "",
     0},
    {"window_over_a_fault",
     {"--transport", "--skip=2"},
     "{KD!M6YWJjKQ==}",
     "00000002        3a 61 62 63 29                              |  :abc)|\n",
     "",
     0},
    {"colour",
     {"--transport", "--color=always"},
     "{KD!M6YWJjKQ==}",
     "\033[2m00000000\033[0m \033[36m 28\033[36m \033[7m33\033[27m\033[0m                          "
     "                   |\033[36m(\033[36m\033[7m3\033[27m\033[0m|\n"
     "             \033[1;31m^\033[0m                                                "
     "\033[1;31m^\033[0m\n"
     "          \033[1;31mError: bad character in a transport block\033[0m\n"
     "\033[2m00000002\033[0m       \033[36m 3a\033[36m 61\033[36m 62\033[36m 63\033[36m 29\033[0m  "
     "                            |  \033[36m:\033[36ma\033[36mb\033[36mc\033[36m)\033[0m|\n",
     "",
     0},
    {"strict_clean",
     {"--transport", "--strict"},
     "({KDM6YWJjKQ==})",
     "00000000  28 28 33 3a 61 62 63 29  29                       |((3:abc))|\n",
     "",
     0},
    {"check_places_as_written",
     {"--transport", "--check"},
     "(1:a\n"
     " {KDM6\n"
     " YW!Jj{KQ==}\n",
     "(standard input):3:4: error: bad character in a transport block (byte 10)\n"
     "(standard input):3:7: error: bad character in a transport block (byte 12)\n"
     "(standard input):3:13: error: input ends inside a list (byte 13)\n",
     "parenscan: 3 syntax errors in 1 of 1 file\n"
     "\n",
     2},
    {"check_decoded_brace_and_padding",
     {"--transport", "--check"},
     "{KHsp}\n"
     "{YQ}",
     "(standard input):1:3: error: rescanning is not supported (byte 1)\n"
     "(standard input):2:4: error: missing padding in a transport block (byte 4)\n",
     "parenscan: 2 syntax errors in 1 of 1 file\n"
     "\n",
     2},
    {"check_fault_with_no_byte",
     {"--transport", "--check"},
     "{!}",
     "(standard input):1:2: error: bad character in a transport block (byte 0)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n"
     "\n",
     2},
    {"check_ends_inside",
     {"--transport", "--check"},
     "(\n"
     "{KDM6\n"
     "YWJj",
     "(standard input):3:4: error: input ends inside a transport block (byte 7)\n"
     "(standard input):3:3: error: input ends inside a list (byte 7)\n",
     "parenscan: 2 syntax errors in 1 of 1 file\n"
     "\n",
     2},
    {"with_assume_hex",
     {"--transport", "--assume-hex"},
     "",
     "",
     "parenscan: option `--transport' cannot be used with `--assume-hex'\n" + usage_text,
     1},
};

// What --strict and --check hold display hints and length prefixes to, and
// the byte order mark at the start of a file: from standard input (a pipe,
// read a byte at a time) and from files (read in blocks).
const std::string rfc_malformed = "(foo[bar])\n[bar]\n[]abc\n4\"abc\"\n2#616263#\n";

// A display hint is judged by what comes next, so its error is placed there and not at the bracket
// that closed it. In `(foo[bar])' the list ends instead of a string following, and the error is at
// the `)', byte 9. In `[bar]', newline, `[]' it is at the second `[', byte 17. A length prefix is
// compared when the literal closes: `4"abc"' has three bytes, so the closing quote, byte 28,
// carries the error. For hex and base64 the decoded bytes count: `3|YWJj|' and `2#61 62#' are well
// formed. The plain dump reports none of this.
const cli_case hint_and_length_cases[] = {
    {"malformed",
     {"--check"},
     rfc_malformed,
     "(standard input):1:10: error: display hint without a string (byte 9)\n"
     "(standard input):3:1: error: display hint without a string (byte 17)\n"
     "(standard input):3:2: error: empty display hint (byte 18)\n"
     "(standard input):4:6: error: length prefix does not match the literal (byte 28)\n"
     "(standard input):5:9: error: length prefix does not match the literal (byte 38)\n",
     "parenscan: 5 syntax errors in 1 of 1 file\n\n",
     2},
    {"malformed_without_check",
     {},
     rfc_malformed,
     "foobarbar00000000  28 66 6f 6f 5b 62 61 72  5d 29 0a 5b 62 61 72 5d  |(foo[bar]).[bar]|\n"
     "abc00000010  0a 5b 5d 61 62 63 0a 34  22 61 62 63 22 0a 32 23  |.[]abc.4\"abc\".2#|\n"
     "00000020  36 31 36 32 36 33 23 0a                           |616263#.|\n",
     "",
     0},
    {"hint_in_the_dump",
     {"--strict"},
     "(foo[bar])",
     "foobar00000000  28 66 6f 6f 5b 62 61 72  5d 29                    |(foo[bar])|\n"
     "                                      ^                               ^\n"
     "          Error: display hint without a string\n"
     "0000000a                                                    |          |\n",
     "",
     2},
    {"well_formed",
     {"--check"},
     "([\"text/plain\"]\"hi\" [a] b 3|YWJj| 2#61 62# 5:hello)",
     "",
     "",
     0},
    {"byte_order_mark_in_the_dump",
     {"--strict"},
     "\xef\xbb\xbf()",
     "00000000  ef                                                |.|\n"
     "          ^                                                  ^\n"
     "          Error: byte order mark at the start of the input\n"
     "00000001     bb bf 28 29                                    | ..()|\n",
     "",
     2},
    {"byte_order_mark_without_strict",
     {},
     "\xef\xbb\xbf",
     "00000000  ef                                                |.|\n"
     "          ^                                                  ^\n"
     "          Error: bad character detected\n"
     "00000001     bb                                             | .|\n"
     "             ^                                                ^\n"
     "          Error: bad character detected\n"
     "00000002        bf                                          |  .|\n"
     "                ^                                              ^\n"
     "          Error: bad character detected\n"
     "00000003                                                    |   |\n",
     "",
     0},
    {"byte_order_mark_cut_short",
     {"--check"},
     "\xef\xbb",
     "(standard input):1:1: error: bad character detected (byte 0)\n"
     "(standard input):1:2: error: bad character detected (byte 1)\n",
     "parenscan: 2 syntax errors in 1 of 1 file\n\n",
     2},
    // At the start of each file, not after it.
    {"byte_order_mark_in_files",
     {"--check", "bom.sexp", "abc.sexp", "bom.sexp"},
     "",
     "bom.sexp:1:1: error: byte order mark at the start of the input (byte 0)\n"
     "bom.sexp:1:1: error: byte order mark at the start of the input (byte 0)\n",
     "parenscan: 2 syntax errors in 2 of 3 files\n\n",
     2},
    {"byte_order_mark_in_a_hex_dump",
     {"--check", "--assume-hex"},
     "ef bb bf 28 29",
     "(standard input):1:1: error: byte order mark at the start of the input (byte 0)\n",
     "parenscan: 1 syntax error in 1 of 1 file\n\n",
     2},
    // A hex dump cut short inside the mark: its bytes first, then where
    // decoding stopped.
    {"byte_order_mark_cut_short_in_a_hex_dump",
     {"--check", "--assume-hex"},
     "ef bb b",
     "(standard input):1:1: error: bad character detected (byte 0)\n"
     "(standard input):1:4: error: bad character detected (byte 1)\n"
     "(standard input):1:7: error: error reading second hex nibble (byte 2)\n",
     "parenscan: 3 syntax errors in 1 of 1 file\n\n",
     1},
    {"byte_order_mark_before_the_window",
     {"--strict", "--skip=2", "bom.sexp"},
     "",
     "00000002        bf 28 33 3a 61 62  63 29 0a                 |  .(3:abc).|\n",
     "",
     2},
};

// File names in a case are relative to the data directory.
void run_case(const cli_case &c) {
    // The tables reach the program only through this call. The single tests further down call
    // run_program themselves, because they make their inputs or surroundings at run time: a
    // scratch file, a terminal, an environment variable or a working directory, none of which a
    // table can spell out as constants.
    expect_cli_run(parenscan, c, data_dir);
}

// Each table a suite of its own: ctest shows parenscan.window.output/at_the_end.
// The single tests below join a table's suite through its fixture (TEST_F), as
// GoogleTest wants one fixture a suite; they do not call GetParam().
CLI_TABLE(worked, output, worked_examples, run_case(GetParam()));
CLI_TABLE(options, output, option_cases, run_case(GetParam()));
// This fixture also carries names_escaped, which needs file names with newlines and escape bytes
// in them. It makes those files itself instead of keeping them in the data directory.
CLI_TABLE(files, output, file_cases, run_case(GetParam()));
CLI_TABLE(hex_input, output, hex_input_cases, run_case(GetParam()));
CLI_TABLE(literal_input, output, literal_cases, run_case(GetParam()));
// Each row here compares the dump as well as the status, because --strict changes both: it adds
// error lines to the dump, and each of them cuts a row. A change to the row layout therefore has
// to be carried into close_rows and the rows of this table too.
CLI_TABLE(strict_status, output, strict_cases, run_case(GetParam()));
CLI_TABLE(check_mode, output, check_cases, run_case(GetParam()));
// The byte order mark is one error at its first byte under --strict or --check, and its other two
// bytes are then passed over without a report. Without those options each of the three is a bad
// character. Only all three bytes make a mark: `ef bb' alone gives two bad characters. The mark is
// looked for at the start of each file, so bom.sexp is reported both times in
// byte_order_mark_in_files, although abc.sexp stands between. A window that hides the mark does
// not change the status 2.
CLI_TABLE(hints_and_lengths, output, hint_and_length_cases, run_case(GetParam()));
// A window limits what is shown, not what is scanned: with --strict an error outside it still
// gives status 2, and a datum that begins before it is still followed. Offsets run over all the
// files together, so --skip=18 --length=4 shows two bytes of each of two 20-byte files. A leading
// zero is decimal, 0x is hexadecimal: --skip=010 --length=0xa shows bytes 10 to 19. The end of the
// window must not wrap: 5 + 18446744073709551615 in 64 bits would be 4, yet the expected dump goes
// to the end of the input.
CLI_TABLE(window, output, window_cases, run_case(GetParam()));
// The arguments are refused before anything is dumped, so standard output is empty in all these
// rows. The largest number accepted is 18446744073709551615, which window_cases uses; one more is
// refused here. --skip and --length may take their value from the next argument, --color only
// after `=': in `--color always' the second word is opened as a file, and as it does not exist,
// the message is that of a missing file and not the usage.
CLI_TABLE(usage_error, output, usage_cases, run_case(GetParam()));
// Has to stand above the tests that name this fixture, since TEST_F derives a class from it; the
// same goes for files, check_mode and transport. Three tests join this one, for NO_COLOR, for TERM
// and for the comparison of a coloured dump with the plain one.
CLI_TABLE(colour, output, colour_cases, run_case(GetParam()));
// Offsets and cells show decoded bytes: `{KDM6YWJjKQ==}' is the seven bytes of `(3:abc)', and the
// braces take no offset. A fault in the block's text has no byte of its own. It is shown at the
// decoded byte that comes next: after `KD' one byte is complete, so a `!' there is put at byte 1.
// If none follows, it is shown at the last byte, as for `{YQ}'; for `{!}' there is no byte at all
// and the error line stands without carets. A brace that was itself decoded from a block does not
// open another one.
CLI_TABLE(transport, output, transport_cases, run_case(GetParam()));

// The same cases from a file, which the source reads in blocks: the same
// output, but for the name.
TEST_F(transport, from_a_file) {
    // One scratch file is enough for the whole table, because the program has ended before the
    // next case writes the file again. Cases with no input leave it empty.
    std::string dir = make_scratch_dir("parenscan-transport");
    // Goes through the table directly and not through GetParam(), which a TEST_F does not have.
    // All cases therefore share one test, and the checks below use EXPECT and print c.name, so
    // that one failing case neither hides the rest nor stays unnamed.
    for (const cli_case &c : transport_cases) {
        write_file(dir + "/in", c.input);
        // The case is const, so its arguments are copied before the path is added. The path goes
        // last because the first argument that is not an option ends the options; in front of them
        // it would turn --transport and the others into file names.
        std::vector<std::string> args = c.args;
        args.push_back(dir + "/in");
        run_result r = run_program(parenscan, args);
        std::string want = c.out;
        // Each pass replaces one occurrence and searches again from the start; 16 is the length of
        // `(standard input)'. The loop ends because the path put in does not contain that text. A
        // case such as check_ends_inside has the name in two lines and takes two passes. In dumps,
        // which name no input, nothing is replaced.
        for (size_t at; (at = want.find("(standard input)")) != std::string::npos;)
            want.replace(at, 16, dir + "/in");
        // Offsets, lines and columns must come out the same although the bytes now arrive in
        // blocks, so a block boundary cannot be allowed to show in them. The row with_assume_hex
        // is refused before any file is read and expects empty output and status 1 here too.
        EXPECT_EQ(r.out, want) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
}

// Blocks of every size up to a few KiB, their text broken into lines, over
// many input blocks: the dump of the transport form is that of the decoded
// bytes, in every mode, and --check finds what it finds in those bytes.
TEST_F(transport, dump_is_that_of_the_decoded_bytes) {
    // Two files with the same meaning are built side by side: `plain' holds the bytes, `wrapped'
    // the same bytes with two of every three items as transport blocks. The expected output is
    // then what the program prints for `plain', so this test needs no dump written out by hand.
    std::string dir = make_scratch_dir("parenscan-transport-large");
    std::string plain, wrapped;
    for (int i = 0; i < 400; ++i) {
        // An item is a list of two data, `4:item' and one whose length is the running number. For
        // i = 7 it is `(4:item7:ahovcjq)'; for i = 0 the second datum is empty. The number serves
        // as the length prefix, so the loop below has to add exactly i letters, or the scanner
        // would take the rest of the input in the wrong place.
        std::string item = "(4:item" + std::to_string(i) + ":";
        for (int k = 0; k < i; ++k)
            item += static_cast<char>('a' + (i * k) % 26);
        item += ")";
        // Holds for i = 7, 57, 107 and so on to 357, eight times in 400 items; the count of lines
        // at the end of the test depends on it. The `!' stands outside the list, where it is a bad
        // character and leaves the lists balanced. Three of the eight, 57, 207 and 357, are in
        // items left bare below, the other five inside blocks.
        if (i % 50 == 7) item += "!"; // an error now and then
        plain += item;
        std::string text = base64(item);
        // Breaks the base64 text into lines of 76 characters. The step is 77 because each newline
        // put in moves the rest by one: after the one at 76, the next 76 characters end just
        // before 153. As k must be below the size, a text of exactly 76 characters gets no newline
        // at its end.
        for (size_t k = 76; k < text.size(); k += 77)
            text.insert(k, "\n");
        // Every third item stays as it is, so that blocks and plain text alternate in one stream:
        // the scanner goes from a block to the next one for i = 1 and 2, and back to plain bytes
        // for i = 3. The closing brace follows the last character of the text directly.
        wrapped += i % 3 == 0 ? item : "{" + text + "}";
    }
    write_file(dir + "/plain", plain);
    write_file(dir + "/wrapped", wrapped);
    // The four sets cover the plain dump, the events, the structure checks and a window. The items
    // add up to 84498 bytes (9 + digits + i for each, and eight `!'), so the window from 70000 for
    // 300 bytes lies well inside the decoded input. If the items are made shorter, the window has
    // to move, or both dumps would be empty and equal.
    for (const std::vector<std::string> &extra : {std::vector<std::string>{},
                                                  {"--verbose"},
                                                  {"--strict"},
                                                  {"--skip=70000", "--length=300"}}) {
        // Both command lines start from the same options; only the second gets --transport, put in
        // front, and each gets its file last. Whatever differs in the output then comes from
        // reading the blocks.
        std::vector<std::string> a = extra, b = extra;
        a.push_back(dir + "/plain");
        b.insert(b.begin(), "--transport");
        b.push_back(dir + "/wrapped");
        run_result want = run_program(parenscan, a), got = run_program(parenscan, b);
        // The dump does not name its input, so the two can be compared without replacing anything.
        // Equal output means that offsets, row cuts and token echoes all follow the decoded bytes,
        // wherever the blocks begin and end. The message prints the options, as the loop has no
        // other name for its rounds.
        EXPECT_EQ(got.out, want.out) << testing::PrintToString(extra);
        EXPECT_EQ(got.status, want.status);
    }
    // --check is run on the wrapped file only: its lines hold the file's name and the places as
    // written in it, so they could not equal those of the plain file.
    run_result check = run_program(parenscan, {"--transport", "--check", dir + "/wrapped"});
    EXPECT_EQ(check.status, 2);
    // One line for each `!' added above. The summary goes to standard error and is not among the
    // lines counted. A block whose text was misread, or a length that no longer fitted its datum,
    // would add lines to the eight.
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 8);
}

// NO_COLOR keeps --color=auto plain; --color=always wins over it.
TEST_F(colour, no_color_variable) {
    // The same options serve both runs, so the variable is set in each and only the argument
    // differs.
    run_options opts;
    opts.input = "()!()";
    opts.env = {{"NO_COLOR", "1"}};
    EXPECT_EQ(run_program(parenscan, {}, opts).out, bang_plain);
    EXPECT_EQ(run_program(parenscan, {"--color=always"}, opts).out, bang_colour);
}

// On a terminal that TERM does not name, or calls dumb, auto colours nothing
// (an unset TERM: see the tmux test); --color=always still does.
TEST_F(colour, dumb_terminal) {
    // The expected dump is held by reference. That is sound here because bang_plain and
    // bang_colour are defined at namespace scope and live longer than this array; a row should
    // name such a string.
    struct term_case {
        const char *term;
        std::vector<std::string> args;
        const std::string &out;
    };
    // Without an option the terminal decides, and only xterm gets colour. An empty TERM counts
    // like dumb. The last two rows keep those terminals and ask for colour outright, which wins,
    // whether written --color or --color=always.
    const term_case cases[] = {
        {"xterm", {}, bang_colour},     {"dumb", {}, bang_plain},
        {"", {}, bang_plain},           {"dumb", {"--color=always"}, bang_colour},
        {"", {"--color"}, bang_colour},
    };
    for (const term_case &c : cases) {
        run_options opts;
        opts.input = "()!()";
        // In auto mode colour also depends on where standard output goes: the same input into a
        // pipe is expected plain in colour_cases. Without a terminal here the xterm row could not
        // come out coloured.
        opts.stdout_terminal = true;
        // NO_COLOR is given with an empty value, and the xterm row expects colour all the same:
        // only a value that is not empty switches auto off, as the `1' in the test above does.
        opts.env = {{"TERM", c.term}, {"NO_COLOR", ""}};
        run_result r = run_program(parenscan, c.args, opts);
        EXPECT_EQ(r.out, c.out) << "TERM=" << c.term << " " << testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 0);
    }
}

// A name can neither break a line nor send a terminal its sequences: in a
// diagnostic a name with a control byte is escaped, backslashes too, and
// any other name is written as it is; in a --check line every backslash is
// escaped as well, so that no two names give the same line.
TEST_F(files, names_escaped) {
    // The file name as it is on disk, and its two written forms: in a diagnostic on standard error
    // and at the head of a --check line.
    struct name_case {
        std::string name;
        std::string in_diagnostic;
        std::string in_check_line;
    };
    // The second and the fifth name show why the forms differ. `a', newline, `b' and `a',
    // backslash, `n', `b' give the same text in a diagnostic, but in a --check line the second has
    // two backslashes, so whoever reads the lines can tell them apart. In the fourth name a
    // control byte is present, so its backslash is doubled in the diagnostic too. Bytes from 0x80
    // up are no control bytes here, and the UTF-8 name stays as it is.
    const name_case cases[] = {
        {"plain", "plain", "plain"},
        {"a\\b", "a\\b", "a\\\\b"},
        {"a\nb", "a\\nb", "a\\nb"},
        {"a\\\nb", "a\\\\\\nb", "a\\\\\\nb"},
        {"a\\nb", "a\\nb", "a\\\\nb"},
        {"\x1b]0;title\x07 \x1b[2J", "\\x1b]0;title\\x07 \\x1b[2J", "\\x1b]0;title\\x07 \\x1b[2J"},
        {"tab\tcr\r\x7f\x01", "tab\\tcr\\r\\x7f\\x01", "tab\\tcr\\r\\x7f\\x01"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
    };
    const std::string dir = make_scratch_dir("parenscan-names");
    // The same relative name is used from both directories: in `with' the file exists, in
    // `without' nothing is ever written, so it cannot be opened. Running from inside them keeps
    // the scratch path out of the messages, which then hold just the escaped name.
    const std::string with = dir + "/with", without = dir + "/without";
    // Asserted and not merely expected, since all the runs below need both directories as their
    // working directory.
    ASSERT_EQ(mkdir(with.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(without.c_str(), 0700), 0);
    for (const name_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        // The third byte closes a list that is not open, so --check prints exactly one line, with
        // the name at its head and 1:3, byte 2, behind it.
        write_file(with + "/" + c.name, "())");
        run_options opts;
        opts.cwd = with;
        run_result r = run_program(parenscan, {"--check", c.name}, opts);
        EXPECT_EQ(r.out, c.in_check_line + ":1:3: error: unbalanced close parenthesis (byte 2)\n");
        EXPECT_EQ(r.status, 2);

        // Only the directory changes for the second run. The name is the same, now without a file
        // behind it, which brings out the diagnostic form.
        opts.cwd = without;
        r = run_program(parenscan, {c.name}, opts);
        EXPECT_EQ(r.err,
                  "parenscan: can't open `" + c.in_diagnostic + "': No such file or directory\n\n");
        EXPECT_EQ(r.status, 1);

        // Third run: the file is input and standard output at once. It has to come last for each
        // name, because the output settings stay in opts for any run after them. The next name
        // starts with fresh options.
        opts.cwd = with;
        opts.stdout_path = with + "/" + c.name;
        // Appending keeps the three bytes already in the file; opening it for plain writing could
        // empty it before the program looked at it. The program is expected to refuse such a file,
        // since a dump added to its own input would go on feeding itself.
        opts.stdout_append = true;
        r = run_program(parenscan, {c.name}, opts);
        EXPECT_EQ(r.err, "parenscan: input file `" + c.in_diagnostic + "' is the output file\n\n");
        EXPECT_EQ(r.status, 1);
    }
}

// Stripped of its SGR sequences, a coloured dump is the plain one, in every
// mode and for rows cut anywhere.
TEST_F(colour, strips_to_plain) {
    // The first 600 bytes take in every byte value. Writing i as 7q + r, the value is 4q + 37r
    // modulo 256: r = 0 to 3 reaches the four remainders modulo 4, and q = 0 to 63 all values
    // within each. The escape byte 0x1b is among them, at i = 304. It has to appear as a dot in
    // the dump, or the loop below would take it for the start of a colour sequence.
    std::string input;
    for (int i = 0; i < 600; ++i)
        input += static_cast<char>((i * 37 + i / 7) % 256);
    // The pattern above meets literals only by chance, so a fixed tail adds a hint, a string with
    // a short escape, a hex literal with a bad digit, base64 with a bad character and two lengths
    // of zero. Their errors cut rows close together, where coloured and plain spacing could drift
    // apart.
    input += "(3:abc[x](\"\\x4\" #6g# |Y!|) 0: 00:";
    // The windows are chosen to cut rows: 100 is 6 * 16 + 4, so the first row starts at its fifth
    // cell, and --skip=7 starts at the eighth, the last one before the wider gap in the middle of
    // a row.
    for (const std::vector<std::string> &extra : {std::vector<std::string>{},
                                                  {"--verbose"},
                                                  {"--strict", "--verbose"},
                                                  {"--skip=100", "--length=300"},
                                                  {"--decimal", "--skip=7"}}) {
        run_options opts;
        opts.input = input;
        std::vector<std::string> args = extra;
        // The plain run comes first because the option for colour is then added to the same list;
        // the two command lines differ in nothing else. It stays plain without an option, as
        // output that is not a terminal gets no colour by default.
        run_result plain = run_program(parenscan, args, opts);
        args.push_back("--color=always");
        run_result coloured = run_program(parenscan, args, opts);
        std::string stripped;
        // Copies the output without its sequences, with i jumping over each one. For the sequence
        // that makes an error bold red, m is i + 6: the check looks at the four characters `1;31'
        // from i + 2 on, and setting i to m lets the loop's own step go on behind the `m'.
        for (size_t i = 0; i < coloured.out.size(); ++i) {
            if (coloured.out[i] == '\033') {
                size_t m = coloured.out.find('m', i);
                // Must hold before m is used: npos as the bound would send the next loop past the
                // end of the output. It also catches a sequence that is cut off at the end of the
                // dump.
                ASSERT_NE(m, std::string::npos);
                // Only digits and semicolons may stand before the `m'. A sequence that moves the
                // cursor or clears the screen ends in another letter, which is met here and fails
                // the test. The cast is needed because isdigit is undefined for a negative char,
                // and the output may hold such bytes.
                for (size_t k = i + 2; k < m; ++k)
                    ASSERT_TRUE(isdigit(static_cast<unsigned char>(coloured.out[k])) ||
                                coloured.out[k] == ';')
                        << "not an SGR sequence at " << i;
                i = m;
                continue;
            }
            stripped += coloured.out[i];
        }
        // Any column lost or added beside a sequence shows up here, for all rows at once, and the
        // order of token echoes, rows, carets and error lines is compared with it.
        EXPECT_EQ(stripped, plain.out) << testing::PrintToString(extra);
        EXPECT_EQ(coloured.status, plain.status);
    }
}

// Peak resident set of parenscan --check over a file, in KiB, and its status.
std::pair<long, int> check_peak_rss(const std::string &path) {
    // Size and status come from one run, so a small figure cannot come from a run that gave up
    // early without the status telling so.
    const run_result r = run_program(parenscan, {"--check", path});
    return {r.peak_rss_kib, r.status};
}

// Ten million open lists are a count, not a stack: the memory of the run
// does not grow with the depth.
TEST_F(check_mode, deep_nesting_in_flat_memory) {
    std::string dir = make_scratch_dir("parenscan-deep");
    // The baseline: twenty bytes of input, so what it uses is the program and its libraries
    // themselves. The limits below are set against it and not against a fixed number, which would
    // differ from one system or build to the next.
    write_file(dir + "/shallow", std::string(10, '(') + std::string(10, ')'));
    write_file(dir + "/deep", std::string(10000000, '(') + std::string(10000000, ')'));
    // Ten million lists that are never closed. The depth is at its largest when the input ends,
    // and the error about the open list has to be made from it at that point.
    write_file(dir + "/open", std::string(10000000, '('));
    auto shallow = check_peak_rss(dir + "/shallow");
    auto deep = check_peak_rss(dir + "/deep");
    auto open = check_peak_rss(dir + "/open");
    // The statuses show that the depth was really counted: ten million closes must bring it back
    // to exactly zero for status 0, and without them the run must end with 2.
    EXPECT_EQ(shallow.second, 0);
    EXPECT_EQ(deep.second, 0);
    EXPECT_EQ(open.second, 2);
    // The margin of 1024 KiB is tight on purpose. Even one bit for each open list would take
    // 10000000 / 8 = 1250000 bytes, about 1220 KiB, and go over it. So would keeping the input,
    // which is about 20 MB for `deep' and 10 MB for `open'.
    EXPECT_LT(deep.first, shallow.first + 1024) << "KiB";
    EXPECT_LT(open.first, shallow.first + 1024) << "KiB";
}

} // namespace
