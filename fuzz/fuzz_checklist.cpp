// The checksum-list reader computed several ways that must agree: the input
// fed in one piece and in random pieces (empty ones among them); every line
// against a plain reference parser written with std::string; and every entry
// written back by keyedsum's own line writers (text, --tag and check
// verdict), which must give exactly one line that parses back to the same
// name and digest.  The input's bytes also serve, zero bytes dropped, as a
// file name for that round trip, so that names with line feeds, carriage
// returns and backslashes in any mix are written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checklist.h"
#include "fuzz_check.h"
#include "sum_lines.h"

namespace {

// One line of a list as either parser saw it. An improper line leaves name and digest empty, so
// two results can be compared field by field.
struct seen {
    unsigned long long line;
    bool proper;
    std::string name;
    std::string digest;
};

// The reader's callback: context is the result vector, and a null entry marks an improper line.
void record(void *context, unsigned long long line, const check_entry *e) {
    auto *out = static_cast<std::vector<seen> *>(context);
    if (!e) {
        out->push_back({line, false, {}, {}});
        return;
    }
    // strlen stops at the first zero byte, so equality shows both that the name is terminated and
    // that it holds no zero byte.
    FUZZ_CHECK(strlen(e->name) == e->name_length, "name length or terminator wrong");
    out->push_back({line, true, std::string(e->name, e->name_length),
                    std::string(reinterpret_cast<const char *>(e->digest), 32)});
}

// The reader is large; one for the whole run.
list_reader reader;

std::vector<seen> read_list(const uint8_t *data, size_t size, fuzz_rng *pieces) {
    std::vector<seen> out;
    untagged_form form = untagged_form::undecided;
    list_start(&reader, record, &out, &form);
    while (size > 0) {
        size_t n = size;
        if (pieces) {
            const uint32_t pick = pieces->next();
            n = (pick & 3) == 0 ? 0 : (pick & 3) == 1 ? 1 : (pick >> 2) % 300;
            if (n > size) n = size;
        }
        list_feed(&reader, data, n);
        data += n;
        size -= n;
    }
    list_end(&reader);
    return out;
}

// ---- the reference: the line forms spelled out on std::string

bool all_hex(const std::string &s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Needs 64 hex digits, which all_hex has checked beforehand; std::stoi would throw on a pair that
// does not start with a digit.
std::string hex_bytes(const std::string &hex) {
    std::string out;
    for (size_t i = 0; i < 64; i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

bool ends_with(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The untagged forms seen so far in a list: none yet, HEX  NAME or HEX
// *NAME, or the BSD form HEX NAME.
enum class form_seen { none, mode, bsd };

seen reference_line(unsigned long long number, std::string line, form_seen *form) {
    const seen improper{number, false, {}, {}};
    if (line.size() > max_list_line) return improper;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool escaped = !line.empty() && line[0] == '\\';
    if (escaped) line.erase(0, 1);
    std::string name, hex;
    bool found = false;
    if (line.size() >= 66 && (line[64] == ' ' || line[64] == '\t') && all_hex(line.substr(0, 64))) {
        hex = line.substr(0, 64);
        const bool marked = line.size() > 66 && (line[65] == ' ' || line[65] == '*');
        if (*form == form_seen::none) *form = marked ? form_seen::mode : form_seen::bsd;
        if (*form == form_seen::mode && !marked) return improper;
        name = line.substr(*form == form_seen::mode ? 66 : 65);
        found = true;
    }
    struct {
        const char *head, *tail;
        bool escapable;
    } frames[] = {{"HMAC-SHA256 (", ") = ", true},
                  {"HMAC-SHA2-256(", ")= ", false},
                  {"HMAC-SHA256(", ")= ", false}};
    for (const auto &f : frames) {
        const std::string head = f.head, tail = f.tail;
        if (found || (escaped && !f.escapable) || line.rfind(head, 0) != 0) continue;
        if (line.size() <= head.size() + tail.size() + 64) return improper;
        const std::string before_hex = line.substr(0, line.size() - 64);
        if (!ends_with(before_hex, tail)) return improper;
        hex = line.substr(line.size() - 64);
        name = before_hex.substr(head.size(), before_hex.size() - head.size() - tail.size());
        found = true;
    }
    if (!found || !all_hex(hex)) return improper;
    if (escaped) {
        std::string plain;
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] != '\\') {
                plain += name[i];
                continue;
            }
            if (++i == name.size()) return improper;
            if (name[i] == '\\')
                plain += '\\';
            else if (name[i] == 'n')
                plain += '\n';
            else if (name[i] == 'r')
                plain += '\r';
            else
                return improper;
        }
        name = plain;
    }
    if (name.empty() || name.find('\0') != std::string::npos) return improper;
    return {number, true, name, hex_bytes(hex)};
}

std::vector<seen> reference_list(const uint8_t *data, size_t size) {
    std::vector<seen> out;
    const std::string all(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    unsigned long long number = 0;
    form_seen form = form_seen::none;
    while (at < all.size()) {
        size_t lf = all.find('\n', at);
        const size_t end = lf == std::string::npos ? all.size() : lf;
        const std::string line = all.substr(at, end - at);
        ++number;
        at = end + 1;
        // Comments and empty lines (a carriage return alone is one) are
        // counted and skipped.
        if (line.empty() || line == "\r" || line[0] == '#') continue;
        out.push_back(reference_line(number, line, &form));
    }
    return out;
}

bool same(const std::vector<seen> &a, const std::vector<seen> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].line != b[i].line || a[i].proper != b[i].proper || a[i].name != b[i].name ||
            a[i].digest != b[i].digest)
            return false;
    return true;
}

// ---- the writers, read back

std::string capture(bool (*write)(FILE *, const void *), const void *arg) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    FUZZ_CHECK(out != nullptr, "open_memstream");
    FUZZ_CHECK(write(out, arg), "writer failed");
    // The buffer and size are only dependable once the stream is closed.
    fclose(out);
    std::string s(buffer, size);
    free(buffer);
    return s;
}

struct line_args {
    const seen *entry;
    bool tag;
};

bool write_digest(FILE *out, const void *arg) {
    const auto *a = static_cast<const line_args *>(arg);
    const line_style style{false, a->tag, false};
    // The name goes out as a C string, so it must hold no zero byte; entries from the reader and
    // the name built from the input both meet this.
    return put_digest_line(out, style, a->entry->name.c_str(), false,
                           reinterpret_cast<const unsigned char *>(a->entry->digest.data()), 32);
}

bool write_verdict(FILE *out, const void *arg) {
    const auto *e = static_cast<const seen *>(arg);
    return put_verdict_line(out, e->name.data(), e->name.size(), "FAILED");
}

// Expects a proper entry with a non-empty name and a 32-byte digest, and tries it both with and
// without the tag form.
void round_trip(const seen &entry) {
    for (bool tag : {false, true}) {
        const line_args args{&entry, tag};
        const std::string line = capture(write_digest, &args);
        // One line, never two: a name cannot forge a line of its own.
        FUZZ_CHECK(!line.empty() && line.find('\n') == line.size() - 1, "digest line split");
        const std::vector<seen> back =
            read_list(reinterpret_cast<const uint8_t *>(line.data()), line.size(), nullptr);
        FUZZ_CHECK(back.size() == 1 && back[0].proper, "written line does not parse");
        FUZZ_CHECK(back[0].name == entry.name && back[0].digest == entry.digest,
                   "written line parses to another entry");
    }
    const std::string verdict = capture(write_verdict, &entry);
    FUZZ_CHECK(verdict.find('\n') == verdict.size() - 1, "verdict line split");
    // Only carriage returns and line feeds call for escaping in a verdict; a name whose sole
    // oddity is a backslash must appear unchanged.
    const bool escaped = entry.name.find_first_of("\r\n") != std::string::npos;
    if (escaped)
        FUZZ_CHECK(verdict[0] == '\\', "escaped verdict line without its backslash");
    else
        FUZZ_CHECK(verdict == entry.name + ": FAILED\n", "plain verdict line changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The seed depends on nothing but the size and the first eight bytes, so the same input gives
    // the same cuts.
    uint64_t seed = 0x9e3779b97f4a7c15ULL ^ size;
    for (size_t i = 0; i < size && i < 8; ++i)
        seed = seed * 131 + data[i];
    fuzz_rng r{seed};

    // The one-call result is the yardstick for both the random pieces and the reference parser.
    const std::vector<seen> whole = read_list(data, size, nullptr);
    FUZZ_CHECK(same(whole, read_list(data, size, &r)), "pieces differ from one call");
    FUZZ_CHECK(same(whole, reference_list(data, size)), "reader differs from the reference");
    for (const seen &entry : whole)
        if (entry.proper) round_trip(entry);

    // The input as a name, with a digest taken from it too.
    std::string name;
    for (size_t i = 0; i < size && name.size() < 4096; ++i)
        if (data[i]) name.push_back(static_cast<char>(data[i]));
    if (!name.empty()) {
        std::string digest(32, '\0');
        // Taken from the end backwards: three bytes of input fill digest[0] to digest[2] in
        // reverse order and leave the other 29 zero.
        for (size_t i = 0; i < 32 && i < size; ++i)
            digest[i] = static_cast<char>(data[size - 1 - i]);
        // The line number is a filler, as round_trip compares only name and digest.
        round_trip({1, true, name, digest});
    }
    return 0;
}
