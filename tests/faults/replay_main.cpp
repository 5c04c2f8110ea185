// Runs a fuzz target's entry point once on every file named on the command
// line, or in a directory named there: the seed corpus and every input that
// once crashed a target are thereby regression tests of the normal build and
// of the sanitizer build, without clang or libFuzzer.  A failing check aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int replay(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A copy of exactly the file's size, so that ASan sees a read past its end.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    fprintf(stderr, "%s\n", file.c_str());
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    int failed = 0, count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg = argv[i];
        if (std::filesystem::is_directory(arg)) {
            for (const auto &entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file()) {
                    failed |= replay(entry.path());
                    ++count;
                }
        } else {
            failed |= replay(arg);
            ++count;
        }
    }
    if (count == 0) {
        fprintf(stderr, "no inputs\n");
        return 1;
    }
    return failed;
}
