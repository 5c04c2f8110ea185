// The hex-dump input reader against a model of its decoding written from the
// description alone: blank, line feed, carriage return and tab are skipped
// before either digit of a pair; anything else that is not a hex digit stops
// the decoding with one of three diagnostics, after consuming the offending
// character.  The reader must return the model's bytes, print the model's
// diagnostic and stop where the model stops; and scanning the hex dump must
// print exactly the dump of the decoded bytes read raw.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "scan_runner.h"
#include "settings.h"
#include "source.h"

namespace {

struct decoding {
    std::string bytes;   // the decoded bytes
    std::string message; // the diagnostic, or empty at a clean end
    size_t consumed = 0; // characters read from the stream
};

bool skipped(uint8_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

int digit_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

decoding model(const uint8_t *data, size_t size) {
    decoding d;
    size_t i = 0;
    for (;;) {
        while (i < size && skipped(data[i]))
            ++i;
        if (i == size) break;
        const int high = digit_value(data[i++]);
        if (high < 0) {
            d.message = "parenscan: non hex-digit encountered\n\n";
            break;
        }
        while (i < size && skipped(data[i]))
            ++i;
        if (i == size) {
            d.message = "parenscan: error reading second hex nibble\n\n";
            break;
        }
        const int low = digit_value(data[i++]);
        if (low < 0) {
            d.message = "parenscan: second hex nibble is not a hex-digit\n\n";
            break;
        }
        d.bytes += static_cast<char>(high * 16 + low);
    }
    d.consumed = i;
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const decoding want = model(data, size);
    settings.assume_hex = true;

    // The reader alone.
    FILE *in = open_bytes(data, size);
    FUZZ_CHECK(in != nullptr, "fmemopen");
    std::string got;
    begin_stderr_capture();
    for (int c; (c = my_getc(in)) != -1;) {
        FUZZ_CHECK(c >= 0 && c <= 255, std::to_string(c));
        got += static_cast<char>(c);
    }
    const std::string err = end_stderr_capture();
    const long stopped = ftell(in);
    fclose(in);
    settings.assume_hex = false;
    FUZZ_CHECK(got == want.bytes, "decoded bytes differ");
    FUZZ_CHECK(err == want.message, "diagnostic: " + err + "expected: " + want.message);
    FUZZ_CHECK(stopped == static_cast<long>(want.consumed),
               "stopped at " + std::to_string(stopped) + ", expected " +
                   std::to_string(want.consumed));

    // The whole scan: rows, carets and offsets count decoded bytes.
    scan_options o;
    o.verbose = 1;
    o.assume_hex = 1;
    o.program_hooks = true;
    scan_result hex = run_scan(data, size, o);
    o.assume_hex = 0;
    scan_result raw = run_scan(want.bytes, o);
    FUZZ_CHECK(hex.result == 0 && raw.result == 0, "a memory stream reported a read error");
    FUZZ_CHECK(hex.out == raw.out, "the dump of the hex input differs from the raw dump");
    FUZZ_CHECK(hex.err == want.message && raw.err.empty(), hex.err + raw.err);
    return 0;
}
