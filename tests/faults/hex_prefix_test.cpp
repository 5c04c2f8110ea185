// A hex dump cut at every position: parenscan --assume-hex on each prefix
// must show exactly the rows that the complete pairs make when read raw, and
// a lone last digit must give its diagnostic. The dump lays its pairs out as
// dumps do (blanks, line ends with and without CR, a tab) and splits one pair
// over a line break.
#include <string>

#include <gtest/gtest.h>

#include "faults_util.h"

namespace {

std::string hex_dump_of(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string dump;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool split = i == 20; // "3\n1": one pair over two lines
        dump += digits[b >> 4];
        if (split) dump += '\n';
        dump += digits[b & 15];
        if (i % 16 == 15)
            dump += i % 32 == 15 ? "\r\n" : "\n";
        else
            dump += i % 8 == 7 ? "\t" : " ";
    }
    return dump;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

TEST(hex_input, cut_at_every_position) {
    const std::string bytes = sample_sexp();
    const std::string dump = hex_dump_of(bytes);
    const std::string lone_digit = "parenscan: error reading second hex nibble\n\n";

    std::string last_expected;
    size_t last_pairs = static_cast<size_t>(-1);
    size_t digits = 0;
    for (size_t cut = 0; cut <= dump.size(); ++cut) {
        if (cut > 0 && is_hex_digit(dump[cut - 1])) ++digits;
        const size_t pairs = digits / 2;
        if (pairs != last_pairs) {
            run_options raw;
            raw.input = bytes.substr(0, pairs);
            run_result r = run_program(PARENSCAN_PATH, {"--verbose"}, raw);
            ASSERT_EQ(r.status, 0);
            last_expected = r.out;
            last_pairs = pairs;
        }
        run_options hex;
        hex.input = dump.substr(0, cut);
        run_result r = run_program(PARENSCAN_PATH, {"--verbose", "--assume-hex"}, hex);
        ASSERT_EQ(r.out, last_expected) << "cut at " << cut;
        ASSERT_EQ(r.err, digits % 2 ? lone_digit : "") << "cut at " << cut;
        ASSERT_EQ(r.status, 0) << "cut at " << cut;
    }
}

} // namespace
