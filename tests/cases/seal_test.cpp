#include <gtest/gtest.h>

#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "test_support.hpp"

using namespace cases::crypto;

namespace {

SecretKey random_key() {
    SecretKey k;
    random_bytes(k.data(), k.size());
    return k;
}

TEST(Seal, EmptyPlaintextGives45BytesAndOpens) {
    SecretKey key = random_key();
    Bytes blob = seal_with(key, {});
    ASSERT_EQ(blob.size(), 45u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "QVC1");
    EXPECT_EQ(blob[4], 0x01);
    auto plain = unseal_with(key, blob);
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->empty());
}

TEST(Seal, RoundTripAndFreshNonces) {
    SecretKey key = random_key();
    auto text = cases_test::bytes_of("capture bytes \x00\xff with zeros");
    Bytes a = seal_with(key, text);
    Bytes b = seal_with(key, text);
    EXPECT_EQ(a.size(), text.size() + 45);
    EXPECT_NE(a, b);
    EXPECT_EQ(unseal_with(key, a), text);
    EXPECT_EQ(unseal_with(key, b), text);
}

TEST(Seal, AnyFlippedByteOpensNothing) {
    SecretKey key = random_key();
    Bytes blob = seal_with(key, cases_test::bytes_of("twelve bytes"));
    for (size_t i = 0; i < blob.size(); ++i) {
        Bytes bad = blob;
        bad[i] ^= 0x01;
        EXPECT_FALSE(unseal_with(key, bad).has_value()) << "byte " << i;
    }
}

TEST(Seal, MalformedOrForeignBlobsOpenNothing) {
    SecretKey key = random_key();
    Bytes blob = seal_with(key, {});
    EXPECT_FALSE(unseal_with(key, Bytes(blob.begin(), blob.end() - 1)).has_value());  // 44 bytes
    EXPECT_FALSE(unseal_with(key, {}).has_value());
    EXPECT_FALSE(unseal_with(random_key(), blob).has_value());
}

}  // namespace
