#include "faults_util.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "run_program.h"

const std::string &sample_sexp() {
    // Canonical and readable forms, errors and events, a token, a NUL and a
    // high byte: every kind of output line.
    static const std::string s = std::string("(3:abc[4:hint]\"str\\n\\x41\"#616#|YWJj|tok ") +
                                 '\0' + "\xff!)\n(5:hello(1:x)){&}\n";
    return s;
}

const std::string &scratch_dir() {
    static std::string name;
    if (!name.empty()) return name;
    name = make_scratch_dir("faults");
    if (name.empty()) return name;
    write_file(name + "/a.txt", "abc");
    write_file(name + "/sample.sexp", sample_sexp());
    std::string big;
    while (big.size() < 300000)
        big += sample_sexp();
    write_file(name + "/big", big);
    std::filesystem::create_directory(name + "/dir");
    return name;
}
