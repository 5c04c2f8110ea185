// display_bench.cpp - cost of parenscan's display lines: full rows, rows cut
// by a caret, event lines and error lines, written to /dev/null through the
// display's own output buffer.
#include "display.h"
#include "output.h"
#include "source.h"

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
    verbose = with_events;
    advanced = 0;
}

void finish(benchmark::State &state, std::int64_t lines_per_iteration) {
    out_flush();
    verbose = 0;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lines_per_iteration);
}

// Sixteen fresh bytes and the row that shows them: the dump of verbatim data.
void full_row(benchmark::State &state) {
    start(0);
    for (auto _ : state) {
        for (unsigned char c : pattern)
            addrawdata(c);
        flushdatabuffer();
    }
    finish(state, 1);
}

// The same sixteen bytes handed over as a block, as the scanner does inside
// verbatim data.
void full_row_block(benchmark::State &state) {
    start(0);
    for (auto _ : state) {
        addrawblock(pattern, sizeof pattern);
        flushdatabuffer();
    }
    finish(state, 1);
}

constexpr event_name open_event = event_name_of("open");
constexpr event_name begindata_event = event_name_of("begindata");
constexpr event_name enddata_event = event_name_of("enddata");

// An event under every byte: a row with one new byte, the caret line and the
// name, the pattern of event-dense input with --verbose.
void event_per_byte(benchmark::State &state) {
    start(1);
    for (auto _ : state) {
        for (unsigned char c : pattern) {
            addrawdata(c);
            printevent(open_event);
        }
    }
    finish(state, 16);
}

// The same through printctl, which takes any name and measures it.
void event_per_byte_by_name(benchmark::State &state) {
    start(1);
    for (auto _ : state) {
        for (unsigned char c : pattern) {
            addrawdata(c);
            printctl("open");
        }
    }
    finish(state, 16);
}

// Two events under one byte (a one-byte datum): the second one prints an
// all-blank row before its caret line.
void two_events_per_byte(benchmark::State &state) {
    start(1);
    for (auto _ : state) {
        for (unsigned char c : pattern) {
            addrawdata(c);
            printevent(begindata_event);
            printevent(enddata_event);
        }
    }
    finish(state, 32);
}

// An error under every fourth byte: row, caret line with the second caret,
// and the error line.
void error_every_fourth_byte(benchmark::State &state) {
    start(0);
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            addrawdata(pattern[i]);
            if (i % 4 == 3) printerr("bad character detected");
        }
    }
    finish(state, 4);
}

// Events that --verbose does not ask for cost nothing but the call.
void event_not_shown(benchmark::State &state) {
    start(0);
    for (auto _ : state) {
        for (unsigned char c : pattern) {
            addrawdata(c);
            printevent(open_event);
        }
    }
    finish(state, 16);
}

} // namespace

BENCHMARK(full_row);
BENCHMARK(full_row_block);
BENCHMARK(event_per_byte);
BENCHMARK(event_per_byte_by_name);
BENCHMARK(two_events_per_byte);
BENCHMARK(error_every_fourth_byte);
BENCHMARK(event_not_shown);
