// keyedsum: HMAC-SHA-256 of each named file, or of standard input, under a
// key given on the command line; printed as a checksum line or written raw.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "keyedsum.h"
#include "progname.h"
#include "selftest.h"

namespace {

constexpr char version_text[] =
    "keyedsum (Tarnwick) 1.5.2\n"
    "Copyright (C) 2026 the Tarnwick authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

const char *progname = "?";
bool binary_output = false;

// The key is a secret: it is copied here and erased from the argument vector
// so that ps and /proc/<pid>/cmdline stop showing it.  Linux limits a single
// argument to MAX_ARG_STRLEN (32 pages, 131072 bytes with its NUL), so the
// static buffer always suffices there and no allocation is needed.
char key_buffer[131072];
const char *key = nullptr;
char *key_copy = nullptr; // what must be wiped before the process ends
size_t key_length = 0;

// Input is handed to the digest 4096 bytes at a time, but read in blocks of
// 256 KiB so that a large file costs few read calls. A block this much
// larger than the stream's own buffer is read straight into place by
// stdio, so the bytes are not copied once more on their way to the digest;
// the small stream buffer only keeps stdio from allocating one of its own.
constexpr size_t chunk_size = 4096;
unsigned char block[256 * 1024];
char stream_buffer[4096];

// The context of the input in hand; at most one exists at a time.
hmac_context *live_context = nullptr;

// Every exit goes through here, so that no key material outlives the run:
// the copy of the key, and the outer padded key inside a live context.
[[noreturn]] void finish(int status) {
    _ruvo_keyedsum_release(live_context);
    if (key_copy) explicit_bzero(key_copy, key_length);
    exit(status);
}

// The digests written so far go out before the message, so that a log that
// takes both streams holds them in order. If they cannot, that write failure
// came first and is what the run reports; a caller reporting a write failure
// itself thus ends with the same message.
[[noreturn]] __attribute__((format(printf, 2, 3))) void die(int status, const char *format, ...) {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "%s: error writing output: %s\n", progname, strerror(errno));
        finish(1);
    }
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    finish(status);
}

// A write that fails may only show when the buffer is flushed, so success is
// not reported before standard output has been flushed without error.
void flush_output() {
    if (fflush(stdout) != 0 || ferror(stdout))
        die(1, "%s: error writing output: %s\n", progname, strerror(errno));
}

[[noreturn]] void print_version() {
    if (fputs(version_text, stdout) == EOF)
        die(1, "%s: error writing output: %s\n", progname, strerror(errno));
    flush_output();
    finish(0);
}

// A core dump of the process would hold the key, and so would the memory of
// a debugger attached by another process of the same user; on Linux both are
// refused once the process is not dumpable.
void keep_memory_private() {
#ifdef __linux__
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

void take_key(char *arg) {
    key_length = strlen(arg);
    if (key_length <= sizeof key_buffer) {
        key_copy = key_buffer;
    } else {
        // Only where the system allows longer arguments.  Without memory
        // for a copy the key stays usable in place, merely visible.
        key_copy = static_cast<char *>(malloc(key_length));
        if (!key_copy) {
            key = arg;
            return;
        }
    }
    memcpy(key_copy, arg, key_length);
    explicit_bzero(arg, key_length);
    key = key_copy;
}

void write_digest(const unsigned char *digest, size_t length, const char *name, bool is_stdin) {
    if (binary_output) {
        if (fwrite(digest, length, 1, stdout) != 1)
            die(1, "%s: error writing output: %s\n", progname, strerror(errno));
        return;
    }
    // The line printf("%s  %s\n") or printf("%s\n") would write, without
    // parsing a format for every file: the digits and what follows them in
    // one piece, then the name.
    static constexpr char hexdigits[] = "0123456789abcdef";
    char line[2 * 32 + 2];
    size_t n = length < 32 ? length : 32;
    for (size_t i = 0; i < n; ++i) {
        line[2 * i] = hexdigits[digest[i] >> 4];
        line[2 * i + 1] = hexdigits[digest[i] & 15];
    }
    size_t len = 2 * n;
    bool ok;
    if (is_stdin) {
        line[len++] = '\n';
        ok = fwrite(line, 1, len, stdout) == len;
    } else {
        line[len++] = ' ';
        line[len++] = ' ';
        ok = fwrite(line, 1, len, stdout) == len && fputs(name, stdout) != EOF &&
             putc('\n', stdout) != EOF;
    }
    if (!ok) die(1, "%s: error writing output: %s\n", progname, strerror(errno));
}

void hash_input(const char *name, bool is_stdin) {
    FILE *in = is_stdin ? stdin : fopen(name, "rb");
    if (!in) die(1, "%s: can't open `%s': %s\n", progname, name, strerror(errno));
    setvbuf(in, stream_buffer, _IOFBF, sizeof stream_buffer);

    live_context = _ruvo_keyedsum_new(key, key_length);
    if (!live_context) die(1, "%s: can't allocate context: %s\n", progname, strerror(errno));
    // The same chunks as a loop of 4096-byte reads would give: fread fills
    // every block but the last, and a short one means the end or an error,
    // after which that loop's next read would yield nothing.
    size_t got;
    while ((got = fread(block, 1, sizeof block, in)) > 0) {
        for (size_t at = 0; at < got; at += chunk_size) {
            size_t len = got - at < chunk_size ? got - at : chunk_size;
            _ruvo_keyedsum_update(live_context, block + at, len);
        }
        if (got < sizeof block) break;
    }
    if (ferror(in)) die(1, "%s: error reading `%s': %s\n", progname, name, strerror(errno));
    if (!is_stdin) fclose(in);

    size_t length = 0;
    const void *digest = _ruvo_keyedsum_finalize(live_context, &length);
    if (!digest) die(1, "%s: error computing HMAC: %s\n", progname, strerror(errno));
    write_digest(static_cast<const unsigned char *>(digest), length, name, is_stdin);
    _ruvo_keyedsum_release(live_context);
    live_context = nullptr;
}

} // namespace

int main(int argc, char *argv[]) {
    keep_memory_private();
    progname = program_name(argc, argv);
    int i = 1;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(argv[i], "--version") == 0) print_version();
        if (strcmp(argv[i], "--binary") != 0) break;
        binary_output = true;
    }
    if (i >= argc) {
        fprintf(stderr, "usage: %s [--binary] key [filename]\n", progname);
        finish(1);
    }
    take_key(argv[i++]);

    if (selftest() != 0) die(2, "%s: fatal error: self-test failed\n", progname);

    if (i == argc) {
        hash_input("-", true);
    } else {
        for (; i < argc; ++i)
            hash_input(argv[i], false);
    }
    flush_output();
    finish(0);
}
