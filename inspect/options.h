// The command line of parenscan: the options in front of the file names, the
// fixed texts (version, help, short usage) and the choices they leave for the
// run.
#ifndef PARENSCAN_OPTIONS_H
#define PARENSCAN_OPTIONS_H

// --color: whether the dump is coloured.
enum colour_when { colour_auto, colour_always, colour_never };

// What the options chose beyond the flags of source.h.
struct run_choices {
    int check = 0; // --check: errors as compiler-style lines, no dump
    colour_when colour = colour_auto;
    bool windowed = false;       // --skip or --length given
    unsigned long skip = 0;      // --skip=OFFSET
    unsigned long length = ~0UL; // --length=COUNT; all when not given
};

// Reads the options from argv[1] on, sets the flags of source.h and fills in
// choices. --version and --help print their text and end the process, and so
// does a usage error, after the short usage. Returns the index of the first
// file name (argc when there is none).
int parse_options(int argc, char **argv, run_choices &choices);

// Writes the output buffer out and says so when that fails: 0, or 1 after
// "error writing output".
int finish_output();

#endif
