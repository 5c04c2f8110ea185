// The name generator of the tables of cases.
#ifndef TARNWICK_CASE_NAME_H
#define TARNWICK_CASE_NAME_H

#include <string>

// Names each test of a table by its case record's own `name`, so that
// GoogleTest prints window.output/at_the_end (and ctest
// parenscan.window.output/at_the_end) rather than an index.
// (Each record also has a PrintTo that prints the name: without it, a failure
// and --gtest_list_tests show the bytes of the record.)
inline constexpr auto case_name = [](const auto &info) { return std::string(info.param.name); };

#endif
