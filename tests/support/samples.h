// The sample files that the whole-program tests of both programs run on,
// and their known answers.
#ifndef TARNWICK_SAMPLES_H
#define TARNWICK_SAMPLES_H

#include <cstddef>
#include <string>

// A directory made once per test process and removed at its exit, holding:
//   a.txt    "abc"                b.txt     a line about a fox
//   empty    no bytes             big       10000 bytes, more than two reads
//   "-"      a file called "-"    "--binary" the same bytes as a.txt
//   sample.sexp  a mixed S-expression: every kind of parenscan's lines
//   big.sexp     300000 bytes of it, more than any buffer of the programs
//   subdir/  a directory
// Tests may add files of their own beside these.
const std::string &sample_dir();

// The contents of sample files, for feeding them on standard input.
std::string sample_b_txt();
std::string sample_big(std::size_t size);
const std::string &sample_sexp();

// Raw bytes of a hexadecimal text.
std::string unhex(const std::string &hex);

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
inline constexpr char secret_key_a_txt[] =
    "11d4a0e5a5269d96d1960586283f34cef438929e8890f21a8a96376b608d4416"; // "s3cret-Key-0123"
} // namespace known

#endif
