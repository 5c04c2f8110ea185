// display_bench.cpp - cost of parenscan's display lines: full rows, rows cut
// by a caret, event lines and error lines, written to /dev/null through the
// display's own output buffer.
#include "display.h"
#include "output.h"
#include "settings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {

// Byte values that cover the printable, the bar and the dotted ranges.
constexpr unsigned char pattern[16] = {0x28, 0x33, 0x3a, 0x61, 0x7c, 0x00, 0xff, 0x20,
                                       0x7e, 0x80, 0x0a, 0x29, 0x5b, 0x41, 0x7f, 0x39};

FILE *sink;

// A fresh display writing to /dev/null; verbose decides whether events show.
void start(int with_events) {
    if (!sink) sink = fopen("/dev/null", "wb");
    out_set_stream(sink);
    out_reset();
    display_reset();
    settings.verbose = with_events != 0;
    settings.advanced = false;
}

void finish(benchmark::State &state, std::int64_t lines_per_iteration) {
    out_flush();
    settings.verbose = false;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lines_per_iteration);
}

// Sixteen fresh bytes a byte at a time, and the row that shows them.
void full_row_by_byte(benchmark::State &state) {
    start(0);
    for (auto _ : state) {
        for (const unsigned char &c : pattern)
            addrawdata(&c, 1);
        flushdatabuffer();
    }
    finish(state, 1);
}

// The same sixteen bytes handed over as one span, as the scanner hands over
// what it has read between two reports.
void full_row(benchmark::State &state) {
    start(0);
    for (auto _ : state) {
        addrawdata(pattern, sizeof pattern);
        flushdatabuffer();
    }
    finish(state, 1);
}

constexpr event_name open_event = event_name_of("open");
constexpr event_name begindata_event = event_name_of("begindata");
constexpr event_name enddata_event = event_name_of("enddata");
constexpr error_message bad_character = error_message_of("bad character detected");

// An event under every byte: a row with one new byte, the caret line and the
// name, the pattern of event-dense input with --verbose.
void event_per_byte(benchmark::State &state) {
    start(1);
    for (auto _ : state)
        for (const unsigned char &c : pattern)
            printctl(open_event, &c, 1);
    finish(state, 16);
}

// Two events under one byte (a one-byte datum): the second one prints an
// all-blank row before its caret line.
void two_events_per_byte(benchmark::State &state) {
    start(1);
    for (auto _ : state) {
        for (const unsigned char &c : pattern) {
            printctl(begindata_event, &c, 1);
            printctl(enddata_event, &c, 0);
        }
    }
    finish(state, 32);
}

// An error under every fourth byte: row, caret line with the second caret,
// and the error line.
void error_every_fourth_byte(benchmark::State &state) {
    start(0);
    for (auto _ : state)
        for (int i = 0; i < 16; i += 4)
            printerr(bad_character, pattern + i, 4);
    finish(state, 4);
}

} // namespace

BENCHMARK(full_row_by_byte);
BENCHMARK(full_row);
BENCHMARK(event_per_byte);
BENCHMARK(two_events_per_byte);
BENCHMARK(error_every_fourth_byte);
