// parenscan: annotated hex dump of S-expressions, with a caret under every
// byte that breaks the syntax.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "check.h"
#include "colour.h"
#include "display.h"
#include "options.h"
#include "output.h"
#include "same_file.h"
#include "scanner.h"
#include "source.h"
#include "window.h"

namespace {

// Counts of the run for its status and the --check summary.
unsigned long inputs_named;
unsigned long inputs_with_errors;

int scan_stream(FILE *in, const char *name) {
    if (check_on) check_begin(name);
    unsigned long before = syntax_errors + input_errors;
    int result = parse_and_print(in, no_datum_hooks);
    if (syntax_errors + input_errors != before) ++inputs_with_errors;
    return result;
}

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

void set_filters(const run_choices &choices) {
    check_on = choices.check != 0;
    if (check_on) report_undecodable = check_undecodable;
    colour_on = !check_on && want_colour(choices.colour);
    if (choices.windowed) {
        // A window past the largest offset goes to the end, as xxd takes it.
        unsigned long end =
            choices.length > ~0UL - choices.skip ? ~0UL : choices.skip + choices.length;
        window_set(choices.skip, end);
        // Past the window nothing more is shown, so nothing more is read,
        // unless --strict has to see every byte for its status.
        if (!strict) input_budget = end;
    }
    display_filters_changed();
}

} // namespace

int main(int argc, char **argv) {
    run_choices choices;
    int i = parse_options(argc, argv, choices);
    set_filters(choices);

    // On a terminal, rows show line by line as stdio would show them.
    // Elsewhere the output buffer does all the buffering, and stdio passes
    // each full buffer on in one write instead of copying part of it first.
    if (isatty(STDOUT_FILENO))
        out_set_unbuffered(1);
    else
        setvbuf(stdout, nullptr, _IONBF, 0);

    int failed = 0;
    if (i == argc) {
        inputs_named = 1;
        failed = refuse_output_as_input(stdin, "-") || scan_stream(stdin, "(standard input)") != 0;
    } else {
        for (; i < argc; ++i) {
            ++inputs_named;
            FILE *in = fopen(argv[i], "rb");
            if (!in) {
                logit_name("can't open `", argv[i], "': %s\n", strerror(errno));
                failed = 1;
                continue;
            }
            if (refuse_output_as_input(in, argv[i]) || scan_stream(in, argv[i]) != 0) failed = 1;
            fclose(in);
        }
    }
    if (finish_output() != 0) failed = 1;
    // Under --strict, a hex dump that stops short was not checked whole.
    if (strict && undecodable_input) failed = 1;
    if (check_on) check_summary(syntax_errors + input_errors, inputs_with_errors, inputs_named);
    if (failed) return 1;
    return strict && syntax_errors != 0 ? 2 : 0;
}
