#include "window.h"

#include "layout.h"
#include "settings.h"

using layout::row_bytes;

bool window_on() {
    return settings.windowed;
}

unsigned long window_begin() {
    return settings.skip;
}

// A window past the largest offset goes to the end, as xxd takes it.
unsigned long window_end() {
    return settings.length > ~0UL - settings.skip ? ~0UL : settings.skip + settings.length;
}

unsigned long window_input_budget() {
    return settings.windowed && !settings.strict ? window_end() : ~0UL;
}

bool window_holds(unsigned long offset) {
    return !settings.windowed || (offset >= window_begin() && offset < window_end());
}

unsigned long window_hidden_lead(unsigned long start) {
    if (!settings.windowed) return 0;
    if (start < window_begin()) return window_begin() - start;
    return start >= window_end() ? ~0UL : 0;
}

row_span window_row(unsigned long offset, int skip, int len) {
    if (!settings.windowed) return {skip, len, true};
    // Counted from offset, so that nothing wraps near the top of the range.
    unsigned long count = static_cast<unsigned long>(len - skip);
    unsigned long begin = window_begin(), end = window_end();
    unsigned long lo = begin > offset ? begin - offset : 0;
    unsigned long hi = end > offset ? end - offset : 0;
    if (hi > count) hi = count;
    if (lo < hi) return {skip + static_cast<int>(lo), skip + static_cast<int>(hi), true};
    // The positions before skip were shown under a caret; if that caret's
    // byte is in the window, the row that closes it off is shown blank.
    if (skip > 0 && window_holds(offset - 1)) return {skip, skip, true};
    return {skip, skip, false};
}

size_t window_hidden_rows(unsigned long offset) {
    if (!settings.windowed) return 0;
    if (offset >= window_end()) return ~size_t{0};
    if (window_begin() >= offset + row_bytes) return (window_begin() - offset) / row_bytes;
    return 0;
}

held_row row_after_hidden(unsigned long start, unsigned long n) {
    int len = n == 0 ? 0 : static_cast<int>((n - 1) % row_bytes) + 1;
    return {start + n - static_cast<unsigned long>(len), len};
}
