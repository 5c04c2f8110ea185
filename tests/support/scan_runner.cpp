/*
 * Drives parse_and_print over bytes held in memory and gathers its output, error text, hook calls
 * and error count in a scan_result. run_scan sets flags, error count, output stream and display
 * offset before it parses, then flushes, detaches the streams and resets the flags. All of this
 * goes through process-wide state, so one run must finish before the next begins. A stream that
 * cannot be opened aborts the process.
 */
#include "scan_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "check.h"
#include "display.h"
#include "output.h"
#include "scanner.h"
#include "settings.h"
#include "source.h"
#include "window.h"

namespace {

FILE *saved_stderr;
FILE *err_stream;
char *err_buf;
size_t err_len;

// The hooks take no context argument, so run_scan points this at its own result's list before
// parsing.
std::vector<std::string> *hook_log;

void record_init() {
    hook_log->push_back("init");
}
void record_push(int c) {
    hook_log->push_back("push " + std::to_string(c));
}
void record_flush() {
    hook_log->push_back("flush");
}

const datum_hooks recording_hooks = {record_init, record_push, record_flush, true};

void set_flags(const scan_options &o) {
    // Start from the defaults, so that passing empty options undoes an earlier run's flags.
    settings = {};
    settings.verbose = o.verbose != 0;
    settings.advanced = o.advanced != 0;
    settings.decimal = o.decimal != 0;
    settings.assume_hex = o.assume_hex != 0;
    settings.strict = o.strict != 0;
    settings.colour = o.colour;
    settings.check = o.check != nullptr;
    // A window from skip to the end; its end is not a read budget here.
    settings.windowed = o.window;
    settings.skip = o.skip;
    display_filters_changed();
}

// A stream over bytes that fails with EIO once they are read.
struct failing_bytes {
    const uint8_t *data;
    size_t left;
};

ssize_t read_failing(void *cookie, char *buf, size_t size) {
    auto *f = static_cast<failing_bytes *>(cookie);
    // With 10 bytes and a limit of 4, the first large read returns 4 and the next one fails here.
    if (f->left == 0) {
        errno = EIO;
        return -1;
    }
    size_t n = size < f->left ? size : f->left;
    memcpy(buf, f->data, n);
    f->data += n;
    f->left -= n;
    return static_cast<ssize_t>(n);
}

int close_failing(void *cookie) {
    // The stream owns the cookie, so fclose frees it; the data stays the caller's.
    delete static_cast<failing_bytes *>(cookie);
    return 0;
}

FILE *open_failing(const uint8_t *data, size_t size) {
    cookie_io_functions_t io = {read_failing, nullptr, nullptr, close_failing};
    return fopencookie(new failing_bytes{data, size}, "r", io);
}

} // namespace

FILE *open_bytes(const uint8_t *data, size_t size) {
    // Mode "r" never writes to the buffer; the cast only meets the signature.
    // fmemopen refuses an empty buffer on some C libraries.
    static uint8_t empty[1];
    void *buf = size ? const_cast<uint8_t *>(data) : empty;
    return fmemopen(buf, size, "r");
}

void begin_stderr_capture() {
    err_stream = open_memstream(&err_buf, &err_len);
    if (!err_stream) abort();
    // There is one slot for the real stream, so captures must not nest.
    saved_stderr = stderr;
    stderr = err_stream;
}

std::string end_stderr_capture() {
    stderr = saved_stderr;
    // Closing brings err_buf and err_len up to date; the buffer is then ours to free.
    fclose(err_stream);
    std::string s(err_buf, err_len);
    free(err_buf);
    return s;
}

scan_result run_scan(const uint8_t *data, size_t size, const scan_options &options) {
    scan_result r;
    hook_log = &r.hooks;
    set_flags(options);
    syntax_errors = 0;
    if (options.check) check_begin(options.check);

    char *out_buf = nullptr;
    size_t out_len = 0;
    FILE *out = open_memstream(&out_buf, &out_len);
    FILE *in =
        options.read_fails_after < 0
            ? open_bytes(data, size)
            : open_failing(data, std::min(size, static_cast<size_t>(options.read_fails_after)));
    if (!out || !in) abort();
    out_reset();
    out_set_stream(out);
    display_reset(options.offset);
    begin_stderr_capture();
    r.result = parse_and_print(in, options.program_hooks ? no_datum_hooks : recording_hooks);
    r.errors = syntax_errors;
    // Flushed while stderr is still captured and out still open, so late output and messages reach
    // the result.
    if (out_flush() != 0) abort();
    r.err = end_stderr_capture();
    out_set_stream(nullptr);
    // out_buf and out_len are final only after this close.
    fclose(out);
    fclose(in);
    r.out.assign(out_buf, out_len);
    free(out_buf);
    set_flags({});
    return r;
}

scan_result run_scan(const std::string &input, const scan_options &options) {
    return run_scan(reinterpret_cast<const uint8_t *>(input.data()), input.size(), options);
}

dump_layout dump_layout_of(const scan_options &options) {
    dump_layout layout;
    layout.decimal = options.decimal != 0;
    layout.events_shown = options.verbose && !options.advanced;
    layout.strict = options.strict != 0;
    layout.offset = options.offset;
    return layout;
}
