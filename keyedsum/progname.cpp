/*
 * Finds the name inside argv[0] itself, without copying.
 */
#include "progname.h"

#include <cstring>

const char *program_name(int argc, char *const argv[]) {
    if (argc < 1 || !argv[0]) return "?";
    const char *slash = strrchr(argv[0], '/');
    // "bin/x" gives "x"; "bin/" gives an empty name.
    return slash ? slash + 1 : argv[0];
}
