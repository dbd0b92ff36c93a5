#pragma once
// A test's own cloud world: private user folders, the fake cloud on 127.0.0.1, an account
// pointing at it, a random data key for sealing, a mirror file under that key, and short time
// limits. Everything is put back at the end of the test.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cases/cloud_env.hpp"
#include "cases/crypto/data_key.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/sync_counts.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"

namespace cases_test {

namespace crypto = cases::crypto;

inline constexpr const char* kTestToken = "tok-123";

class CloudTest : public ::testing::Test {
protected:
    CloudTest() = default;
    // A fake that keeps a connection open for this many requests (one by default).
    explicit CloudTest(size_t requests_per_connection) : cloud_(requests_per_connection) {}

    void SetUp() override {
        crypto::random_bytes(key_.data(), key_.size());
        install(true);
        cases::sync::sync_counts().last_network_failure_ms.store(0);
        // The media cache's index is process-wide: it must not keep an earlier test's folder.
        cases::media_cache::reset_index_for_tests();
    }
    void TearDown() override {
        // No retry run, pass or count of this test may go on in the next test's world (or in
        // the user's own folders once the environment is put back).
        cases::sync::disarm_retry();
        cases::sync::set_retry_timings({});
        (void)test_support::wait_until(
            [] { return cases::sync::outbox_scans_outstanding() == 0 && cases::sync::drain_passes_running() == 0; },
            test_support::kPatience, std::chrono::milliseconds(5));
        cases::set_cloud_env(cases::CloudEnv::system());
        cases::media_cache::reset_index_for_tests();
    }

    // The environment; `with_account` false leaves the account store empty.
    void install(bool with_account, bool with_key = true,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(1500)) {
        cases::CloudEnv env;
        const std::string base = cloud_.base_url();
        if (with_account) env.account = [base] { return cases::api::CloudAccount{base, kTestToken}; };
        else env.account = [] { return std::optional<cases::api::CloudAccount>(); };
        const crypto::SecretKey key = key_;
        if (with_key) {
            env.seal = [key](crypto::ByteView b) { return std::optional<crypto::Bytes>(crypto::seal_with(key, b)); };
            env.media_key = [key] { return std::optional<crypto::SecretKey>(key); };
        } else {
            env.seal = [](crypto::ByteView) { return std::optional<crypto::Bytes>(); };
            env.media_key = [] { return std::optional<crypto::SecretKey>(); };
        }
        env.unseal = [key](crypto::ByteView b) { return crypto::unseal_with(key, b); };
        const auto config = home_ / "config" / "Quorvalen" / "config";
        env.open_mirror = [config, key, guard = guard_]() {
            crypto::CaseDataKey k;
            k.state = crypto::DataKeyState::Loaded;
            k.key = key;
            return cases::mirror::open_mirror_in(config, k, *guard);
        };
        env.sync_timeout = timeout;
        env.media_timeout = timeout;
        cases::set_cloud_env(std::move(env));
    }

    [[nodiscard]] std::filesystem::path config_dir() const { return home_ / "config" / "Quorvalen" / "config"; }

    test_support::PrivateHome home_;
    test_support::FakeCloud cloud_;
    crypto::SecretKey key_;
    std::shared_ptr<cases::mirror::MirrorOpenGuard> guard_ = std::make_shared<cases::mirror::MirrorOpenGuard>();
};

// A cloud world whose test changes the process's settings (a storage mode, a load of the settings
// file): they are put back at the end.
class SettingsCloudTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        settings_before_ = settings::get();
    }
    void TearDown() override {
        settings::update([&](settings::Settings& s) { s = settings_before_; });
        CloudTest::TearDown();
    }

private:
    settings::Settings settings_before_;
};

}  // namespace cases_test
