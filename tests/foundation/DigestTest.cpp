/*
 * Checks hashes and HMACs against published answers, then checks that the other ways of asking for
 * the same digest agree with them: the named functions, hex in either case, byte buffers instead
 * of text, and a message fed in pieces. Most tests walk a table of cases in a loop, with
 * SCOPED_TRACE naming the row so that a failure can be told from its neighbours. No state passes
 * between tests, so they can run in any order.
 */
#include <foundation/Digest.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using foundation::Digest;
using foundation::HexCase;
using Algorithm = foundation::Digest::Algorithm;

namespace {

// The parentheses pick the constructor that fills with a count of one character; braces would be
// read as a list of characters.
std::string repeated(std::size_t count, char c) {
    return std::string(count, c);
}

// Both ends are included: sequence(0x01, 0x19) gives the 25 bytes 0x01, 0x02 up to 0x19.
std::string sequence(std::uint8_t first, std::uint8_t last) {
    std::string bytes;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0, and with last at 0xff
    // the loop would not end.
    for (int b = first; b <= last; ++b)
        bytes.push_back(char(b));
    return bytes;
}

// One message and its expected digest in lower-case hex, which also labels the row in failures.
struct HashCase {
    Algorithm algorithm;
    std::string message;
    char const* hex;
};

}

// MD5 from RFC 1321's test suite, SHA-1 and SHA-256 from the FIPS 180 examples.
TEST(Digest, HashesMatchTheStandardsKnownAnswers) {
    // A million bytes are exactly 15625 blocks of 64, so the padding falls in a block of its own.
    std::string const million = repeated(1000000, 'a');
    // These are 56 bytes. Padding needs at least nine more (a marker byte and an eight-byte
    // length), which makes 65 and pushes the length into a second block.
    std::string const twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // The MD5 messages of 62 and 80 characters also need two blocks once padded; the shorter ones
    // fit in one.
    std::vector<HashCase> const cases = {
        {Algorithm::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {Algorithm::MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {Algorithm::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {Algorithm::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {Algorithm::MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {Algorithm::MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "d174ab98d277d9f5a5611c2c9f419d9f"},
        {Algorithm::MD5,
            "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a"},
        {Algorithm::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Algorithm::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Algorithm::SHA1, twoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {Algorithm::SHA1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {Algorithm::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Algorithm::SHA256, "abc",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Algorithm::SHA256, twoBlocks,
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Algorithm::SHA256, million,
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (auto const& c : cases) {
        // The digest differs in every row, while messages such as "abc" recur under several
        // algorithms and one is a million characters long.
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(Digest::hashHex(c.algorithm, c.message), c.hex);
        // Ties size() to the raw output: 16, 20 and 32 bytes, half the length of the hex text
        // above.
        EXPECT_EQ(Digest::hash(c.algorithm, c.message).size(), Digest::size(c.algorithm));
    }
}

TEST(Digest, NamedFunctionsGiveRawBytesOfTheRightAlgorithm) {
    EXPECT_EQ(Digest::md5("abc"), Digest::hash(Algorithm::MD5, "abc"));
    EXPECT_EQ(Digest::sha1("abc"), Digest::hash(Algorithm::SHA1, "abc"));
    EXPECT_EQ(Digest::sha256("abc"), Digest::hash(Algorithm::SHA256, "abc"));
    base::Bytes md5 = Digest::md5("abc");
    // An ASSERT, because the indexing below would read past the end of a shorter result.
    ASSERT_EQ(md5.size(), 16u);
    // The first and last bytes of 9001...7f72. Hex text returned by mistake would start with the
    // character '9', which is 0x39.
    EXPECT_EQ(md5[0], 0x90);
    EXPECT_EQ(md5[15], 0x72);
}

// The hash table test passes no case and expects small letters, so Lower must also stay the
// default.
TEST(Digest, HexIsLowerOrUpperCaseAsAsked) {
    EXPECT_EQ(
        Digest::hashHex(Algorithm::MD5, "abc", HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(
        Digest::hashHex(Algorithm::MD5, "abc", HexCase::Lower), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, TextAndBytesOfTheSameContentDigestAlike) {
    // The length 9 (4 + 1 + 4) is needed: without it the string would end at the zero byte and
    // hold just "with".
    std::string text("with\0zero", 9);
    base::Bytes bytes(text.begin(), text.end());
    EXPECT_EQ(Digest::sha1(text), Digest::sha1(bytes));
    // The zero byte and what follows it count.
    EXPECT_NE(Digest::sha1(text), Digest::sha1("with"));
}

TEST(Digest, MessageGivenInPartsDigestsLikeTheWholeAndTheInstanceStartsOver) {
    // 1004 bytes, which is a multiple of neither 7 nor 64.
    std::string const message = repeated(1000, 'x') + "tail";
    for (auto algorithm : {Algorithm::MD5, Algorithm::SHA1, Algorithm::SHA256}) {
        Digest digest(algorithm);
        // Since 64 is no multiple of 7, pieces straddle block ends: the one at offset 63 puts one
        // byte in the first block and six in the next. The last piece, at offset 1001, is 3 bytes,
        // as substr stops at the end.
        for (std::size_t offset = 0; offset < message.size(); offset += 7)
            digest.update(std::string_view(message).substr(offset, 7));
        EXPECT_EQ(digest.finish(), Digest::hash(algorithm, message));
        digest.update("abc");
        // finish() must leave the instance as if new. Leftover state from the long message would
        // spoil this digest, and leftover "abc" the empty one after it.
        EXPECT_EQ(digest.finish(), Digest::hash(algorithm, "abc"));
        EXPECT_EQ(digest.finish(), Digest::hash(algorithm, ""));
    }
}

namespace {

// One key and message with the expected MAC under both algorithms; name is the RFC's test case
// number.
struct HmacCase {
    char const* name;
    std::string key;
    std::string message;
    char const* sha1;
    char const* sha256;
};

}

// RFC 2202 (HMAC-SHA1) and RFC 4231 (HMAC-SHA256). Test cases 6 and 7 differ in
// key length between the two RFCs (80 and 131 bytes), so they appear once each.
TEST(Digest, HmacMatchesTheRfcKnownAnswers) {
    std::vector<HmacCase> const cases = {
        {"1", repeated(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00",
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", repeated(20, '\xaa'), repeated(50, '\xdd'),
            "125d7342b9ac11cd91a39af48aa17b4f63f175d3",
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4", sequence(0x01, 0x19), repeated(50, '\xcd'),
            "4c9007f4026250c6bc8414f9bf50c86c2d7235da",
            "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Digest::hmacHex(Algorithm::SHA1, c.key, c.message), c.sha1);
        EXPECT_EQ(Digest::hmacHex(Algorithm::SHA256, c.key, c.message), c.sha256);
    }

    // 80 bytes is past the 64-byte block, so this key is digested first. The second message is
    // longer than a block as well, so key and data both take the long path.
    std::string const rfc2202Key = repeated(80, '\xaa');
    EXPECT_EQ(Digest::hmacHex(Algorithm::SHA1, rfc2202Key,
                  "Test Using Larger Than Block-Size Key - Hash Key First"),
        "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(Digest::hmacHex(Algorithm::SHA1, rfc2202Key,
                  "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
        "e8e99d0f45237d786d6bbaa7965c7808bbff1a91");

    std::string const rfc4231Key = repeated(131, '\xaa');
    EXPECT_EQ(Digest::hmacHex(Algorithm::SHA256, rfc4231Key,
                  "Test Using Larger Than Block-Size Key - Hash Key First"),
        "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // The adjacent literals join into one message, so the spaces at their ends are part of what is
    // authenticated.
    EXPECT_EQ(Digest::hmacHex(Algorithm::SHA256, rfc4231Key,
                  "This is a test using a larger than block-size key and a larger than block-size "
                  "data. The key "
                  "needs to be hashed before being used by the HMAC algorithm."),
        "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2");

    // RFC 2104's own example, with MD5.
    EXPECT_EQ(Digest::hmacHex(Algorithm::MD5, repeated(16, '\x0b'), "Hi There"),
        "9294727a3638bb1c13f48ef8158bfc9d");
}

// Keys of a block (64 bytes) are used as they are, longer ones by their digest: the
// cases on either side of that line, and MD5's from RFC 2202.
TEST(Digest, HmacKeysUpToABlockAreUsedAsTheyAreAndLongerOnesDigested) {
    // Unlike HmacCase, each row names its own algorithm and has a single answer.
    struct Case {
        Algorithm algorithm;
        std::string key;
        std::string message;
        char const* hex;
    };
    // The 64 and 65 byte keys pin the comparison: were a key of exactly one block digested too,
    // the first row would fail while the second still passed.
    std::vector<Case> const cases = {
        {Algorithm::SHA256, repeated(64, 'k'), "msg",
            "d62ad25bb128e96ab6ef43464aaf2bb91b5b85f013381e9ba6be747e8d0911b2"},
        {Algorithm::SHA256, repeated(65, 'k'), "msg",
            "c65585780e821bd312cfaa440c33cb28d6af6b323d4977ae83934834ce589e38"},
        {Algorithm::MD5, "Jefe", "what do ya want for nothing?",
            "750c783e6ab0b503eaa86e310a5db738"},
        {Algorithm::MD5, repeated(16, '\xaa'), repeated(50, '\xdd'),
            "56be34521d144c88dbb8c733f0e8b3f6"},
        {Algorithm::MD5, repeated(80, '\xaa'),
            "Test Using Larger Than Block-Size Key - Hash Key First",
            "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {Algorithm::MD5, "", "", "74e6f7298a9c2d168935f58c001bad88"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(Digest::hmacHex(c.algorithm, c.key, c.message), c.hex);
    }
}

TEST(Digest, HmacTakesAnEmptyKeyAndAnEmptyMessage) {
    EXPECT_EQ(Digest::hmacHex(Algorithm::SHA256, "", ""),
        "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
    // Same empty input given as byte buffers; only the length is checked, which is 20 for SHA-1
    // whatever the input.
    EXPECT_EQ(Digest::hmacSHA1(base::Bytes(), base::Bytes()).size(), 20u);
}

TEST(Digest, HmacBytesAndHexAgree) {
    // The raw literal keeps the JSON quotes unescaped; the message is the 12 characters from brace
    // to brace.
    base::Bytes mac = Digest::hmacSHA1("0123456789abcdef", R"({"data":"x"})");
    ASSERT_EQ(mac.size(), 20u);
    std::string hex = Digest::hmacHex(Algorithm::SHA1, "0123456789abcdef", R"({"data":"x"})");
    EXPECT_EQ(hex.size(), 40u);
    EXPECT_EQ(hex, foundation::Hex::encode(mac));
    EXPECT_EQ(Digest::hmacSHA256("k", "m"), Digest::hmac(Algorithm::SHA256, "k", "m"));
    // The keys differ in one letter's case, so a MAC that left the key out would be caught here.
    EXPECT_NE(Digest::hmacSHA1("k", "m"), Digest::hmacSHA1("K", "m"));
}
