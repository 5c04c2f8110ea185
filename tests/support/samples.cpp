/*
 * Builds the fixed inputs of the tests and writes them into a scratch directory on the first
 * successful call of sample_dir, whose later calls return the same path.
 */
#include "samples.h"

#include <filesystem>

#include "run_program.h"

std::string sample_b_txt() {
    return "The quick brown fox jumps over the lazy dog\n";
}

std::string sample_big(std::size_t size) {
    std::string s(size, '\0');
    // 7 and 251 have no common factor, so the pattern takes 251 bytes to repeat and stays out of
    // step with blocks of a power of two.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 7 % 251);
    return s;
}

const std::string &sample_sexp() {
    // Canonical and readable forms, errors and events, a token, a NUL and a
    // high byte: every kind of output line.
    static const std::string s = std::string("(3:abc[4:hint]\"str\\n\\x41\"#616#|YWJj|tok ") +
                                 '\0' + "\xff!)\n(5:hello(1:x)){&}\n";
    return s;
}

const std::string &sample_dir() {
    static std::string name;
    if (!name.empty()) return name;
    name = make_scratch_dir("tarnwick-samples");
    if (name.empty()) return name;
    write_file(name + "/a.txt", "abc");
    write_file(name + "/b.txt", sample_b_txt());
    write_file(name + "/empty", "");
    write_file(name + "/big", sample_big(10000));
    write_file(name + "/-", "dash file\n");
    write_file(name + "/--binary", "abc");
    write_file(name + "/sample.sexp", sample_sexp());
    std::string big;
    while (big.size() < 300000)
        big += sample_sexp();
    write_file(name + "/big.sexp", big);
    std::filesystem::create_directory(name + "/subdir");
    return name;
}

std::string unhex(const std::string &hex) {
    std::string raw;
    // An odd last digit is dropped: 414 gives the single byte 0x41.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return raw;
}
