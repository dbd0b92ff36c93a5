// Known answers for the primitives of the vault: HKDF-SHA-256 (RFC 5869, Appendix A, cases 1-3)
// and XChaCha20-Poly1305 (draft-irtf-cfrg-xchacha-03, A.3.1).

#include <gtest/gtest.h>
#include <sodium.h>

#include "cases/crypto/hkdf.hpp"
#include "cases/crypto/sodium.hpp"
#include "test_support.hpp"

using cases_test::from_hex;

namespace {

// Compares the key derivation and the authenticated cipher with published answers, so a wrong
// argument order or a changed primitive shows up as a byte difference. The HKDF table runs extract
// and then the full derivation on the same inputs; a second test ties the fixed-size key form to
// the general one and checks the length limit. The cipher test calls libsodium directly, so it
// vouches for the library, not for the project's sealing code. range() builds the runs of
// consecutive bytes the HKDF inputs consist of, both ends included.
std::vector<uint8_t> range(uint8_t from, uint8_t to) {
    std::vector<uint8_t> v;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop for
    // range(0xb0, 0xff).
    for (int b = from; b <= to; ++b) v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(Hkdf, Rfc5869Cases) {
    struct Case {
        const char* name;
        std::vector<uint8_t> ikm, salt, info;
        size_t length;
        const char* prk;
        const char* okm;
    };
    // The lengths make the expansion run over several 32-byte blocks: 42 is one block and 10
    // bytes, 82 is two blocks and 18 bytes, so both the chaining and the cut of the last block are
    // covered.
    const Case cases[] = {
        {"A.1 basic", std::vector<uint8_t>(22, 0x0b), range(0x00, 0x0c), range(0xf0, 0xf9), 42,
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"A.2 long inputs", range(0x00, 0x4f), range(0x60, 0xaf), range(0xb0, 0xff), 82,
         "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09"
         "da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"A.3 empty salt and info", std::vector<uint8_t>(22, 0x0b), {}, {}, 42,
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prk = cases::crypto::hkdf_sha256_extract(c.salt, c.ikm);
        // The extract step is compared on its own, so a failure shows whether it or the expansion
        // went wrong.
        EXPECT_EQ(std::vector<uint8_t>(prk.data(), prk.data() + prk.size()), from_hex(c.prk));
        auto okm = cases::crypto::hkdf_sha256(c.salt, c.ikm, c.info, c.length);
        ASSERT_TRUE(okm.has_value());
        EXPECT_EQ(std::vector<uint8_t>(okm->data(), okm->data() + okm->size()), from_hex(c.okm));
    }
}

TEST(Hkdf, KeyFormIsTheFirstBlockAndLengthIsBounded) {
    auto ikm = std::vector<uint8_t>(22, 0x0b);
    auto full = cases::crypto::hkdf_sha256({}, ikm, {}, 42);
    auto key = cases::crypto::hkdf_sha256_key({}, ikm, {});
    EXPECT_EQ(0, std::memcmp(full->data(), key.data(), 32));
    // The limit is 255 blocks of 32 bytes, 8160 in all, because HKDF numbers its blocks with a
    // single byte. One byte more yields no value rather than a shortened key.
    EXPECT_FALSE(cases::crypto::hkdf_sha256({}, ikm, {}, 255 * 32 + 1).has_value());
    EXPECT_TRUE(cases::crypto::hkdf_sha256({}, ikm, {}, 255 * 32).has_value());
}

TEST(XChaCha20Poly1305, DraftVectorA31) {
    // libsodium has to be initialised before the direct call below.
    cases::crypto::ensure_sodium();
    const std::string plaintext =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.";
    const auto aad = from_hex("50515253c0c1c2c3c4c5c6c7");
    const auto key = from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const auto nonce = from_hex("404142434445464748494a4b4c4d4e4f5051525354555657");
    const auto expected = from_hex(
        "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb"
        "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452"
        "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
        "21f9664c97637da9768812f615c68b13b52e"
        "c0875924c1c7987947deafd8780acf49");
    // Room for the ciphertext, as long as the plaintext, plus the 16-byte tag appended to it: 114
    // + 16 = 130 bytes, the length of expected, whose last line is the tag.
    std::vector<uint8_t> out(plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long n = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &n, reinterpret_cast<const uint8_t*>(plaintext.data()),
                                               plaintext.size(), aad.data(), aad.size(), nullptr, nonce.data(),
                                               key.data());
    EXPECT_EQ(out, expected);
}

}  // namespace
