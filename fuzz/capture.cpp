/*
 * Runs the scanner in-process with the display's output and the global stderr both pointed at
 * memory streams, then hands back the two texts and the scan's result. The stderr swap keeps its
 * state in file-level variables, so one capture must end before the next begins.
 */
#include "capture.h"

#include <cstdlib>

#include "display.h"
#include "output.h"

namespace {

FILE *saved_stderr;
FILE *err_stream;
char *err_buf;
size_t err_len;

} // namespace

FILE *open_bytes(const uint8_t *data, size_t size) {
    // Mode "r" never writes to the buffer; the cast only meets the signature.
    static uint8_t empty[1];
    void *buf = size ? const_cast<uint8_t *>(data) : empty;
    return fmemopen(buf, size, "r");
}

void begin_stderr_capture() {
    err_stream = open_memstream(&err_buf, &err_len);
    if (!err_stream) fuzz_fail("open_memstream");
    saved_stderr = stderr;
    stderr = err_stream;
}

std::string end_stderr_capture() {
    stderr = saved_stderr;
    // Closing brings err_buf and err_len up to date; before that they may lag behind what was
    // written. The buffer outlives the stream and is freed here.
    fclose(err_stream);
    std::string s(err_buf, err_len);
    free(err_buf);
    return s;
}

capture_result capture_scan(const uint8_t *data, size_t size, const datum_hooks &hooks,
                            unsigned long offset) {
    capture_result r;
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    FILE *in = open_bytes(data, size);
    if (!out || !in) fuzz_fail("cannot open memory streams");
    out_set_stream(out);
    out_reset();
    display_reset(offset);
    begin_stderr_capture();
    r.result = parse_and_print(in, hooks);
    // Must come before the display's stream is detached and closed, or buffered lines would be
    // missing from r.out.
    if (out_flush() != 0) fuzz_fail("writing to a memory stream failed");
    r.err = end_stderr_capture();
    out_set_stream(nullptr);
    fclose(out);
    fclose(in);
    r.out.assign(buf, len);
    free(buf);
    return r;
}

void fuzz_fail(const char *what, const std::string &detail) {
    fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
    abort();
}
