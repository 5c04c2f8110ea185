// parenscan: annotated hex dump of S-expressions, with a caret under every
// byte that breaks the syntax.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "check.h"
#include "display.h"
#include "options.h"
#include "output.h"
#include "same_file.h"
#include "scanner.h"
#include "settings.h"
#include "source.h"
#include "window.h"

namespace {

// Counts of the run for its status and the --check summary.
unsigned long inputs_named;
unsigned long inputs_with_errors;

int scan_stream(FILE *in, const char *name) {
    if (settings.check) check_begin(name);
    unsigned long before = syntax_errors + input_errors;
    int result = parse_and_print(in, no_datum_hooks);
    if (syntax_errors + input_errors != before) ++inputs_with_errors;
    return result;
}

} // namespace

int main(int argc, char **argv) {
    int i = parse_options(argc, argv);
    if (settings.check) report_undecodable = check_undecodable;
    input_budget = window_input_budget();
    display_filters_changed();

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
    out_flush(); // a failed write ends the run there, with status 1
    // Under --strict, a hex dump that stops short was not checked whole.
    if (settings.strict && undecodable_input) failed = 1;
    if (settings.check)
        check_summary(syntax_errors + input_errors, inputs_with_errors, inputs_named);
    if (failed) return 1;
    return settings.strict && syntax_errors != 0 ? 2 : 0;
}
