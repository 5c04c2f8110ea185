// What the command line chose for the run, in one record: parse_options
// fills it in before any input is read, and every part reads it from here.
// Tests and fuzzers that run the scanner in-process set it themselves.
#ifndef PARENSCAN_SETTINGS_H
#define PARENSCAN_SETTINGS_H

struct run_settings {
    bool assume_hex = false;     // --assume-hex: the input is a hex dump to decode
    bool transport = false;      // --transport: decode transport blocks ("{...}")
    bool decimal = false;        // --decimal: row offsets in decimal
    bool verbose = false;        // --verbose: show event lines
    bool advanced = false;       // --advanced: hide event lines even with --verbose
    bool strict = false;         // --strict (and --check): also check nesting and endings
    bool check = false;          // --check: errors as compiler-style lines, no dump
    bool colour = false;         // --color, decided: the dump is coloured
    bool windowed = false;       // --skip or --length given
    unsigned long skip = 0;      // --skip=OFFSET
    unsigned long length = ~0UL; // --length=COUNT; all when not given
};

extern run_settings settings;

#endif
