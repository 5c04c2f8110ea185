// Feeding a regular file to a context straight from the page cache: the file
// is mapped a window at a time, each window unmapped once it is hashed, so
// that no byte is copied on its way to the digest and memory stays flat
// whatever the file's size.
#ifndef KEYEDSUM_MAPPED_H
#define KEYEDSUM_MAPPED_H

#include <atomic>
#include <cstdint>
#include <sys/types.h>

#include "keyedsum.h"

// At least this much of a file is mapped; less costs less to read.
inline constexpr std::uint64_t map_threshold = 256 * 1024;

// The bytes mapped at once, and so the most of the file resident for us.
// Windows start and end at multiples of it in the file.  The page cache
// keeps a file that was written in large pieces in folios of up to 2 MiB,
// and an aligned window of that size over such a folio is mapped with one
// page-table entry instead of 512: mapping then costs next to nothing,
// where 512 KiB windows cost a tenth of the hashing time.
inline constexpr std::size_t map_window = 2 * 1024 * 1024;

enum class map_outcome {
    done,      // every byte up to size was fed
    fell_back, // mapping is not possible here; *fed bytes were fed, read the rest
    failed,    // the file shrank under the mapping (or its storage failed): EIO
    cancelled, // *cancel was set
};

// Feeds bytes [from, size) of fd to ctx in update calls of at most chunk
// bytes, and counts them with progress_add; from is a multiple of the page
// size (the first window runs from it to the next multiple of map_window).
// A file that shrinks while a window is mapped would raise SIGBUS on the
// first missing page; that is caught and reported as failed, never a crash.
// *fed is the count of bytes fed.
map_outcome feed_mapped(int fd, std::uint64_t from, std::uint64_t size, hmac_context *ctx,
                        std::size_t chunk, const std::atomic<bool> *cancel, std::uint64_t *fed);

#endif
