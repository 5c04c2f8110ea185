// The transport block decoder on arbitrary text.  The first byte chooses
// where the text is cut into the pieces it is decoded in; the rest is the
// text.  Decoded in one piece, in the chosen pieces and a character at a
// time, it must give the same bytes and the same faults, in the same order,
// and never more bytes than its output may hold.  And the text's bytes
// encoded as base64 (padded, white space put in at the cuts) must decode to
// those bytes with no fault; and a text of one block that decodes with no
// fault is, but for its white space, the encoding of what it decodes to.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base64.h"
#include "fuzz_check.h"
#include "transport.h"

namespace {

struct decoding {
    std::string bytes;
    std::vector<int> faults; // each fault, and -1 for a closing brace
};

// Decodes text, cut after every piece bytes (0: in one piece), and ends it
// as a closing brace would.
decoding decode(const std::string &text, size_t piece) {
    decoding d;
    transport_decoder state;
    std::vector<unsigned char> out(text.size() / 4 * 3 + 8);
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *end = p + text.size();
    while (p != end) {
        const unsigned char *stop = piece && static_cast<size_t>(end - p) > piece ? p + piece : end;
        while (p != stop) {
            transport_decoded r = transport_decode(state, p, stop, out.data());
            // Three bytes for four characters, and those of a group begun
            // before them.
            FUZZ_CHECK(r.out >= out.data() && r.out <= out.data() + (stop - p) * 3 / 4 + 3,
                       "more bytes than the characters decode to");
            FUZZ_CHECK(r.raw >= p && r.raw <= stop, "stopped outside the text");
            d.bytes.append(reinterpret_cast<const char *>(out.data()),
                           static_cast<size_t>(r.out - out.data()));
            p = r.raw;
            if (r.stop == stop_more) {
                FUZZ_CHECK(p == stop, "stopped for more before the end");
                break;
            }
            FUZZ_CHECK(p != stop, "stopped at a character past the end");
            const int c = *p++;
            FUZZ_CHECK((r.stop == stop_close) == (c == '}'), "stopped at the wrong character");
            transport_fault f = transport_take(state, c);
            if (f != fault_none) d.faults.push_back(f);
            if (r.stop == stop_close) d.faults.push_back(-1);
        }
    }
    transport_fault f = transport_take(state, '}');
    if (f != fault_none) d.faults.push_back(f);
    return d;
}

// The base64 of the bytes, with a white space character put in after every
// cut characters of the text (0: none).
std::string encode(const uint8_t *data, size_t size, size_t cut) {
    std::string text;
    for (char ch : base64(data, size)) {
        text += ch;
        if (cut && text.size() % cut == 0) text += " \n\t\r\v\f"[text.size() % 6];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = data[0] % 40;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const decoding whole = decode(text, 0);
    const decoding pieces = decode(text, piece);
    const decoding single = decode(text, 1);
    FUZZ_CHECK(pieces.bytes == whole.bytes && single.bytes == whole.bytes,
               "other bytes when decoded in pieces");
    FUZZ_CHECK(pieces.faults == whole.faults && single.faults == whole.faults,
               "other faults when decoded in pieces");

    if (whole.faults.empty()) {
        std::string values;
        for (char ch : text)
            if (!whitespace_p(static_cast<unsigned char>(ch))) values += ch;
        const auto *bytes = reinterpret_cast<const uint8_t *>(whole.bytes.data());
        FUZZ_CHECK(encode(bytes, whole.bytes.size(), 0) == values,
                   "a text without fault that is not the encoding of its bytes");
    }

    const decoding clean = decode(encode(data + 1, size - 1, piece), piece);
    FUZZ_CHECK(clean.bytes == text, "a clean encoding does not decode to its bytes");
    FUZZ_CHECK(clean.faults.empty(), "a fault in a clean encoding");
    return 0;
}
