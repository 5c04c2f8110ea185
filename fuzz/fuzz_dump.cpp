// Scanner and display over arbitrary bytes.  The first byte picks the
// options (--strict and --color among them) and the starting offset; the
// rest is the input.  A coloured dump is read back after its SGR sequences,
// which must be all its escapes, are taken out.  The dump is read back with
// the shared reader (tests/support), a model of its line layout independent
// of the display code: the bytes in the hexadecimal columns of the rows, in
// order, must be the input.  Under --strict the same input is also scanned
// as --check scans it, without the display: its lines must name the errors
// of the dump, at the same bytes, in the same order, with the lines and
// columns of those bytes.  The datum hooks must be called in order: a datum
// begins, takes bytes, ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "scan_runner.h"

namespace {

// Offsets that make the offset field widen, or nearly: beyond eight hex
// digits, beyond eight decimal digits, and near the top of 64 bits.
constexpr unsigned long start_offsets[4] = {0, 0xfffffff8UL, 99999995UL,
                                            static_cast<unsigned long>(-1) - 0xffffUL};

// Datum hooks: begin, bytes, end, strictly in turn.
void check_hooks(const std::vector<std::string> &calls) {
    bool in_datum = false;
    for (const std::string &call : calls) {
        if (call == "init") {
            FUZZ_CHECK(!in_datum, "init_data inside a datum");
            in_datum = true;
        } else if (call == "flush") {
            FUZZ_CHECK(in_datum, "flush_data outside a datum");
            in_datum = false;
        } else {
            FUZZ_CHECK(in_datum, "push_data outside a datum");
        }
    }
}

// The dump without its SGR sequences; every escape must begin one.
std::string strip_sgr(const std::string &out) {
    std::string plain;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\033') {
            plain += out[i];
            continue;
        }
        FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '[', "an escape that is not SGR");
        size_t k = i + 2;
        while (k < out.size() && ((out[k] >= '0' && out[k] <= '9') || out[k] == ';'))
            ++k;
        FUZZ_CHECK(k < out.size() && out[k] == 'm', "an escape that is not SGR");
        i = k;
    }
    return plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const unsigned options = data[0];
    scan_options o;
    o.verbose = options & 1;
    o.advanced = (options >> 1) & 1;
    o.decimal = (options >> 2) & 1;
    o.offset = start_offsets[(options >> 3) & 3];
    o.strict = (options >> 5) & 1;
    o.colour = (options >> 6) & 1;

    scan_result c = run_scan(data + 1, size - 1, o);
    FUZZ_CHECK(c.result == 0 && c.err.empty(), c.err);
    check_hooks(c.hooks);
    if (o.colour) c.out = strip_sgr(c.out);

    const dump_reading r = read_dump(c.out, dump_layout_of(o));
    FUZZ_CHECK(r.fault.empty(), r.fault);
    FUZZ_CHECK(r.bytes.size() == size - 1 && memcmp(r.bytes.data(), data + 1, size - 1) == 0,
               "the hex columns do not reassemble the input");

    if (o.strict) {
        o.colour = false;
        o.check = "f";
        scan_result k = run_scan(data + 1, size - 1, o);
        check_hooks(k.hooks);
        std::string want;
        for (const dump_report &e : r.reports) {
            if (!e.error) continue;
            size_t line = 1, start = 0;
            for (size_t i = 0; i < e.at; ++i)
                if (data[1 + i] == '\n') {
                    ++line;
                    start = i + 1;
                }
            want += "f:" + std::to_string(line) + ":" + std::to_string(e.at - start + 1) +
                    ": error: " + e.text + " (byte " + std::to_string(e.at) + ")\n";
        }
        FUZZ_CHECK(k.out == want, "--check:\n" + k.out + "the dump's errors:\n" + want);
    }
    return 0;
}
