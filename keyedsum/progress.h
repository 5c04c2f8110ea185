// The line of --progress: bytes done, of how many when every input is a
// regular file, the rate and the time left, e.g.
//   keyedsum: 3.2 GiB of 10.0 GiB, 1.4 GB/s, 0:05 left
// on standard error when that is a terminal.  A thread of its own draws it
// in place, first once the run has lasted half a second, then at most ten
// times a second; it is taken down before every other message and before
// the run ends, also when a signal ends the run.
#ifndef KEYEDSUM_PROGRESS_H
#define KEYEDSUM_PROGRESS_H

#include <cstddef>
#include <cstdint>

// Starts the line when standard error is a terminal, else does nothing.
// total is the size of all inputs when total_known.  When standard output
// is a terminal too, its lines must end in a newline (lines_end_in_newline)
// for the line to be drawn under them.  Call before any other thread is
// started: the threads inherit the signal mask set here (wake_signal.h).
void progress_start(bool total_known, std::uint64_t total, bool lines_end_in_newline);

// Counts bytes hashed, from any thread.
void progress_add(std::uint64_t bytes);

// Around every other write to the terminal: hide takes the line down and
// keeps it down until the matching show.  Both do nothing when the line
// is not running.
void progress_hide();
void progress_show();

// Whether standard output shares the terminal with the line, so that its
// lines need progress_hide and progress_show around them.
bool progress_shares_output();

// A write to standard output failed with EPIPE: the signal that such a
// write raises was held back while the line ran; the line is taken down
// and the signal delivered, so that the run ends as it would have without
// --progress.  Returns only when the signal does not end the process.
void progress_broken_pipe();

// Takes the line down for good and stops its thread.
void progress_stop();

// The text of the line for done bytes after seconds, at most size - 1
// characters; returns its length.
std::size_t progress_text(char *out, std::size_t size, const char *program, std::uint64_t done,
                          bool total_known, std::uint64_t total, double seconds);

#endif
