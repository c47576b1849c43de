// foundation::Digest (OpenSSL's digest functions, its own HMAC over them) against the
// OpenSSL EVP calls, on 1 KB and 1 MB: the ratio should be one or less, showing that the
// wrapper costs nothing.

#include "Compare.hpp"

#include <foundation/Digest.hpp>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>

#include <array>
#include <cstdint>
#include <string>

using foundation::Digest;

namespace {

// Times hashing and HMAC-SHA1 on two message sizes and holds the peers' results against Digest's.
// The initializer at the end hands compare one body for ours and one for each peer. A body fetches
// its input from message() before its loop, and a peer's body compares its last output with
// Digest's after the loop, so neither making the input nor comparing is timed. A difference ends
// the program through require. The HMAC bodies share this key, without which their results could
// not agree.
std::string const key = "a shared secret of the kind a server hands out";

// Both buffers are made on the first call, whichever size is asked for, and the caller gets a
// reference to the kept one. Any size other than 1024 gives the megabyte.
base::Bytes const& message(std::size_t size) {
    static base::Bytes const kilobyte = [] {
        base::Bytes b(1024);
        // The bytes run 7, 138, 13 (269 - 256) and so on; as 131 is odd, the pattern goes through
        // all 256 values before it repeats.
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = std::uint8_t(i * 131 + 7);
        return b;
    }();
    static base::Bytes const megabyte = [] {
        base::Bytes b(1024 * 1024);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = std::uint8_t(i * 131 + 7);
        return b;
    }();
    return size == kilobyte.size() ? kilobyte : megabyte;
}

// algorithm and md must name the same digest: ours uses the first and the peer the second, and the
// check after the peer's loop fails otherwise.
void registerHash(char const* name, Digest::Algorithm algorithm, EVP_MD const* (*md)()) {
    for (std::size_t size : {std::size_t(1024), std::size_t(1024 * 1024)}) {
        std::string label = size == 1024 ? "1 KB" : "1 MB";
        bench::compare(std::string("Digest/") + name + "/" + label,
            [algorithm, size](benchmark::State& state) {
                auto const& m = message(size);
                for (auto _ : state)
                    benchmark::DoNotOptimize(Digest::hash(algorithm, m));
                state.SetBytesProcessed(std::int64_t(state.iterations() * size));
            },
            {{"OpenSSL EVP", [algorithm, md, size](benchmark::State& state) {
                  auto const& m = message(size);
                  // Room for the longest digest; length then tells how much of it was written: 16
                  // bytes for MD5, 20 for SHA-1, 32 for SHA-256.
                  std::array<unsigned char, EVP_MAX_MD_SIZE> out;
                  unsigned length = 0;
                  for (auto _ : state) {
                      EVP_Digest(m.data(), m.size(), out.data(), &length, md(), nullptr);
                      benchmark::DoNotOptimize(out);
                  }
                  bench::require(
                      base::Bytes(out.data(), out.data() + length) == Digest::hash(algorithm, m),
                      "both give the same digest");
                  state.SetBytesProcessed(std::int64_t(state.iterations() * size));
              }}});
    }
}

// The HMAC a caller of OpenSSL 3 writes by hand: the MAC fetched once, a context
// per message.
std::size_t evpHmacSHA1(base::Bytes const& m, unsigned char* out, std::size_t capacity) {
    // The lookup by name is paid for once, in the first call, and its result is kept for the life
    // of the process.
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    // A writable array, because the parameter takes a char*. The parameter points at it and does
    // not copy it, so it has to live until EVP_MAC_init has read it. The length 0 has OpenSSL
    // measure the string itself.
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    std::size_t length = 0;
    // The digest goes in together with the key, as HMAC has to know its hash before it can prepare
    // the key.
    EVP_MAC_init(context, reinterpret_cast<unsigned char const*>(key.data()), key.size(), params);
    EVP_MAC_update(context, m.data(), m.size());
    EVP_MAC_final(context, out, &length, capacity);
    // The context is made and freed in each call, so both are part of the time measured.
    EVP_MAC_CTX_free(context);
    return length;
}

void registerHmac() {
    for (std::size_t size : {std::size_t(1024), std::size_t(1024 * 1024)}) {
        std::string label = size == 1024 ? "1 KB" : "1 MB";
        bench::compare("Digest/HMAC-SHA1/" + label,
            [size](benchmark::State& state) {
                auto const& m = message(size);
                for (auto _ : state)
                    benchmark::DoNotOptimize(Digest::hmacSHA1(key, m));
                state.SetBytesProcessed(std::int64_t(state.iterations() * size));
            },
            {{"OpenSSL EVP_MAC",
                 [size](benchmark::State& state) {
                     auto const& m = message(size);
                     std::array<unsigned char, EVP_MAX_MD_SIZE> out;
                     std::size_t length = 0;
                     for (auto _ : state) {
                         length = evpHmacSHA1(m, out.data(), out.size());
                         benchmark::DoNotOptimize(out);
                     }
                     bench::require(
                         base::Bytes(out.data(), out.data() + length) == Digest::hmacSHA1(key, m),
                         "both give the same HMAC");
                     state.SetBytesProcessed(std::int64_t(state.iterations() * size));
                 }},
                {"OpenSSL HMAC()", [size](benchmark::State& state) {
                     auto const& m = message(size);
                     std::array<unsigned char, EVP_MAX_MD_SIZE> out;
                     // HMAC() reports its length through an unsigned int, EVP_MAC_final through a
                     // size_t.
                     unsigned length = 0;
                     for (auto _ : state) {
                         HMAC(EVP_sha1(), key.data(), int(key.size()), m.data(), m.size(),
                             out.data(), &length);
                         benchmark::DoNotOptimize(out);
                     }
                     bench::require(
                         base::Bytes(out.data(), out.data() + length) == Digest::hmacSHA1(key, m),
                         "both give the same HMAC");
                     state.SetBytesProcessed(std::int64_t(state.iterations() * size));
                 }}});
    }
}

// Runs before main, so the benchmarks are known when the library starts them; the bodies
// themselves run later.
[[maybe_unused]] auto const registered = [] {
    registerHash("MD5", Digest::Algorithm::MD5, &EVP_md5);
    registerHash("SHA-1", Digest::Algorithm::SHA1, &EVP_sha1);
    registerHash("SHA-256", Digest::Algorithm::SHA256, &EVP_sha256);
    registerHmac();
    return true;
}();

}
