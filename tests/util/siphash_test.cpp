#include "util/siphash.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <vector>

namespace {

// Key 00 01 .. 0f and messages 00 01 .. (n-1), the layout of the reference test vectors.
constexpr std::array<uint8_t, 16> kSeqKeyBytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

std::vector<uint8_t> seq_message(size_t n) {
    std::vector<uint8_t> m(n);
    for (size_t i = 0; i < n; ++i) m[i] = static_cast<uint8_t>(i);
    return m;
}

TEST(SipHash, ReferenceVectors24) {
    const auto key = util::SipKey::from_bytes(kSeqKeyBytes);
    EXPECT_EQ(key.k0, 0x0706050403020100ULL);
    EXPECT_EQ(key.k1, 0x0f0e0d0c0b0a0908ULL);
    // The worked example of the SipHash paper (15-byte message) and the first entry of the
    // reference implementation's vector table (empty message).
    EXPECT_EQ(util::siphash(seq_message(15), key, 2, 4), 0xa129ca6149be45e5ULL);
    EXPECT_EQ(util::siphash(seq_message(0), key, 2, 4), 0x726fdb47dd0e0e31ULL);
}

TEST(SipHash, MatchesLibsodiumShorthashInThe24Setting) {
    ASSERT_GE(sodium_init(), 0);
    // Two keys, so that k0 and k1 are each exercised with unequal halves.
    std::array<uint8_t, 16> other_key{};
    for (size_t i = 0; i < other_key.size(); ++i) other_key[i] = static_cast<uint8_t>(0xA5 ^ (i * 29));
    for (const auto& key_bytes : {kSeqKeyBytes, other_key}) {
        const auto key = util::SipKey::from_bytes(key_bytes);
        for (size_t len = 0; len <= 64; ++len) {
            std::vector<uint8_t> msg(len);
            for (size_t i = 0; i < len; ++i) msg[i] = static_cast<uint8_t>(i * 7 + len);
            uint8_t out[crypto_shorthash_BYTES];
            crypto_shorthash(out, msg.data(), msg.size(), key_bytes.data());
            uint64_t expected = 0;
            for (int i = 7; i >= 0; --i) expected = (expected << 8) | out[i];
            EXPECT_EQ(util::siphash(msg, key, 2, 4), expected) << "length " << len;
        }
    }
}

TEST(SipHash, KnownAnswers13) {
    // Derived with a separate transcription of the algorithm (padded-message form); the empty
    // message under the sequential key agrees with a published SipHash-1-3 test vector.
    const auto seq_key = util::SipKey::from_bytes(kSeqKeyBytes);
    struct Case { size_t len; uint64_t hash; };
    const Case cases[] = {
        {0, 0xabac0158050fc4dcULL}, {1, 0xc9f49bf37d57ca93ULL}, {7, 0xd3927d989bb11140ULL},
        {8, 0x369095118d299a8eULL}, {15, 0xd320d86d2a519956ULL}, {63, 0x9d199062b7bbb3a8ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::siphash13(seq_message(c.len), seq_key), c.hash) << "length " << c.len;
        EXPECT_EQ(util::siphash(seq_message(c.len), seq_key, 1, 3), c.hash);
    }
    // The content-hash setting: zero key, the text's bytes alone.
    EXPECT_EQ(util::siphash13(std::string_view("")), 0xd1fba762150c532cULL);
    EXPECT_EQ(util::siphash13(std::string_view("hello world")), 0xb1b1f2e707e4ac8aULL);
    EXPECT_EQ(util::siphash13(std::string_view("0123456789abcdef")), 0x1d42b30f7e060c24ULL);
}

TEST(SipHash, PiecewiseWritesEqualOneWrite) {
    const auto key = util::SipKey::from_bytes(kSeqKeyBytes);
    for (size_t len : {size_t{0}, size_t{5}, size_t{8}, size_t{13}, size_t{24}, size_t{41}}) {
        const auto msg = seq_message(len);
        const std::span<const uint8_t> all(msg);
        const uint64_t whole = util::siphash(all, key, 1, 3);
        // Every split into two pieces, and byte-by-byte.
        for (size_t cut = 0; cut <= len; ++cut) {
            util::SipHasher h(key, 1, 3);
            h.write(all.first(cut));
            h.write(all.subspan(cut));
            EXPECT_EQ(h.finish(), whole) << "length " << len << " cut " << cut;
        }
        auto h = util::SipHasher::siphash13(key);
        for (uint8_t b : msg) h.write(std::span(&b, 1));
        EXPECT_EQ(h.finish(), whole) << "length " << len;
    }
}

TEST(SipHash, FinishDoesNotEndTheHasher) {
    auto h = util::SipHasher::siphash13();
    h.write(std::string_view("hello"));
    EXPECT_EQ(h.finish(), util::siphash13(std::string_view("hello")));
    EXPECT_EQ(h.finish(), util::siphash13(std::string_view("hello")));
    h.write(std::string_view(" world"));
    EXPECT_EQ(h.finish(), 0xb1b1f2e707e4ac8aULL);
}

}  // namespace
