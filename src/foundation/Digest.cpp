#include <foundation/Digest.hpp>

#include <base/Verify.hpp>

// The digests' own functions, which OpenSSL 3 marks as superseded by EVP. They run the
// same code as EVP's digests but need no library context: EVP's first use loads
// OpenSSL's configuration and its default provider (about 2 MB resident for the life of
// the process), which a program that only hashes, or has not reached the network yet,
// has no use for.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace foundation {

namespace {

// HMAC's block: 64 bytes for each of the three digests.
constexpr std::size_t blockSize = 64;

}

struct Digest::State {
    Algorithm algorithm;
    union {
        MD5_CTX md5;
        SHA_CTX sha1;
        SHA256_CTX sha256;
    };

    explicit State(Algorithm which)
        : algorithm(which) {
        start();
    }

    void start() {
        switch (algorithm) {
        case Algorithm::MD5:
            VERIFY(MD5_Init(&md5) == 1);
            return;
        case Algorithm::SHA1:
            VERIFY(SHA1_Init(&sha1) == 1);
            return;
        case Algorithm::SHA256:
            VERIFY(SHA256_Init(&sha256) == 1);
            return;
        }
        VERIFY_NOT_REACHED();
    }

    void update(void const* data, std::size_t size) {
        // The functions read nothing for a size of zero, whatever the pointer.
        switch (algorithm) {
        case Algorithm::MD5:
            VERIFY(MD5_Update(&md5, data, size) == 1);
            return;
        case Algorithm::SHA1:
            VERIFY(SHA1_Update(&sha1, data, size) == 1);
            return;
        case Algorithm::SHA256:
            VERIFY(SHA256_Update(&sha256, data, size) == 1);
            return;
        }
        VERIFY_NOT_REACHED();
    }

    // Writes Digest::size(algorithm) bytes; the state must be started again before reuse.
    void finish(std::uint8_t* out) {
        switch (algorithm) {
        case Algorithm::MD5:
            VERIFY(MD5_Final(out, &md5) == 1);
            return;
        case Algorithm::SHA1:
            VERIFY(SHA1_Final(out, &sha1) == 1);
            return;
        case Algorithm::SHA256:
            VERIFY(SHA256_Final(out, &sha256) == 1);
            return;
        }
        VERIFY_NOT_REACHED();
    }

    base::Bytes finishBytes() {
        base::Bytes result(Digest::size(algorithm));
        finish(result.data());
        return result;
    }
};

Digest::Digest(Algorithm algorithm)
    : algorithm_(algorithm)
    , state_(std::make_unique<State>(algorithm)) {
}

Digest::~Digest() = default;
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;

void Digest::update(ByteView bytes) {
    VERIFY_MSG(state_, "Digest used after being moved from");
    state_->update(bytes.data(), bytes.size());
}

base::Bytes Digest::finish() {
    VERIFY_MSG(state_, "Digest used after being moved from");
    auto result = state_->finishBytes();
    state_->start();
    return result;
}

std::size_t Digest::size(Algorithm algorithm) {
    switch (algorithm) {
    case Algorithm::MD5:
        return MD5_DIGEST_LENGTH;
    case Algorithm::SHA1:
        return SHA_DIGEST_LENGTH;
    case Algorithm::SHA256:
        return SHA256_DIGEST_LENGTH;
    }
    VERIFY_NOT_REACHED();
}

base::Bytes Digest::hash(Algorithm algorithm, ByteView message) {
    State state(algorithm);
    state.update(message.data(), message.size());
    return state.finishBytes();
}

std::string Digest::hashHex(Algorithm algorithm, ByteView message, HexCase letters) {
    return Hex::encode(hash(algorithm, message), letters);
}

// RFC 2104: H((K ^ opad) || H((K ^ ipad) || message)), where K is the key padded with
// zeros to the block, or the key's own digest so padded when it is longer than a block.
base::Bytes Digest::hmac(Algorithm algorithm, ByteView key, ByteView message) {
    std::array<std::uint8_t, blockSize> block {};
    if (key.size() > blockSize) {
        auto digested = hash(algorithm, key);
        std::copy(digested.begin(), digested.end(), block.begin());
    } else if (!key.empty()) {
        std::memcpy(block.data(), key.data(), key.size());
    }

    std::array<std::uint8_t, blockSize> pad {};
    for (std::size_t i = 0; i < blockSize; ++i)
        pad[i] = block[i] ^ 0x36;
    State inner(algorithm);
    inner.update(pad.data(), pad.size());
    inner.update(message.data(), message.size());
    auto innerDigest = inner.finishBytes();

    for (std::size_t i = 0; i < blockSize; ++i)
        pad[i] = block[i] ^ 0x5c;
    State outer(algorithm);
    outer.update(pad.data(), pad.size());
    outer.update(innerDigest.data(), innerDigest.size());
    return outer.finishBytes();
}

std::string Digest::hmacHex(Algorithm algorithm, ByteView key, ByteView message, HexCase letters) {
    return Hex::encode(hmac(algorithm, key, message), letters);
}

}
