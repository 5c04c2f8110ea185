// How parenscan writes the name of an input in a diagnostic or a --check
// line, so that no name can break the line in two, forge another one, or
// send a terminal its control sequences.
#ifndef PARENSCAN_NAMES_H
#define PARENSCAN_NAMES_H

#include <cstddef>

// Whether name holds a byte below 0x20, or 0x7F: a diagnostic then writes it
// escaped, and every other name as it is.
bool name_needs_escape(const char *name);

// Hands name to put in runs: each byte below 0x20 and 0x7F as \n, \r, \t or
// \xHH (lower-case digits), each backslash as \\, the other bytes as they
// are. Unescaping the result gives the name back, whatever it holds.
void put_escaped_name(const char *name, void (*put)(const char *, size_t));

#endif
