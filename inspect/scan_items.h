// The item loops: between items, most of what an input holds (parentheses,
// white space, tokens, short verbatim data) reports nothing or only events,
// and is taken here many items at a time instead of byte by byte through the
// state machine. One loop for the bytes shown in the dump, one for those
// that are not. Each stops before the first byte that needs more, which the
// driver's step then takes; both follow the rules of scan_state.h.
#ifndef PARENSCAN_SCAN_ITEMS_H
#define PARENSCAN_SCAN_ITEMS_H

#include "scan_state.h"

namespace {

// The shown loop: between items in the dump, the items that report nothing
// but events (parentheses, white space, tokens, short verbatim data whose
// bytes the block holds) are taken here without the switch; the first byte
// that needs more is left to it, with nothing of it taken. The display gets
// the bytes with the events, or later.
template <bool events>
SCANNER_INLINE void take_items_shown(scan_state &s, const unsigned char *&next,
                                     const unsigned char *stop) {
    const unsigned char *p = next;
    while (stop - p >= 4) {
        const unsigned c = *p;
        if (c == '(') {
            if (events) {
                s.at = p;
                event(s, open_event);
            }
            ++s.depth;
            ++p;
            continue;
        }
        if (c == ')' && s.depth > 0) {
            --s.depth;
            if (events) {
                s.at = p;
                event(s, close_event);
            }
            ++p;
            continue;
        }
        if (whitespace_p(static_cast<int>(c))) {
            ++p;
            continue;
        }
        if (initial_classes[c] == token) {
            // A token that ends in the block, echoed as its bytes are added.
            const unsigned char *end = p + 1;
            while (end != stop && token_chars[*end])
                ++end;
            if (end == stop) break;
            show_to(s, p);
            printtoken(p, static_cast<size_t>(end - p));
            s.pending = p = end;
            continue;
        }
        const short_length length = short_length_at(p);
        if (!length.whole || static_cast<size_t>(stop - p) - length.digits - 1 < length.value)
            break;
        const unsigned char *data = p + length.digits + 1;
        if (events) {
            // Both events at once: the first byte's, then the last one's.
            const unsigned char *bytes = s.pending;
            s.pending = data + length.value;
            printctl_pair(begindata_event, bytes, static_cast<size_t>(data + 1 - bytes),
                          enddata_event, length.value - 1);
        }
        record_datum(s, data, length.value);
        p = data + length.value;
    }
    next = p;
}

// Between items, what a parenthesis or white space does to the count of
// lists; anything else is no item of the hidden loop.
constexpr int no_item = 2;
constexpr auto item_depth = [] {
    std::array<signed char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = whitespace_p(c) ? 0 : no_item;
    t['('] = 1;
    t[')'] = -1;
    return t;
}();

// The hint as the hidden loop keeps it, in one register: whether one is
// open, and under --strict what is still to be checked of it. Any value but
// none makes a parenthesis a report.
enum loop_hint : unsigned {
    no_hint = 0,
    open_hint = 1,
    blank_hint = 3,  // open, and nothing but white space in it so far
    closed_hint = 4, // closed, and no string after it yet
};

// Where the hidden loop stops, and the count of lists and the hint there.
struct items_taken {
    const unsigned char *next;
    uint64_t depth;
    unsigned hint;
};

// The hidden loop: between items, where nothing is shown, parentheses,
// white space, tokens, display hints and whole verbatim data ("12:" and its
// twelve bytes) report nothing, and are taken here from p on; where
// recorded, the data go to record's hooks. The first byte that needs more (a literal, a
// length that could overflow or whose data the block does not hold, a token
// that may go on past sixteen bytes, or anything that is reported) is left
// for the switch, with nothing of it taken. A function of its own, called
// once for many items, so that all it works on stays in registers. Under
// strict, an item also settles the hint before it, and an empty hint, or a
// hint followed by anything but an item, is left for the switch to report.
// Compiled apart for the scans that record data: the calls to the hooks made
// GCC keep the count of lists and the stop in memory, and pass each datum's
// length through the stack, in every scan (6 % of the loop's instructions on
// canonical input).
template <bool strict, bool recorded>
[[gnu::noinline]] items_taken hidden_items_from(const unsigned char *p, const unsigned char *stop,
                                                uint64_t depth, unsigned hint,
                                                const datum_hooks *record) {
    // Sixteen bytes ahead, so that a length of up to three digits and the
    // byte after it, or a token, are read without a test of where they end.
    // Plain branches on the kind of item: a step chosen by masks instead
    // waits for the whole length every time, which costs more than the
    // wrong guesses save, and much more where the items come in a regular
    // order that the branches guess right.
    while (stop - p >= 16) {
        const unsigned c = p[0];
        const int delta = item_depth[c];
        const short_length length = short_length_at(p);
        // A datum whose colon follows and which the block holds, or a
        // parenthesis or white space that needs no report: in a hint, a
        // parenthesis is reported.
        const bool datum =
            length.whole && static_cast<size_t>(stop - p) - length.digits - 1 >= length.value;
        const bool simple = delta != no_item && !(delta < 0 && depth == 0) && !(hint && delta != 0);
        if (!datum && !simple) {
            // Tokens and hints: a branch of their own. A token (which a
            // digit cannot begin) ends at its first byte that is no token
            // character, whatever that is.
            if (initial_classes[c] == token) {
                const unsigned n = run_of(token_mask(load16(p)));
                if (n == 16) break;
                p += n;
                if constexpr (strict) hint &= open_hint;
            } else if constexpr (strict) {
                if (c == '[' && hint == no_hint)
                    hint = blank_hint;
                else if (c == ']' && hint == open_hint)
                    hint = closed_hint;
                else
                    break;
                ++p;
            } else if (c == (hint ? ']' : '[')) {
                hint = !hint;
                ++p;
            } else {
                break;
            }
            continue;
        }
        if (datum) {
            // Written out rather than through record_datum, whose pointer
            // to the data costs this loop a register it then misses (some
            // 4 % of --check on canonical input).
            if constexpr (recorded) {
                record->init_data();
                for (uint32_t i = 0; i < length.value; ++i)
                    record->push_data(p[length.digits + 1 + i]);
                record->flush_data();
            }
            p += length.digits + 1 + length.value;
            if constexpr (strict) hint &= open_hint;
        } else {
            ++p;
            depth += static_cast<uint64_t>(static_cast<int64_t>(delta));
        }
    }
    return {p, depth, hint};
}

// The hidden loop from p, with the data recorded where the scan records them.
template <bool strict>
SCANNER_INLINE items_taken hidden_items(const scan_state &s, const unsigned char *p,
                                        const unsigned char *stop, unsigned hint) {
    return s.recording ? hidden_items_from<strict, true>(p, stop, s.depth, hint, s.hooks)
                       : hidden_items_from<strict, false>(p, stop, s.depth, hint, s.hooks);
}

// The hidden loop on the scan state, as take_items_shown takes it.
SCANNER_INLINE void take_items_hidden(scan_state &s, const unsigned char *&next,
                                      const unsigned char *stop) {
    if (stop - next < 16) return;
    if (!settings.strict) {
        const items_taken t = hidden_items<false>(s, next, stop, s.in_hint);
        next = t.next;
        s.depth = t.depth;
        s.in_hint = t.hint != no_hint;
        return;
    }
    const unsigned hint = s.in_hint ? (s.hint == hint_blank ? blank_hint : open_hint)
                                    : (s.hint == hint_closed ? closed_hint : no_hint);
    const items_taken t = hidden_items<true>(s, next, stop, hint);
    next = t.next;
    s.depth = t.depth;
    s.in_hint = t.hint & open_hint;
    s.hint = t.hint == blank_hint ? hint_blank : t.hint == closed_hint ? hint_closed : hint_plain;
}

} // namespace

#endif
