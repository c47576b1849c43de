/*
 * Checks how certificates are read and how the RSA key inside one opens blocks. Fixture files
 * become bytes, a Certificate is built from them, its PublicKey is taken, and what decrypt returns
 * is compared with another fixture or with values worked out by hand. Refused input shows as a
 * certificate that tests false or as an empty optional. Tests that get their key from testKey
 * assert it first, because it can be null. The last test calls removePKCS1Padding on hand-made
 * blocks and needs neither key nor fixture.
 */
#include <foundation/Certificate.hpp>
#include <foundation/PublicKey.hpp>

#include <support/BuildPaths.hpp>
#include <support/TempDir.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using foundation::Certificate;
using foundation::PublicKey;
using Padding = foundation::PublicKey::Padding;
using BlockType = foundation::PublicKey::PKCS1BlockType;

namespace {

std::string fixturePath(std::string const& name) {
    return std::string(build_paths::testData()) + "/crypto/" + name;
}

// Reads byte for byte in binary mode, so no newline translation can alter DER data. A file that
// does not open is reported by name and yields empty bytes, so the calling test goes on and fails
// on its own checks too.
base::Bytes fixture(std::string const& name) {
    std::ifstream file(fixturePath(name), std::ios::binary);
    EXPECT_TRUE(file) << name;
    return base::Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Uses EXPECT rather than ASSERT because a fatal gtest assertion returns without a value and so
// works only in void functions. Callers get null after a failure and must stop there themselves.
base::Ref<PublicKey> testKey() {
    auto certificate = Certificate::createWithData(fixture("rsa-cert.der"));
    EXPECT_TRUE(certificate);
    return certificate ? certificate->publicKey() : nullptr;
}

// The view's length excludes the literal's terminating zero, so no extra byte ends up in the
// result.
base::Bytes bytesOf(std::string_view text) {
    return base::Bytes(text.begin(), text.end());
}

}

// Both encodings must end up as the same object: data() of the PEM certificate is the decoded DER,
// not the text that was passed in.
TEST(Certificate, ReadsTheSameCertificateFromDerAndPem) {
    auto der = Certificate::createWithData(fixture("rsa-cert.der"));
    auto pem = Certificate::createWithData(fixture("rsa-cert.pem"));
    ASSERT_TRUE(der);
    ASSERT_TRUE(pem);
    EXPECT_EQ(der->data(), fixture("rsa-cert.der"));
    EXPECT_EQ(pem->data(), fixture("rsa-cert.der"));
    EXPECT_EQ(der->subjectSummary(), "Quillaby Test Server");
    ASSERT_TRUE(der->publicKey());
    ASSERT_TRUE(pem->publicKey());
    EXPECT_EQ(der->publicKey()->subjectPublicKeyInfo(), pem->publicKey()->subjectPublicKeyInfo());
}

// Covers the file entry point for both encodings, then PEM with a readable dump before the BEGIN
// marker and loose text after the END marker, which must be skipped.
TEST(Certificate, ReadsFilesAndPemWithTextAroundIt) {
    EXPECT_TRUE(Certificate::createWithContentsOfFile(fixturePath("rsa-cert.der")));
    EXPECT_TRUE(Certificate::createWithContentsOfFile(fixturePath("rsa-cert.pem")));

    base::Bytes pem = fixture("rsa-cert.pem");
    base::Bytes annotated = bytesOf("Certificate:\n    Subject: CN = Quillaby Test Server\n");
    annotated.insert(annotated.end(), pem.begin(), pem.end());
    annotated.insert(annotated.end(), {'t', 'r', 'a', 'i', 'l', '\n'});
    EXPECT_TRUE(Certificate::createWithData(annotated));
}

// Each case is derived from good input or stands for another kind of content. The cuts at 400 and
// 500 bytes need fixtures longer than that, or the iterators would run past the end.
TEST(Certificate, RefusesWhatIsNotOneWholeCertificate) {
    base::Bytes der = fixture("rsa-cert.der");
    base::Bytes pem = fixture("rsa-cert.pem");
    // DER states its own length, so one byte beyond the structure means the input is not exactly
    // one certificate, even though the certificate itself is intact.
    base::Bytes withTrailingByte = der;
    withTrailingByte.push_back(0);
    base::Bytes damagedPem = pem;
    // An asterisk is not in the base64 alphabet, so the body cannot be decoded.
    damagedPem[100] = '*';
    std::vector<std::pair<char const*, base::Bytes>> const cases = {
        {"empty", base::Bytes()},
        {"text", bytesOf("not a certificate")},
        {"truncated DER", base::Bytes(der.begin(), der.begin() + 400)},
        {"DER with a trailing byte", withTrailingByte},
        {"DER header only", base::Bytes(der.begin(), der.begin() + 4)},
        {"PEM markers only", bytesOf("-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n")},
        {"PEM with a damaged body", damagedPem},
        {"PEM cut short", base::Bytes(pem.begin(), pem.begin() + 500)},
        {"a private key", fixture("rsa-key.pem")},
    };
    for (auto const& [name, bytes] : cases) {
        // Adds the case name to failure messages, as every case fails on the same source line.
        SCOPED_TRACE(name);
        EXPECT_FALSE(Certificate::createWithData(bytes));
    }
}

TEST(Certificate, FilesThatCannotBeReadGiveNothing) {
    test::TempDir folder;
    EXPECT_FALSE(Certificate::createWithContentsOfFile((folder / "missing.der").string()));
    // The folder's own path exists but names a directory, so having a path that exists is not
    // enough.
    EXPECT_FALSE(Certificate::createWithContentsOfFile(folder.path().string()));
    // Creates a file of length zero and closes it before the read, which separates "opened but
    // empty" from the missing file above.
    std::ofstream(folder / "empty.der").close();
    EXPECT_FALSE(Certificate::createWithContentsOfFile((folder / "empty.der").string()));
}

TEST(PublicKey, TheRsaKeyOpensBlocksOfTheModulusSize) {
    auto key = testKey();
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->isRSA());
    // 256 bytes is a 2048-bit modulus; the hand-made blocks in the tests below rely on this size.
    EXPECT_EQ(key->blockSize(), 256u);
}

// token-block.sig was made with the private key's raw operation at fixture time;
// the public operation must give back token-block.bin exactly.
TEST(PublicKey, RawPublicOperationInvertsTheRawPrivateOperation) {
    auto key = testKey();
    ASSERT_TRUE(key);
    auto opened = key->decrypt(fixture("token-block.sig"), Padding::None);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, fixture("token-block.bin"));
}

// What the game server's token reply goes through: open the whole reply with no
// padding, find the first zero byte, read the text after it up to the next zero.
TEST(PublicKey, OpenedBlockYieldsTheTextAfterItsFirstZeroByte) {
    auto key = testKey();
    ASSERT_TRUE(key);
    auto opened = key->decrypt(fixture("token-block.sig"), Padding::None);
    ASSERT_TRUE(opened);
    auto zero = std::find(opened->begin(), opened->end(), 0);
    // Must come before zero + 1 is formed, since stepping past the end iterator is undefined. The
    // second search may reach the end: the text then simply runs to the end of the block.
    ASSERT_NE(zero, opened->end());
    auto end = std::find(zero + 1, opened->end(), 0);
    EXPECT_EQ(std::string(zero + 1, end), "0123456789abcdef0123456789abcdef");
}

// A big number has no leading zeros of its own, so the result has to be filled on the left up to
// the block size. Code that searches the block by position depends on that.
TEST(PublicKey, KeepsLeadingZeroBytesOfTheResult) {
    auto key = testKey();
    ASSERT_TRUE(key);
    // Zero to any power is zero: the result is a whole block of zeros, not an empty one.
    EXPECT_EQ(key->decrypt(base::Bytes(256, 0), Padding::None), base::Bytes(256, 0));
    base::Bytes one(256, 0);
    // One to any power is one, so the block comes back unchanged: 255 zero bytes and then 01.
    one.back() = 1;
    EXPECT_EQ(key->decrypt(one, Padding::None), one);
}

// Opening a signature with PKCS1 yields the bare message. A block without that padding gives
// nullopt rather than raw bytes, so a caller can tell the two apart.
TEST(PublicKey, Pkcs1PaddingIsRemovedFromASignedMessage) {
    auto key = testKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->decrypt(fixture("message.sig"), Padding::PKCS1), fixture("message.txt"));
    // The token block is not PKCS#1 padded.
    EXPECT_EQ(key->decrypt(fixture("token-block.sig"), Padding::PKCS1), std::nullopt);
    // And the raw form of the signed message shows its padding.
    auto raw = key->decrypt(fixture("message.sig"), Padding::None);
    ASSERT_TRUE(raw);
    EXPECT_EQ((*raw)[0], 0x00);
    EXPECT_EQ((*raw)[1], 0x01);
    EXPECT_EQ((*raw)[2], 0xff);
}

TEST(PublicKey, RefusesBlocksOfAnyOtherLengthOrNotBelowTheModulus) {
    auto key = testKey();
    ASSERT_TRUE(key);
    base::Bytes signature = fixture("token-block.sig");
    base::Bytes longer = signature;
    // A zero in front leaves the number the same but makes 257 bytes, which shows that length is
    // checked and not only value. The 256 bytes of ff are 2^2048 - 1, the largest number a block
    // of that length can hold.
    longer.insert(longer.begin(), 0);
    std::vector<std::pair<char const*, base::Bytes>> const cases = {
        {"empty", base::Bytes()},
        {"one byte short", base::Bytes(signature.begin() + 1, signature.end())},
        {"one byte long, even with a leading zero", longer},
        {"the size of the reply buffer", base::Bytes(1024, 1)},
        {"all ones, above the modulus", base::Bytes(256, 0xff)},
    };
    for (auto const& [name, block] : cases) {
        SCOPED_TRACE(name);
        // Both padding modes must refuse, so the length and range checks do not depend on the
        // mode.
        EXPECT_EQ(key->decrypt(block, Padding::None), std::nullopt);
        EXPECT_EQ(key->decrypt(block, Padding::PKCS1), std::nullopt);
    }
}

TEST(PublicKey, AKeyThatIsNotRsaOpensNothing) {
    auto certificate = Certificate::createWithContentsOfFile(fixturePath("ec-cert.pem"));
    ASSERT_TRUE(certificate);
    auto key = certificate->publicKey();
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->isRSA());
    // The first block has this key's own size and the second the RSA fixture's, so the refusal
    // comes from the kind of key and not from a length mismatch.
    EXPECT_EQ(key->decrypt(base::Bytes(key->blockSize(), 1), Padding::None), std::nullopt);
    EXPECT_EQ(key->decrypt(base::Bytes(256, 1), Padding::None), std::nullopt);
}

TEST(PublicKey, RemovesPkcs1PaddingOfEitherTypeAndChecksIt) {
    // Joins head, a run of fill bytes and tail. For "type 1" that is 00 01, eight ff, 00, 'h',
    // 'i': 13 bytes in all, so the length is not tied to a modulus.
    auto block = [](std::initializer_list<std::uint8_t> head, std::size_t padding,
                     std::uint8_t fill, std::initializer_list<std::uint8_t> tail) {
        base::Bytes bytes(head);
        bytes.insert(bytes.end(), padding, fill);
        bytes.insert(bytes.end(), tail);
        return bytes;
    };
    struct Case {
        char const* name;
        base::Bytes block;
        BlockType type;
        // nullopt means the block is refused; empty bytes mean a valid block that carries an empty
        // message.
        std::optional<base::Bytes> message;
    };
    // PrivateKey expects type byte 01 with ff padding, PublicKey expects 02. Eight padding bytes
    // are the minimum: eight pass and seven fail. The first zero after the padding ends it, so
    // later zeros belong to the message, as in 'a', 0, 'b'.
    std::vector<Case> const cases = {
        {"type 1", block({0, 1}, 8, 0xff, {0, 'h', 'i'}), BlockType::PrivateKey,
            base::Bytes {'h', 'i'}},
        {"type 1, empty message", block({0, 1}, 20, 0xff, {0}), BlockType::PrivateKey,
            base::Bytes()},
        {"type 1, a zero in the message", block({0, 1}, 8, 0xff, {0, 'a', 0, 'b'}),
            BlockType::PrivateKey, base::Bytes {'a', 0, 'b'}},
        {"type 2", block({0, 2}, 9, 0x5a, {0, 'x'}), BlockType::PublicKey, base::Bytes {'x'}},
        {"type 1 read as type 2", block({0, 1}, 8, 0xff, {0, 'x'}), BlockType::PublicKey,
            std::nullopt},
        {"type 2 read as type 1", block({0, 2}, 8, 0x5a, {0, 'x'}), BlockType::PrivateKey,
            std::nullopt},
        {"seven padding bytes", block({0, 1}, 7, 0xff, {0, 'x'}), BlockType::PrivateKey,
            std::nullopt},
        {"no end of padding", block({0, 1}, 12, 0xff, {}), BlockType::PrivateKey, std::nullopt},
        {"non-zero first byte", block({1, 1}, 8, 0xff, {0, 'x'}), BlockType::PrivateKey,
            std::nullopt},
        {"type 1 padding not all ff", block({0, 1, 0xff, 0xfe}, 8, 0xff, {0, 'x'}),
            BlockType::PrivateKey, std::nullopt},
        {"too short", base::Bytes {0, 1, 0}, BlockType::PrivateKey, std::nullopt},
        {"empty", base::Bytes(), BlockType::PrivateKey, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PublicKey::removePKCS1Padding(c.block, c.type), c.message);
    }
}
