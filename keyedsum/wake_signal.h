// The one signal keyedsum sends to its own threads.  SIGURG: its default
// action is to ignore it, so handling it changes nothing for anyone else who
// sends it, and a stray one from outside only wakes a thread that then looks
// around and goes on.
//
// It has two users:
// - the parallel runner sends it to a worker to break a blocking open or
//   read (of a FIFO, a pipe, a terminal) when the run ends early; the
//   workers alone unblock it, and its handler is installed without
//   SA_RESTART so that the call fails with EINTR;
// - the progress line's thread takes it with sigtimedwait, which needs it
//   blocked in that thread, when it is told that the run is over.
//
// The order at start-up matters to the progress line: progress_start runs
// before any other thread is started.  It blocks this signal and the ones
// that end the process in the main thread, every later thread inherits that
// mask, and so only the line's thread takes an ending signal (and erases the
// line first).  The runner starts after it; its workers unblock this signal
// for themselves and nothing else.
#ifndef KEYEDSUM_WAKE_SIGNAL_H
#define KEYEDSUM_WAKE_SIGNAL_H

#include <csignal>

inline constexpr int wake_signal = SIGURG;

#endif
