#include "transport.h"

#include <array>
#include <cstring>

#include "settings.h"

namespace {

// What each byte is in a block's text: its value, or one of these.
constexpr unsigned char text_blank = 64, text_pad = 65, text_close = 66, text_bad = 67;

constexpr auto text_classes = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = whitespace_p(c) ? text_blank : text_bad;
    for (int v = 0; v < 64; ++v)
        t[static_cast<unsigned char>(base64_alphabet[v])] = static_cast<unsigned char>(v);
    t['='] = text_pad;
    t['}'] = text_close;
    return t;
}();

// For the groups of four taken at once: each character's value already
// moved to its place in the group's 24 bits, and bit 24 set for a byte that
// is no base64 character.
constexpr uint32_t not_value = 1u << 24;
template <int shift>
constexpr auto placed_values = [] {
    std::array<uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = text_classes[c] < 64 ? uint32_t{text_classes[c]} << shift : not_value;
    return t;
}();

// The 24 bits of the group of four characters at raw, with not_value set if
// any of them is no base64 character.
inline uint32_t group_at(const unsigned char *raw) {
    return placed_values<18>[raw[0]] | placed_values<12>[raw[1]] | placed_values<6>[raw[2]] |
           placed_values<0>[raw[3]];
}

// A group's 24 bits at out as three bytes, most significant first; out has
// room for a fourth, which the next group overwrites.
inline void put_group(unsigned char *out, uint32_t w) {
    const uint32_t be = __builtin_bswap32(w << 8);
    memcpy(out, &be, 4);
}

// The fault of a '=' at d, if any: it may follow the second or third
// character of a group, as many times as the group lacks characters.
transport_fault padding_fault(const transport_decoder &d) {
    if (d.padded || d.count < 2) return fault_padding_place;
    // The bits of the last character that no byte takes.
    const uint32_t dropped = (1u << (2 * (4 - d.count))) - 1;
    if (d.padding == 0 && (d.bits & dropped) != 0) return fault_padding_bits;
    return fault_none;
}

void take_padding(transport_decoder &d) {
    if (++d.padding == 4 - d.count) d = {0, 0, 0, true};
}

// A base64 character: the byte it completes, if any, goes to out.
unsigned char *take_value(transport_decoder &d, unsigned v, unsigned char *out) {
    d.padded = false;
    d.bits = d.bits << 6 | v;
    ++d.count;
    if (d.count >= 2) *out++ = static_cast<unsigned char>(d.bits >> (2 * (4 - d.count)));
    if (d.count == 4) d.bits = 0, d.count = 0;
    return out;
}

} // namespace

transport_decoded transport_decode(transport_decoder &d, const unsigned char *raw,
                                   const unsigned char *raw_end, unsigned char *out) {
    while (raw != raw_end) {
        // Whole groups of four characters at once, the common case.
        if (d.count == 0 && !d.padded) {
            while (raw_end - raw >= 8) {
                const uint32_t w = group_at(raw), x = group_at(raw + 4);
                if ((w | x) & not_value) break;
                put_group(out, w);
                put_group(out + 3, x);
                out += 6;
                raw += 8;
            }
            while (raw_end - raw >= 4) {
                const uint32_t w = group_at(raw);
                if (w & not_value) break;
                put_group(out, w);
                out += 3;
                raw += 4;
            }
            if (raw == raw_end) break;
        }
        const unsigned v = text_classes[*raw];
        if (v < 64) {
            // A value after a '=' of its group, complete or not.
            if (d.padded || d.padding != 0) return {raw, out, stop_fault};
            out = take_value(d, v, out);
        } else if (v == text_pad) {
            if (padding_fault(d) != fault_none) return {raw, out, stop_fault};
            take_padding(d);
        } else if (v == text_close) {
            return {raw, out, stop_close};
        } else if (v == text_bad) {
            return {raw, out, stop_fault};
        }
        ++raw;
    }
    return {raw, out, stop_more};
}

transport_fault transport_take(transport_decoder &d, int c) {
    const unsigned v = text_classes[static_cast<unsigned char>(c)];
    if (v == text_close) {
        transport_fault f = d.count == 1  ? fault_partial_group
                            : d.count > 1 ? fault_no_padding
                                          : fault_none;
        d = {};
        return f;
    }
    if (v == text_pad) {
        transport_fault f = padding_fault(d);
        if (f == fault_padding_bits) take_padding(d);
        return f;
    }
    if (v < 64) {
        // After the padding: the start of a new group, as if it had none;
        // what a group cut short by its '=' decoded to stays.
        unsigned char ignored[1];
        d = {};
        take_value(d, v, ignored);
        return fault_padding_place;
    }
    return fault_bad_character;
}

transport_report transport_reports[transport_report_room];
unsigned transport_reports_held;

namespace {

// Under --check, blocks are at most this long, so that their places fit.
constexpr size_t placed_block = 4096;

bool inside;
bool fresh; // nothing of the input looked at yet
transport_decoder decoder;
// The bytes read but not handed out yet, nor decoded: in the source's input
// block, or the one byte read last where bytes come one at a time.
const unsigned char *raw_next, *raw_end;
const unsigned char *handed; // the start of the block of the input as written handed out last
unsigned char raw_byte;
// Three bytes for every four characters of an input block, and a group's
// bytes over.
unsigned char decoded[input_block_size / 4 * 3 + 4];

// Under --check: where the character at raw_next stands in the input as
// written, where the latest base64 character and the latest character of a
// block's text stood.
written_place text_place, value_place, last_place;

// Under --check: the character c at text_place, of a block's text or its
// opening brace, has been taken.
void pass_text(int c) {
    if (text_classes[c] < 64) value_place = text_place;
    last_place = text_place;
    advance_place(text_place, c);
}

// Takes the brace at raw_next, which begins a block.
void open_block() {
    if (settings.check) pass_text('{');
    ++raw_next;
    inside = true;
    decoder = {};
}

void hold(transport_fault f, bool at_latest, const written_place &where) {
    transport_reports[transport_reports_held++] = {f, at_latest, where};
}

bool refill(FILE *in, int blockwise) {
    if (blockwise) {
        input_bytes got = read_input_block(in);
        if (got.count == 0) return false;
        raw_next = got.bytes;
        raw_end = got.bytes + got.count;
        return true;
    }
    int c = getc_unlocked(in);
    if (c == EOF) return false;
    raw_byte = static_cast<unsigned char>(c);
    raw_next = &raw_byte;
    raw_end = raw_next + 1;
    return true;
}

// Up to n bytes at bytes as the next block of the stream, as far as the
// budget goes.
input_bytes hand_out(const unsigned char *bytes, size_t n) {
    if (n > input_budget) n = input_budget;
    input_budget -= n;
    return {bytes, n};
}

// The input as written from raw_next on, as far as it has been read.
input_bytes hand_out_raw() {
    size_t n = static_cast<size_t>(raw_end - raw_next);
    if (settings.check) {
        if (n > placed_block) n = placed_block;
        for (size_t i = 0; i < n; ++i) {
            transport_places[i] = text_place;
            advance_place(text_place, raw_next[i]);
        }
    }
    input_bytes got = hand_out(raw_next, n);
    handed = raw_next;
    raw_next += got.count;
    return got;
}

// Decodes from raw_next on into decoded, to the end of what has been read or
// the first character that needs transport_take.
transport_decoded decode_text() {
    if (!settings.check) {
        transport_decoded r = transport_decode(decoder, raw_next, raw_end, decoded);
        raw_next = r.raw;
        return r;
    }
    // A character at a time, for the place of each byte: that of the base64
    // character before the one that completes it.
    unsigned char *out = decoded;
    while (raw_next != raw_end && out - decoded < static_cast<ptrdiff_t>(placed_block)) {
        const int c = *raw_next;
        transport_decoded r = transport_decode(decoder, raw_next, raw_next + 1, out);
        if (r.stop != stop_more) return {raw_next, out, r.stop};
        if (r.out != out) transport_places[out - decoded] = value_place;
        out = r.out;
        pass_text(c);
        ++raw_next;
    }
    return {raw_next, out, stop_more};
}

} // namespace

written_place transport_places[placed_block];

bool transport_inside() {
    return inside;
}

written_place transport_reading_stopped() {
    return text_place;
}

void transport_begin(const unsigned char *at, const unsigned char *end) {
    // The brace and what came after it were not stream bytes after all.
    const unsigned long back = static_cast<unsigned long>(end - at);
    if (input_budget != ~0UL)
        input_budget = input_budget > ~0UL - back ? ~0UL : input_budget + back;
    if (settings.check) text_place = transport_places[at - handed];
    raw_next = at;
    open_block();
}

void transport_input_begin() {
    inside = false;
    fresh = true;
    decoder = {};
    raw_next = raw_end = handed = nullptr;
    text_place = value_place = last_place = {1, 1};
}

input_bytes transport_getblock(FILE *in, int blockwise) {
    for (;;) {
        // Nothing more before the faults held are reported.
        if (input_budget == 0 || transport_reports_held == transport_report_room)
            return {decoded, 0};
        if (raw_next == raw_end && !refill(in, blockwise)) {
            if (inside) {
                inside = false;
                hold(fault_ends_inside, true, last_place);
            }
            return {decoded, 0};
        }
        if (fresh) {
            // The scan begins between items, where a brace begins a block:
            // its bytes are then the first of the stream, which is what a
            // byte order mark is looked for in.
            fresh = false;
            if (*raw_next == '{') {
                open_block();
                continue;
            }
        }
        if (!inside) return hand_out_raw();
        transport_decoded r = decode_text();
        if (r.out != decoded) return hand_out(decoded, static_cast<size_t>(r.out - decoded));
        if (r.stop == stop_more) continue;
        const int c = *raw_next++;
        const written_place here = text_place;
        if (settings.check) pass_text(c);
        transport_fault f = transport_take(decoder, c);
        if (r.stop == stop_close) {
            // The block ends without another byte: what it held back is
            // reported at the latest byte.
            inside = false;
            for (unsigned i = 0; i < transport_reports_held; ++i)
                transport_reports[i].at_latest = true;
            if (f != fault_none) hold(f, true, here);
        } else if (f != fault_none) {
            hold(f, false, here);
        }
    }
}
