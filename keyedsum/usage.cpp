/*
 * Writes the fixed version, help and usage texts and ends the process, so control never returns to
 * the caller. The version and help go to standard output through stdio, are flushed and end with
 * status 0; a failed write or flush leaves through write_failed() instead. The usage line goes
 * through diagnostic() to standard error and ends with status 1. The lines that name the program
 * take that name from program() when they are printed, so set_program_name() has to run first for
 * them to show it.
 */
#include "usage.h"

#include <cstdio>

#include "report.h"

namespace {

// Written with fputs, not as a printf format, so a percent sign added here would need no doubling.
constexpr char version_text[] =
    "keyedsum (Tarnwick) 1.5.2\n"
    "Copyright (C) 2026 the Tarnwick authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// After the "Usage:" lines, which name the program as it was started.
constexpr char help_text[] =
    "Print or check HMAC-SHA-256 checksums of files under a key.\n"
    "With no FILE or LIST, read standard input; a FILE or LIST of - is a file\n"
    "called \"-\".  Options count only in front of the key, each written in full;\n"
    "the value of --key-file or --jobs may also be the next argument.  A KEY that\n"
    "begins with two hyphens and a letter must follow --; any other KEY that\n"
    "begins with '-' is taken with a warning, and belongs after -- too.\n"
    "\n"
    "  --binary            write each digest as its raw 32 bytes, with no name\n"
    "  -c, --check         read checksum lists and verify the files they name\n"
    "  --key-file=KEYFILE  the key is the bytes of KEYFILE; no KEY operand is taken\n"
    "  --tag               write BSD-style lines: HMAC-SHA256 (FILE) = HEX\n"
    "  --zero              end each line with a zero byte; escape no file name\n"
    "  --keep-going        go on after a file that cannot be opened or read\n"
    "  --jobs=N            hash up to N files at once, on as many threads (0: one per\n"
    "                      processor); the output is the same as with one\n"
    "  --progress          show bytes done, rate and time left on standard error\n"
    "                      while it is a terminal\n"
    "\n"
    "The following five options are useful only when verifying checksums:\n"
    "  --ignore-missing    do not fail or report status for missing files\n"
    "  --quiet             do not print OK for each successfully verified file\n"
    "  --status            do not output anything, status code shows success\n"
    "  --strict            exit non-zero for improperly formatted checksum lines\n"
    "  --warn              warn about improperly formatted checksum lines\n"
    "\n"
    "  --help              display this help and exit\n"
    "  --version           output version information and exit\n"
    "  --                  end the options: the next argument is the key\n"
    "\n"
    "A LIST holds the lines that keyedsum writes, with or without --tag, or those\n"
    "of 'openssl dgst -sha256 -hmac KEY'.  A KEY on the command line can be seen\n"
    "by other users while keyedsum starts, and stays in the shell's history; a\n"
    "key file does not.\n"
    "\n"
    "Exit status: 0 when every FILE was hashed, or every listed file read and\n"
    "matched; 1 for a usage error, a file that cannot be read or written, or a\n"
    "failed check; 2 when the self-test failed.\n"
    "\n"
    "Report bugs to <bugs@tarnwick.example.org>.\n";

} // namespace

void print_version() {
    // write_failed() without an argument reports errno, so no other call may come between the
    // failed write and it.
    if (fputs(version_text, stdout) == EOF) write_failed();
    flush_output();
    finish(0);
}

// Only the "Usage:" lines pass through printf, one p for each of the four %s; help_text follows
// unformatted. If printf returns a negative count, the || skips fputs, so errno still belongs to
// the write that failed.
void print_help() {
    const char *p = program();
    if (printf("Usage: %s [OPTION]... [--] KEY [FILE]...\n"
               "  or:  %s [OPTION]... --key-file=KEYFILE [FILE]...\n"
               "  or:  %s --check [OPTION]... [--] KEY [LIST]...\n"
               "  or:  %s --check [OPTION]... --key-file=KEYFILE [LIST]...\n",
               p, p, p, p) < 0 ||
        fputs(help_text, stdout) == EOF)
        write_failed();
    // Stdio may still hold the text in its buffer, so a full disk or closed pipe may show only at
    // this flush; it must come before status 0 is given.
    flush_output();
    finish(0);
}

void print_usage(bool point_to_help) {
    const char *p = program();
    diagnostic("usage: %s [--binary] key [filename]\n", p);
    if (point_to_help) diagnostic("Try '%s --help' for more information.\n", p);
    // The function is declared [[noreturn]], so falling off its end would be undefined behaviour;
    // finish() has to stay last on both paths.
    finish(1);
}
