// Whether two file statuses are of one and the same file.
#ifndef KEYEDSUM_SAME_FILE_H
#define KEYEDSUM_SAME_FILE_H

#include <sys/stat.h>

inline bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#endif
