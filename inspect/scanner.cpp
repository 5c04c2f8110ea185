// The scanner in three files:
// - scan_state.h: the states, the byte sets and the length prefix that the
//   rules look at (each defined once, the fast tests derived from them), the
//   scan state and the handler of each state;
// - scan_items.h: the item loops, which take many items between two bytes
//   that need the state machine: take_items_shown for the dump,
//   take_items_hidden for --check and the bytes outside a window;
// - here, the driver: step (one byte through the state machine), the block
//   walk of the shown and the hidden bytes, and parse_and_print, which
//   chooses between them.
#include "scanner.h"

#include <cerrno>
#include <cstring>

#include "output.h"
#include "scan_items.h"
#include "scan_state.h"
#include "window.h"

namespace {

void init_data() {}
void push_data(int) {}
void flush_data() {}

} // namespace

const datum_hooks no_datum_hooks = {init_data, push_data, flush_data, false};
unsigned long syntax_errors;

namespace {

// One byte through the state machine; shown is s.shown, known where the
// byte loop is compiled. The verbatim-data states, and tokens, may take the
// bytes after it, up to end, as a block.
template <bool shown>
SCANNER_INLINE void step(scan_state &s, int c, const unsigned char *&next,
                         const unsigned char *&end) {
    switch (s.st) {
    case state_initial:
        if (c == '{' && settings.transport && !transport_inside()) {
            // A transport block: the block held ends before its brace, and
            // the source decodes what follows (see next_block).
            s.in_token = false;
            next = end = s.at;
            break;
        }
        do_initial(s, c);
        if (s.in_token)
            take_token<shown>(s, next, end);
        else if (!shown && s.st == state_length)
            take_length_run(s, next, end);
        break;
    case state_length:
        do_length(s, c);
        if (!shown) take_length_run(s, next, end);
        break;
    case state_data_first: take_data_first(s, c, next, end); break;
    case state_data:
        do_data(s, c);
        take_data_block(s, next, end);
        break;
    case state_string: do_string(s, c); break;
    case state_escape: do_escape(s, c); break;
    case state_escape_octal: escape_digit(s, octal_value(c), 8, 3, state_escape_octal); break;
    case state_escape_hex: escape_digit(s, hex_value(c), 16, 2, state_escape_hex); break;
    // A backslash and a line break drop the next byte, whatever it is.
    case state_escape_cr: do_escape_line_break(s, c, '\n'); break;
    case state_escape_lf: do_escape_line_break(s, c, '\r'); break;
    case state_hex: do_hex(s, c); break;
    case state_base64: do_base64(s, c); break;
    }
}

// Where the scan stands in its input: the block held, and how many bytes of
// the stream have been read into blocks so far.
struct cursor {
    FILE *in;
    int blockwise = input_begin(in);
    const unsigned char *next = nullptr;
    const unsigned char *end = nullptr;
    unsigned long read = 0;
    const written_place *places = nullptr; // of the block's bytes, if decoded
    bool ended = false;                    // no more blocks: the end has been met
    // The first bytes of an input, gathered from blocks shorter than a byte
    // order mark to see whether they are one, with their places; and a
    // block read then that comes after them.
    unsigned char lead[3] = {};
    written_place lead_places[3] = {};
    input_bytes held = {nullptr, 0};
    const written_place *held_places = nullptr;
};

// A hex dump that cannot be decoded, met while the first bytes are gathered:
// reported when the scan gets there, after the bytes before it.
struct undecodable_report {
    void (*report)(const char *message, written_place at);
    const char *message;
    written_place at;
};
undecodable_report deferred;

void defer_undecodable(const char *message, written_place at) {
    deferred.message = message;
    deferred.at = at;
}

// The next block of the input: the one held, or the next from the source.
// None at the end, or where the source stopped for the faults of a
// transport block it holds to be reported.
bool take_block(cursor &cur) {
    if (cur.ended && deferred.message) {
        deferred.report(deferred.message, deferred.at);
        deferred.message = nullptr;
    }
    input_bytes got = cur.held;
    cur.places = cur.held_places;
    if (got.count != 0) {
        cur.held.count = 0;
    } else {
        if (cur.ended) return false;
        got = my_getblock(cur.in, cur.blockwise);
        cur.places = block_places();
        if (got.count == 0) { // my_getc's -1, unless faults wait
            cur.ended = transport_reports_held == 0;
            return false;
        }
    }
    cur.next = got.bytes;
    cur.end = got.bytes + got.count;
    cur.read += got.count;
    return true;
}

// The faults of a transport block held by the source, at first, the first
// byte of the block just taken, or at the latest byte when there is none.
SCANNER_INLINE void report_faults(scan_state &s, const unsigned char *first) {
    for (unsigned i = 0; i < transport_reports_held; ++i) {
        const transport_report &r = transport_reports[i];
        s.at = r.at_latest ? nullptr : first;
        // A character of a token is echoed before the row that shows its
        // byte, which the report at it prints: the echo comes first.
        if (s.shown && s.at && s.at == s.pending && s.st == state_initial &&
            (s.in_token ? token_chars[*first] : initial_classes[*first] == token)) {
            printtoken(first, 1);
            s.pending = first + 1;
        }
        report(s, transport_messages[r.fault], &r.where);
    }
    transport_reports_held = 0;
}

// The next block for the scan, once the one held is done: where the scan
// stopped short of its end, at a transport block's brace, the source takes
// the rest (as the block's text). Under --check, the writer gets each block.
SCANNER_INLINE bool next_block(scan_state &s, cursor &cur) {
    if (cur.next != cur.end) {
        transport_begin(cur.next, cur.end);
        cur.read -= static_cast<unsigned long>(cur.end - cur.next);
        cur.end = cur.next;
    }
    if (!s.shown && settings.check && cur.end) check_block_end(cur.end);
    // Faults left from the first bytes, after which the source gave none.
    if (transport_reports_held != 0 && cur.held.count == 0) report_faults(s, nullptr);
    while (!take_block(cur)) {
        if (transport_reports_held == 0) return false;
        report_faults(s, nullptr);
    }
    if (s.shown) s.pending = cur.next;
    if (!s.shown && settings.check) check_block(cur.next, cur.places);
    if (transport_reports_held != 0) report_faults(s, cur.next);
    return true;
}

constexpr unsigned char bom[3] = {0xef, 0xbb, 0xbf};

// Whether the input begins with a byte order mark, which --strict reports
// once rather than as three bad characters. The first block is read here;
// where it is shorter than a mark (bytes that come one at a time, or a
// transport block's), the bytes that go on with one are gathered into a
// block of their own, since the report at the first needs the others known.
// The rest of a block is held for the scan to take after them, and so is a
// block that faults of a transport block come before, which are reported at
// its first byte.
bool starts_with_bom(cursor &cur) {
    if (!take_block(cur)) return false;
    if (transport_reports_held == 0 && cur.end - cur.next >= 3)
        return memcmp(cur.next, bom, 3) == 0;
    size_t n = 0;
    deferred.report = report_undecodable;
    report_undecodable = defer_undecodable;
    for (;;) {
        const size_t got = static_cast<size_t>(cur.end - cur.next);
        size_t k = got < 3 - n ? got : 3 - n;
        if (transport_reports_held != 0 || memcmp(cur.next, bom + n, k) != 0) k = 0;
        for (size_t i = 0; i < k; ++i) {
            if (cur.places) cur.lead_places[n] = cur.places[i];
            cur.lead[n++] = cur.next[i];
        }
        if (k < got) {
            cur.held = {cur.next + k, got - k};
            cur.held_places = cur.places ? cur.places + k : nullptr;
            cur.read -= got - k; // read once it is taken
            break;
        }
        if (n == 3 || !take_block(cur)) break;
    }
    report_undecodable = deferred.report;
    // None gathered: the scan begins with the block held, or the end.
    cur.next = n != 0 ? cur.lead : nullptr;
    cur.end = cur.next + n;
    if (cur.places || cur.held_places) cur.places = cur.lead_places;
    return n == 3;
}

// The two byte loops work on copies of the scan state and of the block
// pointers, which nothing else can reach, so that they stay in registers.

// The bytes shown in the dump, to the end of the input. Each block is handed
// to the display in full before the next is read. Compiled once with events
// and once without, so that neither loop tests for them.
template <bool events>
void scan_shown_loop(scan_state &state, cursor &cur) {
    scan_state s = state;
    s.shown = true;
    s.events = events;
    const unsigned char *next = cur.next, *end = cur.end;
    s.pending = next;
    for (;;) {
        if (next == end) {
            show_to(s, end);
            cur.next = next;
            if (!next_block(s, cur)) break;
            next = cur.next;
            end = cur.end;
            if (s.pending != next) {
                // Shown with the faults before it: through the state machine.
                s.at = next;
                int c = *next++;
                step<true>(s, c, next, end);
                continue;
            }
        }
        if (s.st == state_initial && !s.in_token && !s.in_hint && s.hint != hint_closed) {
            take_items_shown<events>(s, next, end);
            if (next == end) continue;
        }
        s.at = next;
        int c = *next++;
        step<true>(s, c, next, end);
    }
    state = s;
}

void scan_shown(scan_state &state, cursor &cur) {
    if (settings.verbose && !settings.advanced)
        scan_shown_loop<true>(state, cur);
    else
        scan_shown_loop<false>(state, cur);
}

// The bytes not shown: for --check, whose writer counts their lines, and
// before a window, until the stream offset until. Returns true there, false
// at the end of the input.
bool scan_hidden(scan_state &state, cursor &cur, unsigned long until) {
    scan_state s = state;
    bool reached = false;
    bool cut = false;
    for (;;) {
        unsigned long at = cur.read - static_cast<unsigned long>(cur.end - cur.next);
        if (at == until) {
            reached = true;
            break;
        }
        if (cur.next == cur.end || cut) {
            cut = false;
            if (!next_block(s, cur)) break;
            continue;
        }
        const unsigned char *next = cur.next, *stop = cur.end;
        if (until - at < static_cast<unsigned long>(stop - next)) stop = next + (until - at);
        const unsigned char *const planned = stop;
        while (next != stop) {
            if (s.st == state_initial && !s.in_token) {
                take_items_hidden(s, next, stop);
                if (next == stop) break;
            }
            s.at = next;
            int c = *next++;
            step<false>(s, c, next, stop);
        }
        cur.next = next;
        // Short of where it was to stop: at a transport block.
        cut = stop != planned;
    }
    state = s;
    return reached;
}

} // namespace

int parse_and_print(FILE *in, const datum_hooks &hooks) {
    scan_state s{&hooks};
    cursor cur{in};
    if (settings.strict) {
        if (starts_with_bom(cur)) s.bom_left = 3;
        if (settings.check && cur.next != cur.end) check_block(cur.next, cur.places);
    }
    // A window shows nothing before its start or after its end, and --check
    // no dump at all: those bytes are scanned without the display.
    unsigned long start = display_next_offset();
    unsigned long until = settings.check ? ~0UL : window_hidden_lead(start);
    if (until != 0) {
        s.shown = s.events = false;
        bool reached = scan_hidden(s, cur, until);
        if (!settings.check)
            display_skipped(start, cur.read - static_cast<unsigned long>(cur.end - cur.next));
        if (reached) scan_shown(s, cur);
    } else {
        scan_shown(s, cur);
    }
    // The error number of a failed read, before anything else is printed.
    int read_errno = errno;
    // The display, or --check, still holds the last byte: the reports point
    // at it.
    s.at = nullptr;
    if (settings.strict) report_open_at_end(s);
    flushdatabuffer();
    if (ferror(in)) {
        if (settings.check)
            check_read_error(strerror(read_errno));
        else
            logit("error reading input: %s\n", strerror(read_errno));
        return -1;
    }
    return 0;
}
