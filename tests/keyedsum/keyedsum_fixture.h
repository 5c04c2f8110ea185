// Shared pieces of the keyedsum tests: the sample files, their known
// answers, and small helpers around run_program.
#ifndef KEYEDSUM_FIXTURE_H
#define KEYEDSUM_FIXTURE_H

#include <string>
#include <vector>

#include "run_program.h"

// A directory holding the sample files, created once per test process:
//   a.txt "abc"                 b.txt  a line about a fox
//   empty (no bytes)            big    10000 bytes, more than two reads
//   "-"   a file called "-"     "--binary" the same bytes as a.txt
//   subdir/ a directory
const std::string &sample_dir();

// HMAC-SHA-256 values computed once with Python's hmac module.
namespace known {
// Key "key".
inline constexpr char a_txt[] = "9c196e32dc0175f86f4b1cb89289d6619de6bee699e4c378e68309ed97a1a6ab";
inline constexpr char b_txt[] = "abb26bc1a42fb16503a4d5b44d5082ed8fe79229b3c057c6d770956777b83b15";
inline constexpr char empty[] = "5d5d139563c95b5967b9bd9a8c9b233a9dedb45072794cd232dc1b74832607d0";
inline constexpr char dash[] = "9ddff307a08803d6e0e720cf1621be153e2d55f0864823aa3810920ba47c9989";
inline constexpr char big[] = "e5a989c72edfa9e578b20cf9073a22c2d7ce35a40910bb0b3c40791efd896e0f";
// Other keys.
inline constexpr char hyphen_key_a_txt[] =
    "421f1d0a05cef42a038519c2b96e1ce89b06fdddb9f149d32b3bdf5f426d3b22"; // "-k"
inline constexpr char hyphen_key_b_txt[] =
    "67ad830bb74bde1a1d9ce1cebb3fce346f5c26fb3639f83ac14639f77241bb95"; // "-k"
inline constexpr char binary_key_b_txt[] =
    "470b4f66b64e76f3d39d9a39dd5d11acd0ca67dd105fac072eed31793878169d"; // "--binary"
inline constexpr char empty_key_a_txt[] =
    "fd7adb152c05ef80dccf50a1fa4c05d5a3ec6da95575fc312ae7c5d091836351"; // ""
} // namespace known

// The contents of sample files, for feeding them on standard input.
std::string sample_b_txt();
std::string sample_big(size_t size);

// Raw bytes of a hexadecimal text.
std::string unhex(const std::string &hex);

// The usage line and the self-test failure as keyedsum prints them.
inline const std::string usage = "usage: keyedsum [--binary] key [filename]\n";
inline const std::string selftest_failed = "keyedsum: fatal error: self-test failed\n";
inline const std::string hyphen_key_warning =
    "keyedsum: warning: the key begins with '-'; write -- before such a key, or see --help\n";

#endif
