// The window's arithmetic at its edges: where a stream's shown part begins,
// which whole rows a window hides, how the row stands after hidden bytes,
// and how much of the input a window needs read.
#include <gtest/gtest.h>

#include "settings.h"
#include "window.h"

namespace {

constexpr unsigned long all = ~0UL;

// The settings of a window from skip on, length long (all: to the end).
run_settings window_of(unsigned long skip, unsigned long length, bool strict = false) {
    run_settings s;
    s.windowed = true;
    s.skip = skip;
    s.length = length;
    s.strict = strict;
    return s;
}

// Each case sets the settings; they are back at their start values after.
struct window_edges : testing::Test {
    void TearDown() override { settings = {}; }
};

TEST_F(window_edges, hidden_lead_of_a_stream) {
    struct {
        run_settings window;
        unsigned long start;
        unsigned long lead;
    } cases[] = {
        {{}, 0, 0},                       // no window: all shown
        {{}, 100, 0},                     //
        {window_of(10, 5), 0, 10},        // before the window
        {window_of(10, 5), 9, 1},         //
        {window_of(10, 5), 10, 0},        // at its first byte
        {window_of(10, 5), 14, 0},        // at its last byte
        {window_of(10, 5), 15, all},      // past it: nothing to show
        {window_of(10, 0), 3, 7},         // an empty window is still reached
        {window_of(10, 0), 10, all},      //
        {window_of(10, all), all - 1, 0}, // no end
        {window_of(all - 4, 4), all - 5, 1},
    };
    for (const auto &c : cases) {
        settings = c.window;
        EXPECT_EQ(window_hidden_lead(c.start), c.lead)
            << "skip " << c.window.skip << " length " << c.window.length << " start " << c.start;
    }
}

TEST_F(window_edges, whole_rows_hidden) {
    struct {
        run_settings window;
        unsigned long offset;
        size_t rows;
    } cases[] = {
        {{}, 0, 0},                          // no window hides nothing
        {window_of(64, 16), 0, 4},           // four rows before the window
        {window_of(65, 16), 0, 4},           // the fifth holds its first byte
        {window_of(63, 16), 0, 3},           //
        {window_of(15, 16), 0, 0},           // the window begins in this row
        {window_of(16, 16), 0, 1},           //
        {window_of(16, 16), 32, ~size_t{0}}, // past the window
        {window_of(16, 16), 31, 0},          // its last byte is in this row
    };
    for (const auto &c : cases) {
        settings = c.window;
        EXPECT_EQ(window_hidden_rows(c.offset), c.rows)
            << "skip " << c.window.skip << " length " << c.window.length << " offset " << c.offset;
    }
}

// A full row is printed only once the next byte comes: after hidden bytes
// the row holds the last 1 to 16 of them.
TEST(window_rows, after_hidden_bytes) {
    struct {
        unsigned long start, n;
        unsigned long offset;
        int len;
    } cases[] = {
        {0, 0, 0, 0},   {0, 1, 0, 1},    {0, 15, 0, 15}, {0, 16, 0, 16},
        {0, 17, 16, 1}, {0, 32, 16, 16}, {5, 40, 37, 8}, {100, 0, 100, 0},
    };
    for (const auto &c : cases) {
        held_row h = row_after_hidden(c.start, c.n);
        EXPECT_EQ(h.offset, c.offset) << c.start << " + " << c.n;
        EXPECT_EQ(h.len, c.len) << c.start << " + " << c.n;
    }
}

TEST_F(window_edges, input_budget) {
    struct {
        run_settings window;
        unsigned long budget;
    } cases[] = {
        {{}, all},                     // no window: read everything
        {window_of(10, 5), 15},        // up to the window's end
        {window_of(10, all), all},     // a window without an end
        {window_of(10, 5, true), all}, // --strict sees every byte
        {window_of(all - 4, 4), all},  // ends at the largest offset
    };
    for (const auto &c : cases) {
        settings = c.window;
        EXPECT_EQ(window_input_budget(), c.budget)
            << "skip " << c.window.skip << " length " << c.window.length;
    }
}

} // namespace
