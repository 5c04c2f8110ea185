// A caller's bug in the use of the digest interface: a context used after its
// release, or a pointer that never was a context. The library cannot promise
// to notice, but when it does it must stop the process, not compute a wrong
// result or free a record twice. Under AddressSanitizer its own report of the
// use after free comes first and is the expected outcome.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

TEST(context_misuse, stops_the_process) {
    for (const char *function : {"update", "finalize", "release"}) {
        for (const char *how : {"released", "never-made"}) {
            SCOPED_TRACE(std::string(function) + " on a context " + how);
            const run_result r = run_program(CONTEXT_MISUSE_PATH, {function, how});
            EXPECT_EQ(r.out, "");
#if TARNWICK_SANITIZE
            if (std::string(how) == "released") {
                EXPECT_NE(r.err.find("AddressSanitizer: heap-use-after-free"), std::string::npos)
                    << r.err;
                EXPECT_NE(r.status, 0);
                continue;
            }
#endif
            EXPECT_EQ(r.err, "_ruvo_keyedsum_" + std::string(function) +
                                 ": invalid or released context\n");
            EXPECT_EQ(r.status, 128 + SIGABRT);
        }
    }
}

} // namespace
