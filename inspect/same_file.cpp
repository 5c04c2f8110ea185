#include "same_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "output.h"

// Every byte read adds about five of dump, so appending the dump of a file
// to that file (parenscan F >> F, parenscan < F >> F) would never reach the
// end of it and only stop when the disk is full.
//
// An input that was given descriptor 1 itself is not written to: standard
// output was closed, and writing to it fails on its own.
int refuse_output_as_input(FILE *in, const char *name) {
    int fd = fileno(in);
    if (fd < 0 || fd == STDOUT_FILENO) return 0;
    struct stat out, st;
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return 0;
    if (fstat(fd, &st) != 0) return 0;
    if (st.st_dev != out.st_dev || st.st_ino != out.st_ino) return 0;
    logit_name("input file `", name, "' is the output file\n");
    return 1;
}
