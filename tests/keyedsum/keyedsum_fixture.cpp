#include "keyedsum_fixture.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

std::string &dir_name() {
    static std::string name;
    return name;
}

void remove_sample_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_name(), ignored);
}

} // namespace

std::string sample_b_txt() {
    return "The quick brown fox jumps over the lazy dog\n";
}

std::string sample_big(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 7 % 251);
    return s;
}

const std::string &sample_dir() {
    std::string &name = dir_name();
    if (!name.empty()) return name;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "keyedsum-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return name;
    }
    name = pattern;
    atexit(remove_sample_dir);
    write_file(name + "/a.txt", "abc");
    write_file(name + "/b.txt", sample_b_txt());
    write_file(name + "/empty", "");
    write_file(name + "/big", sample_big(10000));
    write_file(name + "/-", "dash file\n");
    write_file(name + "/--binary", "abc");
    std::filesystem::create_directory(name + "/subdir");
    return name;
}

std::string unhex(const std::string &hex) {
    std::string raw;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        raw.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return raw;
}

run_result run_with_env(const std::string &path, const std::vector<std::string> &args,
                        const std::vector<std::pair<std::string, std::string>> &env,
                        const run_options &opts) {
    // The child inherits the environment; the test process itself has
    // already loaded everything it needs, so LD_PRELOAD here touches only
    // the child.
    for (const auto &[name, value] : env)
        setenv(name.c_str(), value.c_str(), 1);
    run_result r = run_program(path, args, opts);
    for (const auto &[name, value] : env)
        unsetenv(name.c_str());
    return r;
}
