#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cases/crypto/data_key.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "support/test_child.hpp"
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

namespace {

constexpr const char* kFreshProcessVariable = "QRV_SEAL_FRESH_PROCESS";

// The process-wide key is fixed by its first use in a process, and other tests of this program
// use it; so the check runs in a fresh process of its own, pointed at a temporary folder before
// anything there takes the key.
TEST(Seal, ProcessWideKey) {
    cases_test::TempDir dir;
    test_support::TestChild child("SealFreshProcess.ProcessWideKey", {{kFreshProcessVariable, dir.path().string()}});
    ASSERT_TRUE(child.started()) << child.started().error();
    auto ended = child.wait();
    ASSERT_TRUE(ended.has_value()) << ended.error();
    EXPECT_TRUE(ended->exited_normally() && ended->code == 0) << "the fresh process's check failed";
    // The key it created is there, so the check did run rather than match no test.
    EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
}

TEST(SealFreshProcess, ProcessWideKey) {
    const char* folder = std::getenv(kFreshProcessVariable);
    if (folder == nullptr) GTEST_SKIP() << "runs only in a fresh process of its own";
    VaultEnv env;
    env.config_dir = folder;
    env.fallback_ikm = default_fallback_ikm();
    env.machine_salt = Bytes(32, 0x33);
    ASSERT_TRUE(configure_data_key(env));
    const CaseDataKey& key = data_key();
    EXPECT_EQ(key.state, DataKeyState::Created);
    EXPECT_FALSE(configure_data_key(env));  // too late: the key is fixed for the process
    EXPECT_EQ(&data_key(), &key);

    auto blob = seal(cases_test::bytes_of("outbox record"));
    ASSERT_TRUE(blob.has_value());
    EXPECT_EQ(unseal(*blob), cases_test::bytes_of("outbox record"));
    EXPECT_EQ(unseal_with(key.key, *blob), cases_test::bytes_of("outbox record"));
}

}  // namespace
