// Known answers: FIPS 180-4 examples, RFC 4231, NIST's CAVP message files
// and messages around the padding boundaries, plain and keyed, each under
// every compression this build and processor have.  Expected values not taken
// from the standards were computed with Python's hashlib and hmac.
#include "context.h"
#include "digest_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

enum class compression { portable, accelerated };

// Every context of a test uses the one compression; the choice of the
// process is restored afterwards.
class vectors : public ::testing::TestWithParam<compression> {
  protected:
    void SetUp() override {
        if (GetParam() == compression::accelerated && !keyedsum_internal::compress_accelerated())
            GTEST_SKIP() << "no SHA extensions on this processor or build";
        keyedsum_internal::force_portable(GetParam() == compression::portable);
    }
    void TearDown() override { keyedsum_internal::force_portable(false); }
};

const char *name_of(compression c) {
    return c == compression::portable ? "portable" : "accelerated";
}

// Tests are named, and failures told, by the compression.
void PrintTo(compression c, std::ostream *os) {
    *os << name_of(c);
}

std::string compression_name(const ::testing::TestParamInfo<compression> &info) {
    return name_of(info.param);
}

// The bytes first, first + 1, ..., count of them.
bytes counting(unsigned first, std::size_t count) {
    bytes b(count);
    for (std::size_t i = 0; i < count; ++i)
        b[i] = static_cast<unsigned char>(first + i);
    return b;
}

TEST_P(vectors, fips180_examples) {
    struct example {
        bytes message;
        const char *digest;
    };
    const example examples[] = {
        {to_bytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {to_bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {to_bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {to_bytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
                  "klmnopqrlmnopqrsmnopqrstnopqrstu"),
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {bytes(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const example &e : examples) {
        EXPECT_EQ(sha256_hex(e.message), e.digest) << "length " << e.message.size();
        // The same through the 4096-byte chunks keyedsum feeds.
        EXPECT_EQ(digest_hex(nullptr, 0, e.message, 4096), e.digest);
    }
}

TEST_P(vectors, hmac_rfc4231) {
    struct vector {
        bytes key;
        bytes data;
        const char *mac;
    };
    const vector vectors[] = {
        {bytes(20, 0x0b), to_bytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {to_bytes("Jefe"), to_bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {bytes(20, 0xaa), bytes(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {counting(1, 25), bytes(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        // Test Case 5 publishes only the first 128 bits of the result.
        {bytes(20, 0x0c), to_bytes("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        {bytes(131, 0xaa), to_bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {bytes(131, 0xaa),
         to_bytes("This is a test using a larger than block-size key and a larger than block-size "
                  "data. The key needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    int number = 0;
    for (const vector &v : vectors) {
        ++number;
        const std::string mac = digest_hex(v.key.data(), v.key.size(), v.data);
        EXPECT_EQ(mac.substr(0, std::strlen(v.mac)), v.mac) << "Test Case " << number;
    }
}

// Lengths on both sides of the points where the padding needs a second block
// (56) and where whole blocks are compressed during the update (64).
TEST_P(vectors, padding_boundaries) {
    struct row {
        std::size_t length;
        const char *plain;
        const char *keyed; // key "key"
    };
    const row rows[] = {
        {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b",
         "2ce0a9c07e5df820718c75845083da1b7f58bf236261edc24c3c9b52d4a68466"},
        {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63",
         "0184ac1add430f563ebe17f4fcb11ab74d61c33f92e27deebdf7bf636fd2b63f"},
        {63, "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076",
         "43ffd61cf834e44ecb11885bbbe4c5359fb8b2db4251868b7d76e4220c2b14c2"},
        {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd",
         "80017243dd318905a433c880079c12112c4420635cb6a3437a5eec021037b9be"},
        {65, "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0",
         "b52c89a6c7121170b41d68a99aa03554160a69c80e102294cad2263d757f0b71"},
        {119, "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe",
         "8da8790ed7165d303f92d4dd3422b7baf276dc5075189e6d3aa01e4510b1ca61"},
        {120, "1f80156a804cb7862ad113e8200e9d74499723e7c7854d5f48776d3148e09656",
         "20d0f840e4171396fc484ba29c88009b82f9d771bf6e67d3650812000cda710c"},
        {127, "192409cd280e14b743642ad1343fbd3e82d9305de72c078117745a679210cc3d",
         "10c926866ff6d39ca7825082cda583d853bc45171a466bc3e66fb672010088a9"},
        {128, "cc548ca2dec1f6fe4f58b2e27aa9c7521607df1130d140b55a4dad0665302356",
         "76f48274fa07bc271e4fa81e0d092bb200dc987c1cafedcee2ad4014290c13db"},
        {1000, "5097e7d587352f5097062ae679f37bda5802d9f875aba14c8cb4d1a188ada179",
         "ce2873142ee5101ff9fe97e5d6a112826aa192df986e9ff5cbc1c56876aa6487"},
        {4097, "bb37fb3430fb3bc003f70512ee0189aec84b029b221885c8f16280d1b935483e",
         "4b65e0583c555159815c7ee76d5648e5b73a291ce11ca06bd11657683d361d15"},
        {100000, "731620161155f68e1209f22bc34a726bf5a583f40acf23ae55684b674fdbebf2",
         "3910269fc7d078c6e9c2d69a3f9809a50e36d0e3725afac9199da9d5aa7e5895"},
    };
    for (const row &r : rows) {
        const bytes m = pattern(r.length);
        EXPECT_EQ(sha256_hex(m), r.plain) << "length " << r.length;
        EXPECT_EQ(digest_hex("key", 3, m), r.keyed) << "length " << r.length;
    }
}

TEST_P(vectors, hmac_key_forms) {
    const bytes abc = to_bytes("abc");
    const bytes key = counting(0, 65);

    // A key of exactly one block is used as it is, one byte more is hashed.
    EXPECT_EQ(digest_hex(key.data(), 64, abc),
              "6ab541b4869dca71c4ca11d8bb1b02533b789a557583161429292c7404bc21f6");
    EXPECT_EQ(digest_hex(key.data(), 65, abc),
              "dfbffee4671bad00ed5d1e1999d55ed3b0cc774ac357f9ebf649c1612414fcec");

    // A null key means plain SHA-256; an empty key is a real HMAC key.
    EXPECT_EQ(digest_hex(nullptr, 0, bytes()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_hex(nullptr, 7, bytes()), digest_hex(nullptr, 0, bytes()));
    EXPECT_EQ(digest_hex("", 0, bytes()),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

#ifdef SHA256_CAVP_DIR

bytes from_hex(const std::string &text) {
    bytes b;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return b;
}

// A CAVP response file: blocks of "Len = bits", "Msg = hex" and "MD = hex"
// (the message of length 0 is written as one zero byte). Returns the number
// of vectors checked.
int check_cavp_file(const std::string &path) {
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return 0;
    }
    std::string line, msg;
    long bits = -1;
    int checked = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("Len = ", 0) == 0) {
            bits = std::stol(line.substr(6));
        } else if (line.rfind("Msg = ", 0) == 0) {
            msg = line.substr(6);
        } else if (line.rfind("MD = ", 0) == 0 && bits >= 0) {
            bytes m = from_hex(msg);
            m.resize(static_cast<std::size_t>(bits / 8));
            EXPECT_EQ(sha256_hex(m), line.substr(5)) << path << ", Len = " << bits;
            EXPECT_EQ(digest_hex(nullptr, 0, m, 4096), line.substr(5))
                << "in chunks, Len = " << bits;
            ++checked;
            bits = -1;
        }
    }
    return checked;
}

#endif

TEST_P(vectors, nist_cavp_messages) {
#ifdef SHA256_CAVP_DIR
    EXPECT_EQ(check_cavp_file(SHA256_CAVP_DIR "/SHA256ShortMsg.rsp"), 65);
    EXPECT_EQ(check_cavp_file(SHA256_CAVP_DIR "/SHA256LongMsg.rsp"), 64);
#else
    GTEST_SKIP() << "no CAVP files (Debian: python3-cryptography-vectors)";
#endif
}

INSTANTIATE_TEST_SUITE_P(, vectors,
                         ::testing::Values(compression::portable, compression::accelerated),
                         compression_name);

} // namespace
