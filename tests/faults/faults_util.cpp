#include "faults_util.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

std::string &dir_name() {
    static std::string name;
    return name;
}

void remove_scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_name(), ignored);
}

} // namespace

const std::string &sample_sexp() {
    // Canonical and readable forms, errors and events, a token, a NUL and a
    // high byte: every kind of output line.
    static const std::string s = std::string("(3:abc[4:hint]\"str\\n\\x41\"#616#|YWJj|tok ") +
                                 '\0' + "\xff!)\n(5:hello(1:x)){&}\n";
    return s;
}

const std::string &scratch_dir() {
    std::string &name = dir_name();
    if (!name.empty()) return name;
    std::string pattern = (std::filesystem::temp_directory_path() / "faults-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return name;
    }
    name = pattern;
    atexit(remove_scratch_dir);
    write_file(name + "/a.txt", "abc");
    write_file(name + "/sample.sexp", sample_sexp());
    std::string big;
    while (big.size() < 300000)
        big += sample_sexp();
    write_file(name + "/big", big);
    std::filesystem::create_directory(name + "/dir");
    return name;
}
