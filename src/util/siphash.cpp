/*
 * Computes SipHash over bytes that may arrive in pieces. Whole 8-byte blocks are mixed into four
 * state words at once, while left-over bytes wait in tail_ until a later write completes the block
 * or finish folds them in.
 */
#include "util/siphash.hpp"

#include <bit>

namespace util {
namespace {

uint64_t load_le64(const uint8_t* p) {
    uint64_t v = 0;
    // Starts at the highest byte so that p[0] ends up lowest, whatever the machine's byte order.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

struct State {
    uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
        v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
    }
    void rounds(unsigned n) {
        for (unsigned i = 0; i < n; ++i) round();
    }
};

}  // namespace

SipKey SipKey::from_bytes(std::span<const uint8_t, 16> bytes) {
    return SipKey{load_le64(bytes.data()), load_le64(bytes.data() + 8)};
}

SipHasher::SipHasher(SipKey key, unsigned c_rounds, unsigned d_rounds)
    : v0_(key.k0 ^ 0x736f6d6570736575ULL),
      v1_(key.k1 ^ 0x646f72616e646f6dULL),
      v2_(key.k0 ^ 0x6c7967656e657261ULL),
      v3_(key.k1 ^ 0x7465646279746573ULL),
      c_rounds_(c_rounds),
      d_rounds_(d_rounds) {}

void SipHasher::compress(uint64_t block) {
    State s{v0_, v1_, v2_, v3_};
    s.v3 ^= block;
    s.rounds(c_rounds_);
    s.v0 ^= block;
    v0_ = s.v0; v1_ = s.v1; v2_ = s.v2; v3_ = s.v3;
}

void SipHasher::write(std::span<const uint8_t> bytes) {
    total_len_ += bytes.size();
    size_t i = 0;
    // Complete a block begun by an earlier write.
    while (tail_len_ != 0 && i < bytes.size()) {
        tail_ |= uint64_t{bytes[i++]} << (8 * tail_len_);
        if (++tail_len_ == 8) {
            compress(tail_);
            tail_ = 0;
            tail_len_ = 0;
        }
    }
    // If bytes remain here, the tail is empty, so blocks can be read directly from the input.
    for (; i + 8 <= bytes.size(); i += 8) compress(load_le64(bytes.data() + i));
    // At most seven bytes are left, so the tail never holds a full block between calls.
    for (; i < bytes.size(); ++i) tail_ |= uint64_t{bytes[i]} << (8 * tail_len_++);
}

void SipHasher::write(std::string_view bytes) {
    write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

uint64_t SipHasher::finish() const {
    // The tail fills at most the low 56 bits, leaving the top byte for the length modulo 256.
    // After 10 bytes, two are in the tail and the top byte is 10.
    const uint64_t last = (total_len_ << 56) | tail_;
    // Works on a copy, which leaves the hasher ready for more writes.
    State s{v0_, v1_, v2_, v3_};
    s.v3 ^= last;
    s.rounds(c_rounds_);
    s.v0 ^= last;
    s.v2 ^= 0xff;
    s.rounds(d_rounds_);
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t siphash(std::span<const uint8_t> bytes, SipKey key, unsigned c_rounds, unsigned d_rounds) {
    SipHasher h(key, c_rounds, d_rounds);
    h.write(bytes);
    return h.finish();
}

uint64_t siphash13(std::span<const uint8_t> bytes, SipKey key) { return siphash(bytes, key, 1, 3); }

uint64_t siphash13(std::string_view bytes, SipKey key) {
    return siphash13(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), key);
}

}  // namespace util
