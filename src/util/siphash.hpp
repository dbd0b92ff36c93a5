#pragma once
// SipHash with a 128-bit key and 64-bit output, the number of compression rounds per 8-byte
// block (c) and of finalisation rounds (d) given as parameters. SipHash-1-3 with a zero key
// is the content hash of documents (compared only within one process); the 2-4 setting is the
// one the reference paper and libsodium's crypto_shorthash use.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace util {

struct SipKey {
    uint64_t k0 = 0;
    uint64_t k1 = 0;
    // The 16-byte form of the reference and of libsodium: k0 then k1, each little-endian.
    [[nodiscard]] static SipKey from_bytes(std::span<const uint8_t, 16> bytes);
};

// Incremental hashing: feeding bytes in pieces gives the same result as feeding them at once,
// so callers can hash a document field by field without building one buffer. Only the bytes
// count; no lengths or separators are mixed in between pieces.
class SipHasher {
public:
    SipHasher(SipKey key, unsigned c_rounds, unsigned d_rounds);
    [[nodiscard]] static SipHasher siphash13(SipKey key = {}) { return SipHasher(key, 1, 3); }

    void write(std::span<const uint8_t> bytes);
    void write(std::string_view bytes);
    // The hash of everything written so far; the hasher can be written to further.
    [[nodiscard]] uint64_t finish() const;

private:
    void compress(uint64_t block);

    uint64_t v0_, v1_, v2_, v3_;
    uint64_t tail_ = 0;       // up to 7 pending bytes, little-endian
    unsigned tail_len_ = 0;
    uint64_t total_len_ = 0;  // only its low byte enters the hash
    unsigned c_rounds_, d_rounds_;
};

[[nodiscard]] uint64_t siphash(std::span<const uint8_t> bytes, SipKey key, unsigned c_rounds, unsigned d_rounds);
[[nodiscard]] uint64_t siphash13(std::span<const uint8_t> bytes, SipKey key = {});
[[nodiscard]] uint64_t siphash13(std::string_view bytes, SipKey key = {});

}  // namespace util
