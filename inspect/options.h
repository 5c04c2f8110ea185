// The command line of parenscan: the options in front of the file names, the
// fixed texts (version, help, short usage) and the settings they leave for
// the run.
#ifndef PARENSCAN_OPTIONS_H
#define PARENSCAN_OPTIONS_H

// Reads the options from argv[1] on into the settings (settings.h).
// --version and --help print their text and end the process, and so does a
// usage error, after the short usage. Returns the index of the first file
// name (argc when there is none).
int parse_options(int argc, char **argv);

#endif
