// The name keyedsum calls itself in diagnostics.
#ifndef KEYEDSUM_PROGNAME_H
#define KEYEDSUM_PROGNAME_H

// The last path component of argv[0], or "?" when the argument vector is
// empty (possible with execve, though Linux always supplies an argv[0]).
const char *program_name(int argc, char *const argv[]);

#endif
