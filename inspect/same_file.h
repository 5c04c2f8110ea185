// The guard that keeps parenscan from dumping a file into itself.
#ifndef PARENSCAN_SAME_FILE_H
#define PARENSCAN_SAME_FILE_H

#include <cstdio>

// When standard output is a regular file and in is that same file (same
// device and inode), writes "input file `name' is the output file" through
// logit and returns 1: the caller skips the input, as one that could not be
// opened. Otherwise returns 0.
int refuse_output_as_input(FILE *in, const char *name);

#endif
