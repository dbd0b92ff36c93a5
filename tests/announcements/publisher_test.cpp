/*
 * Checks that the built-in feed and manifest publisher keys parse and differ, and which download
 * base URLs the environment variable may set.
 */
#include <gtest/gtest.h>

#include <set>

#include "announcements/download_host.hpp"
#include "announcements/pem_key.hpp"
#include "announcements/publisher_keys.hpp"
#include "support/env_guard.hpp"

namespace {

TEST(PublisherKeys, FourDistinctReadableBuiltInKeys) {
    const auto feed = announcements::feed_keys();
    const auto manifest = announcements::manifest_keys();
    std::set<announcements::Ed25519Key> keys;
    for (const std::string& pem : {feed.key_a, feed.key_b, manifest.key_a, manifest.key_b}) {
        EXPECT_EQ(pem.size(), 116u);
        auto key = announcements::ed25519_key_from_pem(pem);
        // Must be an ASSERT: the insert below dereferences the key.
        ASSERT_TRUE(key) << pem;
        keys.insert(*key);
    }
    // The set drops duplicates, so one key used in two slots would leave 3.
    EXPECT_EQ(keys.size(), 4u);
}

TEST(DownloadHost, EnvironmentOverridesAndUnsafeUrlsAreRefused) {
    test_support::EnvGuard env;
    // Plain http passes for this loopback address, and the trailing slash is dropped.
    env.set(announcements::kDownloadBaseVariable, "http://127.0.0.1:8080/");
    EXPECT_EQ(announcements::download_base(), "http://127.0.0.1:8080");
    env.set(announcements::kDownloadBaseVariable, "https://downloads.example.org");
    EXPECT_EQ(announcements::download_base(), "https://downloads.example.org");
    // Same host as the accepted https URL, so only the scheme can cause the refusal.
    env.set(announcements::kDownloadBaseVariable, "http://downloads.example.org");
    EXPECT_FALSE(announcements::download_base());
}

}  // namespace
