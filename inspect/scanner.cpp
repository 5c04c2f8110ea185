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
    case state_escape_cr:
    case state_escape_lf: s.st = state_string; break;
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
};

// The faults of a transport block held by the source, at first, the first
// byte of the block just read, or at the latest byte when there is none.
SCANNER_INLINE void report_faults(scan_state &s, const unsigned char *first) {
    for (unsigned i = 0; i < transport_reports_held; ++i) {
        const transport_report &r = transport_reports[i];
        s.at = r.at_latest ? nullptr : first;
        report(s, transport_messages[r.fault], &r.where);
    }
    transport_reports_held = 0;
}

// The next block, once the one held is done: where the scanner stopped
// short of its end, at a transport block's brace, the source takes the rest
// (as the block's text). Under --check, the writer gets each block.
SCANNER_INLINE bool next_block(scan_state &s, cursor &cur) {
    if (cur.next != cur.end) {
        transport_begin(cur.next, cur.end);
        cur.read -= static_cast<unsigned long>(cur.end - cur.next);
        cur.end = cur.next;
    }
    if (!s.shown && settings.check && cur.end) check_block_end(cur.end);
    for (;;) {
        input_bytes got = my_getblock(cur.in, cur.blockwise);
        if (got.count != 0) {
            cur.next = got.bytes;
            cur.end = got.bytes + got.count;
            cur.read += got.count;
            if (s.shown) s.pending = cur.next;
            if (!s.shown && settings.check)
                check_block(cur.next, settings.transport ? transport_places : nullptr);
        }
        // None: my_getc's -1, unless the source stopped for its faults to
        // be reported.
        if (transport_reports_held == 0) return got.count != 0;
        report_faults(s, got.count != 0 ? cur.next : nullptr);
        if (got.count != 0) return true;
    }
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
        if (s.st == state_initial && !s.in_token && !s.in_hint) {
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
        logit("error reading input: %s\n", strerror(read_errno));
        return -1;
    }
    return 0;
}
