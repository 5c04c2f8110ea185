// One line of standard output, written where the progress line may share
// its terminal.
#ifndef KEYEDSUM_STDOUT_LINE_H
#define KEYEDSUM_STDOUT_LINE_H

#include <cstdio>

#include "progress.h"

// Runs write(), which puts one line on standard output and returns whether
// it could.  When the progress line is on the same terminal it is taken
// down for the write, and the line is flushed before the progress line may
// come back, so that it is drawn below the line rather than over it.
template <typename line_writer>
bool put_stdout_line(line_writer write) {
    const bool shared = progress_shares_output();
    if (shared) progress_hide();
    bool ok = write();
    if (shared) ok = fflush(stdout) == 0 && ok;
    if (shared) progress_show();
    return ok;
}

#endif
