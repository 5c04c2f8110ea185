#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "output.h"
#include "settings.h"
#include "source.h"

run_settings settings;

namespace {

constexpr const char version_text[] = "parenscan (Tarnwick) 1.5.2\n"
                                      "Copyright (C) 2026 the Tarnwick authors.\n"
                                      "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                      "This is free software: you are free to change and "
                                      "redistribute it.\n"
                                      "There is NO WARRANTY, to the extent permitted by law.\n";

// Options too long for the field of 14 have their description on the next
// line, in the same column, as GNU's help texts do.
constexpr const char help_text[] = "\n"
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

constexpr const char usage_text[] = "usage: parenscan [OPTIONS] [file]\n"
                                    "       (use --help to display options)\n";

[[noreturn]] void print_version(int with_help) {
    out_puts(version_text);
    if (with_help) out_puts(help_text);
    out_flush(); // a failed write ends the process there, with status 1
    exit(0);
}

[[noreturn]] void print_usage() {
    fputs(usage_text, stderr);
    exit(1);
}

// A usage error that a line can explain: that line, then the short usage.
[[noreturn]] void usage_error(const char *format, const char *a, const char *b = "") {
    logit(format, a, b);
    print_usage();
}

// A byte offset or count as xxd -s and hexyl --skip take it: decimal, where a
// leading zero changes nothing, or hexadecimal after "0x". Nothing else: no
// sign, no blanks, no unit. Returns false for anything that is not such a
// number or does not fit.
bool parse_count(const char *text, unsigned long &value) {
    int base = 10;
    const char *p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (*p == '\0') return false;
    unsigned long v = 0;
    for (; *p; ++p) {
        int d = hex_value(*p);
        if (d < 0 || d >= base) return false;
        if (v > (~0UL - static_cast<unsigned long>(d)) / static_cast<unsigned long>(base))
            return false;
        v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
    }
    value = v;
    return true;
}

// If arg is the option name, alone or with "=VALUE", returns its value: the
// text after '=', or else the next argument, which it then takes. Returns
// null when arg is another option.
const char *option_value(const char *name, int argc, char **argv, int &i) {
    const char *arg = argv[i];
    size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0) return nullptr;
    if (arg[n] == '=') return arg + n + 1;
    if (arg[n] != '\0') return nullptr;
    if (i + 1 >= argc) usage_error("option `%s' requires an argument", name);
    return argv[++i];
}

unsigned long count_value(const char *name, const char *text) {
    unsigned long v;
    if (!parse_count(text, v)) usage_error("invalid argument `%s' for `%s'", text, name);
    return v;
}

// The options that only set a flag of the settings.
struct flag_option {
    const char *text;
    bool run_settings::*field;
};

constexpr flag_option flag_options[] = {
    {"--verbose", &run_settings::verbose},       {"--decimal", &run_settings::decimal},
    {"--assume-hex", &run_settings::assume_hex}, {"--transport", &run_settings::transport},
    {"--advanced", &run_settings::advanced},     {"--strict", &run_settings::strict},
    {"--check", &run_settings::check},
};

// The flag that arg, written in full, sets; null when it is no such option.
bool run_settings::*flag_field(const char *arg) {
    for (const flag_option &f : flag_options)
        if (strcmp(arg, f.text) == 0) return f.field;
    return nullptr;
}

// --color: whether the dump is coloured.
enum colour_when { colour_auto, colour_always, colour_never };

// Colour with --color=always, and with auto on a terminal unless NO_COLOR
// says otherwise; never in a pipe or a file unless asked for. A terminal
// that TERM does not name, or calls dumb, may show no escape sequences, as
// GNU grep and ls take it.
bool want_colour(colour_when when) {
    if (when == colour_always) return true;
    if (when == colour_never) return false;
    const char *no_colour = getenv("NO_COLOR");
    const char *term = getenv("TERM");
    return isatty(STDOUT_FILENO) && (!no_colour || !*no_colour) && term && *term &&
           strcmp(term, "dumb") != 0;
}

} // namespace

int parse_options(int argc, char **argv) {
    colour_when colour = colour_auto;
    const char *window_option = nullptr; // the first of --skip and --length
    int i = argc > 0 ? 1 : 0;            // an empty argument vector has no name to skip
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        const char *arg = argv[i];
        const char *value;
        if (strcmp(arg, "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(arg, "--version") == 0) {
            print_version(0);
        } else if (strcmp(arg, "--help") == 0) {
            print_version(1);
        } else if (bool run_settings::*flag = flag_field(arg)) {
            settings.*flag = true;
        } else if (strcmp(arg, "--color") == 0) {
            colour = colour_always; // as GNU ls and grep take a bare --color
        } else if (strncmp(arg, "--color=", 8) == 0) {
            const char *when = arg + 8;
            if (strcmp(when, "auto") == 0)
                colour = colour_auto;
            else if (strcmp(when, "always") == 0)
                colour = colour_always;
            else if (strcmp(when, "never") == 0)
                colour = colour_never;
            else
                usage_error("invalid argument `%s' for `%s'", when, "--color");
        } else if ((value = option_value("--skip", argc, argv, i))) {
            settings.skip = count_value("--skip", value);
            if (!window_option) window_option = "--skip";
        } else if ((value = option_value("--length", argc, argv, i))) {
            settings.length = count_value("--length", value);
            if (!window_option) window_option = "--length";
        } else {
            print_usage();
        }
    }
    // Transport blocks are text; a hex dump decodes to bytes, whose blocks
    // would have to be decoded twice.
    if (settings.transport && settings.assume_hex)
        usage_error("option `%s' cannot be used with `%s'", "--transport", "--assume-hex");
    if (window_option && settings.check)
        usage_error("option `%s' cannot be used with `%s'", window_option, "--check");
    settings.windowed = window_option != nullptr;
    if (settings.check) {
        // A validator's lines do not depend on how a dump would look.
        settings.strict = true;
        settings.verbose = settings.advanced = settings.decimal = false;
    }
    settings.colour = !settings.check && want_colour(colour);
    return i;
}
