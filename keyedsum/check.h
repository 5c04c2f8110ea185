// Check mode: read checksum lists and verify the files they name.
#ifndef KEYEDSUM_CHECK_H
#define KEYEDSUM_CHECK_H

#include <cstddef>

struct check_settings {
    bool quiet;          // no OK lines
    bool status;         // nothing on standard output, no summary
    bool strict;         // an improperly formatted line fails the run
    bool warn;           // a warning for each improperly formatted line
    bool ignore_missing; // a listed file that does not exist is passed over
};

// Verifies every entry of each list in turn, or of standard input when
// count is 0.  With jobs above 1 several listed files are hashed at once;
// the output is the same.  Goes on after every failure; returns the exit
// status, 0 or 1.
int check_lists(char *const lists[], int count, const check_settings &settings,
                const unsigned char *key, std::size_t key_length, unsigned jobs);

// Compares two digests in time that does not depend on where they differ.
bool digests_equal(const unsigned char *a, const unsigned char *b);

#endif
