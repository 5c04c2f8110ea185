/*
 * Drives the scanner inside the test process and turns its dump back into data. scan_bytes loads
 * the flags into global variables, points the output layer at a memory stream, runs
 * parse_and_print and gathers the output, the error count and the datum hook calls. parse_dump
 * splits such output into rows, caret reports and token characters, tying each caret to a byte
 * index. Flags, error count and hook log are global, so scans must run one after another.
 */
#include "inprocess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display.h"
#include "output.h"
#include "scanner.h"
#include "source.h"

namespace {

// The hooks take no context argument, so the recorders reach their log through this pointer;
// scan_bytes must set it before parsing starts.
std::vector<std::string> *hook_log;

void record_init() {
    hook_log->push_back("init");
}
void record_push(int c) {
    hook_log->push_back("push " + std::to_string(c));
}
void record_flush() {
    hook_log->push_back("flush");
}

const datum_hooks recording_hooks = {record_init, record_push, record_flush};

} // namespace

scan_result scan_bytes(const std::string &input, const scan_flags &flags) {
    scan_result r;
    hook_log = &r.hooks;
    verbose = flags.verbose;
    advanced = flags.advanced;
    decimal = flags.decimal;
    assume_hex = flags.assume_hex;
    strict = flags.strict;
    syntax_errors = 0;

    char *outbuf = nullptr;
    size_t outlen = 0;
    FILE *out = open_memstream(&outbuf, &outlen);
    out_reset();
    out_set_stream(out);
    display_reset(flags.offset);

    // fmemopen refuses an empty buffer on some C libraries.
    std::string copy = input;
    // fmemopen reads from the buffer without owning it, so copy has to outlive in.
    FILE *in = input.empty() ? fopen("/dev/null", "rb") : fmemopen(copy.data(), copy.size(), "rb");
    r.result = parse_and_print(in, flags.program_hooks ? no_datum_hooks : recording_hooks);
    r.errors = syntax_errors;
    fclose(in);
    // Pending output must reach the stream before it is detached. fclose then brings outbuf and
    // outlen to their final values, and copying by length keeps NUL bytes.
    out_flush();
    out_set_stream(nullptr);
    fclose(out);
    r.out.assign(outbuf, outlen);
    free(outbuf);
    verbose = advanced = decimal = assume_hex = strict = 0;
    return r;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Column of the first hex digit of position i.
size_t hex_column(int i) {
    // The area starts with one blank, each position takes three columns, and an extra blank
    // precedes position 8: position 7 is at 22, position 8 at 26, position 15 at 47.
    return 1 + 3 * static_cast<size_t>(i) + (i >= 8 ? 1 : 0);
}

bool parse_row(const std::string &line, dump_row &row) {
    if (line.size() < 2 || line.back() != '|') return false;
    size_t open = line.rfind('|', line.size() - 2);
    // Leftwards from the bar come two blanks, the 49-column hex area, a blank and eight offset
    // digits, so the bar cannot stand before column 60. Whatever precedes the offset is the token
    // prefix.
    if (open == std::string::npos || open < 2 + 49 + 1 + 8) return false;
    if (line.compare(open - 2, 2, "  ") != 0) return false;
    std::string hexarea = line.substr(open - 2 - 49, 49);
    size_t offstart = open - 2 - 49 - 1 - 8;
    if (line[open - 2 - 49 - 1] != ' ') return false;
    row.prefix = line.substr(0, offstart);
    row.offset = 0;
    for (size_t i = offstart; i < offstart + 8; ++i) {
        int v = hex_value(line[i]);
        if (v < 0) return false;
        row.offset = row.offset * 16 + static_cast<unsigned long>(v);
    }
    row.held = static_cast<int>(line.size() - 2 - open);
    row.bytes.clear();
    row.first_shown = 16;
    for (int i = 0; i < 16; ++i) {
        size_t col = hex_column(i);
        if (hexarea[col - 1] != ' ') return false;
        if (hexarea[col] == ' ' && hexarea[col + 1] == ' ') continue;
        int hi = hex_value(hexarea[col]), lo = hex_value(hexarea[col + 1]);
        if (hi < 0 || lo < 0) return false;
        if (row.first_shown == 16) row.first_shown = i;
        row.bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

} // namespace

parsed_dump parse_dump(const std::string &out) {
    parsed_dump d;
    long rowbase = 0; // byte index of position 0 of the current row
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        if (nl == std::string::npos) {
            d.ok = false;
            break;
        }
        std::string line = out.substr(pos, nl - pos);
        pos = nl + 1;
        dump_row row;
        if (parse_row(line, row)) {
            d.tokens += row.prefix;
            // The offset belongs to the first shown byte, or to the end of the held positions if
            // none is shown. Stepping back gives position 0: offset 0x13 with first shown position
            // 3 makes rowbase 0x10.
            int skip = row.first_shown < row.held ? row.first_shown : row.held;
            rowbase = static_cast<long>(row.offset) - skip;
            d.rows.push_back(row);
            continue;
        }
        size_t caret = line.find('^');
        if (line.compare(0, 9, "         ") != 0 || caret == std::string::npos) {
            d.ok = false;
            continue;
        }
        size_t col = caret - 9;
        // Inverts hex_column: col 26 gives (26 - 1 - 1) / 3 = 8, and col 22 gives 21 / 3 = 7.
        int i = static_cast<int>((col - 1 - (col >= 26 ? 1 : 0)) / 3);
        std::string where = std::to_string(rowbase + i) + " ";
        if (line.compare(caret + 1, 1, " ") == 0 &&
            line.find('^', caret + 1) == std::string::npos) {
            d.reports.push_back(where + line.substr(caret + 2));
        } else {
            // The text of an error stands on the line after its caret. It is consumed here, since
            // the main loop would otherwise take it for a malformed line.
            size_t enl = out.find('\n', pos);
            std::string err = out.substr(pos, enl - pos);
            pos = enl == std::string::npos ? out.size() : enl + 1;
            if (err.compare(0, 17, "          Error: ") != 0) d.ok = false;
            d.reports.push_back(where + "Error: " + err.substr(std::min<size_t>(17, err.size())));
        }
    }
    return d;
}
