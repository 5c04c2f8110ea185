#include "window.h"

namespace {

struct window_state {
    bool on;
    unsigned long begin;
    unsigned long end;
};

window_state window;

} // namespace

void window_set(unsigned long begin, unsigned long end) {
    window = {true, begin, end};
}

void window_clear() {
    window = {};
}

bool window_on() {
    return window.on;
}

unsigned long window_begin() {
    return window.begin;
}

unsigned long window_end() {
    return window.end;
}

bool window_holds(unsigned long offset) {
    return !window.on || (offset >= window.begin && offset < window.end);
}

row_span window_row(unsigned long offset, int skip, int len) {
    if (!window.on) return {skip, len, true};
    // Counted from offset, so that nothing wraps near the top of the range.
    unsigned long count = static_cast<unsigned long>(len - skip);
    unsigned long lo = window.begin > offset ? window.begin - offset : 0;
    unsigned long hi = window.end > offset ? window.end - offset : 0;
    if (hi > count) hi = count;
    if (lo < hi) return {skip + static_cast<int>(lo), skip + static_cast<int>(hi), true};
    // The positions before skip were shown under a caret; if that caret's
    // byte is in the window, the row that closes it off is shown blank.
    if (skip > 0 && window_holds(offset - 1)) return {skip, skip, true};
    return {skip, skip, false};
}
