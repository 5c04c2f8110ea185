// S-expression scanner: checks each input byte locally against the syntax of
// canonical and readable S-expressions and reports through the display.
#ifndef PARENSCAN_SCANNER_H
#define PARENSCAN_SCANNER_H

#include <cstdio>

// Where the content of every datum (verbatim data, quoted string, hex or
// base64 literal) goes. The program ignores it; tests record it.
struct datum_hooks {
    void (*init_data)();    // a datum begins
    void (*push_data)(int); // a datum byte, or the value of a string escape
    void (*flush_data)();   // the datum ends
};

// The hooks of the program: each returns at once.
extern const datum_hooks no_datum_hooks;

// Syntax errors reported so far in the run, over all streams.
extern unsigned long syntax_errors;

// Scans the stream to its end, showing every byte in the dump. Returns 0, or
// -1 after reporting a read error. Syntax errors do not change the result;
// they are counted in syntax_errors. With --strict, what is left open at the
// end is reported too.
int parse_and_print(FILE *in, const datum_hooks &hooks);

#endif
