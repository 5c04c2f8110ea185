// parenscan: annotated hex dump of S-expressions, with a caret under every
// byte that breaks the syntax.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "output.h"
#include "same_file.h"
#include "scanner.h"
#include "source.h"

namespace {

constexpr const char version_text[] = "parenscan (Tarnwick) 1.5.2\n"
                                      "Copyright (C) 2026 the Tarnwick authors.\n"
                                      "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                      "This is free software: you are free to change and "
                                      "redistribute it.\n"
                                      "There is NO WARRANTY, to the extent permitted by law.\n";

constexpr const char help_text[] = "\n"
                                   "Usage: parenscan [OPTIONS] [file]\n"
                                   "Debug tool for S-expressions\n"
                                   "\n"
                                   "  --decimal     Print offsets using decimal notation\n"
                                   "  --assume-hex  Assume input is a hex dump\n"
                                   "  --advanced    Print file in advanced format\n"
                                   "  --verbose     Show what we are doing\n"
                                   "  --version     Print version of the program and exit\n"
                                   "  --help        Display this help and exit\n"
                                   "\n"
                                   "Report bugs to <bugs@tarnwick.example.org>.\n";

constexpr const char usage_text[] = "usage: parenscan [OPTIONS] [file]\n"
                                    "       (use --help to display options)\n";

// A full disk or a closed standard output must not end in success.
int finish_output() {
    if (out_flush() == 0) return 0;
    logit("error writing output: %s\n", strerror(errno));
    return 1;
}

[[noreturn]] void print_version(int with_help) {
    out_puts(version_text);
    if (with_help) out_puts(help_text);
    exit(finish_output());
}

[[noreturn]] void print_usage() {
    fputs(usage_text, stderr);
    exit(1);
}

// Input is read in large blocks; the streams are read one after another, so
// one buffer serves them all.
char input_buffer[1 << 16];

int scan_stream(FILE *in) {
    setvbuf(in, input_buffer, _IOFBF, sizeof input_buffer);
    return parse_and_print(in, no_datum_hooks);
}

} // namespace

int main(int argc, char **argv) {
    int i = argc > 0 ? 1 : 0; // an empty argument vector has no name to skip
    while (i < argc && strncmp(argv[i], "--", 2) == 0) {
        const char *arg = argv[i];
        if (strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(arg, "--version") == 0)
            print_version(0);
        else if (strcmp(arg, "--help") == 0)
            print_version(1);
        else if (strcmp(arg, "--verbose") == 0)
            verbose = 1;
        else if (strcmp(arg, "--decimal") == 0)
            decimal = 1;
        else if (strcmp(arg, "--assume-hex") == 0)
            assume_hex = 1;
        else if (strcmp(arg, "--advanced") == 0)
            advanced = 1;
        else
            print_usage();
        ++i;
    }

    // On a terminal, rows show line by line as stdio would show them.
    // Elsewhere the output buffer does all the buffering, and stdio passes
    // each full buffer on in one write instead of copying part of it first.
    if (isatty(STDOUT_FILENO))
        out_set_unbuffered(1);
    else
        setvbuf(stdout, nullptr, _IONBF, 0);

    int failed = 0;
    if (i == argc) {
        failed = refuse_output_as_input(stdin, "-") || scan_stream(stdin) != 0;
    } else {
        for (; i < argc; ++i) {
            FILE *in = fopen(argv[i], "rb");
            if (!in) {
                logit("can't open `%s': %s\n", argv[i], strerror(errno));
                failed = 1;
                continue;
            }
            if (refuse_output_as_input(in, argv[i]) || scan_stream(in) != 0) failed = 1;
            fclose(in);
        }
    }
    if (finish_output() != 0) failed = 1;
    return failed;
}
