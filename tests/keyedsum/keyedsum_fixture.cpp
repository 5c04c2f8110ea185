/*
 * Builds the input files the tests share and converts hex digests to raw bytes; sample_dir() fills
 * one scratch directory on first use and hands the same path to later callers.
 */
#include "keyedsum_fixture.h"

#include <filesystem>

#include <gtest/gtest.h>

std::string sample_b_txt() {
    return "The quick brown fox jumps over the lazy dog\n";
}

// Since 7 and 251 share no factor, the pattern repeats only every 251 bytes, out of step with
// 64-byte blocks.
std::string sample_big(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 7 % 251);
    return s;
}

const std::string &sample_dir() {
    static std::string name;
    if (!name.empty()) return name;
    name = make_scratch_dir("keyedsum-test");
    if (name.empty()) return name;
    write_file(name + "/a.txt", "abc");
    write_file(name + "/b.txt", sample_b_txt());
    write_file(name + "/empty", "");
    write_file(name + "/big", sample_big(10000));
    write_file(name + "/-", "dash file\n");
    write_file(name + "/--binary", "abc");
    std::filesystem::create_directory(name + "/subdir");
    return name;
}

// "b034" gives the bytes b0 34; an odd last digit is dropped.
std::string unhex(const std::string &hex) {
    std::string raw;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return raw;
}
