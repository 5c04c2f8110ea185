// The program name keyedsum uses in its diagnostics.  An empty argument
// vector cannot be produced through exec on Linux, so it is checked here.
#include <gtest/gtest.h>

#include "report.h"

namespace {

TEST(program_name, empty_argument_vector_is_question_mark) {
    char *argv[] = {nullptr};
    EXPECT_STREQ(program_name(0, argv), "?");
}

TEST(program_name, last_path_component) {
    struct {
        const char *argv0;
        const char *name;
    } cases[] = {
        {"keyedsum", "keyedsum"},
        {"/usr/bin/keyedsum", "keyedsum"},
        {"./bin//keyedsum", "keyedsum"},
        {"bin/", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        char arg[64];
        snprintf(arg, sizeof arg, "%s", c.argv0);
        char *argv[] = {arg, nullptr};
        EXPECT_STREQ(program_name(1, argv), c.name) << c.argv0;
    }
}

} // namespace
