#include "scan_runner.h"

#include <cstdlib>

#include "check.h"
#include "display.h"
#include "output.h"
#include "scanner.h"
#include "settings.h"
#include "source.h"

namespace {

FILE *saved_stderr;
FILE *err_stream;
char *err_buf;
size_t err_len;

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
    settings = {};
    settings.verbose = o.verbose != 0;
    settings.advanced = o.advanced != 0;
    settings.decimal = o.decimal != 0;
    settings.assume_hex = o.assume_hex != 0;
    settings.strict = o.strict != 0;
    settings.colour = o.colour;
    settings.check = o.check != nullptr;
    display_filters_changed();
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
    saved_stderr = stderr;
    stderr = err_stream;
}

std::string end_stderr_capture() {
    stderr = saved_stderr;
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
    FILE *in = open_bytes(data, size);
    if (!out || !in) abort();
    out_reset();
    out_set_stream(out);
    display_reset(options.offset);
    begin_stderr_capture();
    r.result = parse_and_print(in, options.program_hooks ? no_datum_hooks : recording_hooks);
    r.errors = syntax_errors;
    if (out_flush() != 0) abort();
    r.err = end_stderr_capture();
    out_set_stream(nullptr);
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
