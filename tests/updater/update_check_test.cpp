#include "updater/update_check.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cases/config_folder.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"
#include "support/signing.hpp"

namespace {

const util::UtcDateTime kNow{1'780'000'000, 0};

std::string manifest(const std::string& version, const std::string& extra = "",
                     const std::string& expires = R"("expires_at":"2026-05-28T20:27:40Z")") {
    // kNow is 2026-05-28T20:26:40Z: the default expiry lies one minute ahead.
    std::string m = R"({"version":")" + version + "\"";
    if (!expires.empty()) m += "," + expires;
    if (!extra.empty()) m += "," + extra;
    return m + "}";
}

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings::get();
        settings::store().replace(settings::Settings::defaults());
        env_.download_base = [this] { return std::optional<std::string>(cloud_.base_url()); };
        env_.keys = {key_a_.pem(), key_b_.pem()};
        env_.now = [] { return kNow; };
        env_.running_version = "4.0.0-beta.19";
        env_.timeout = std::chrono::milliseconds(3000);
    }
    void TearDown() override { settings::store().replace(saved_); }

    std::optional<updater::AvailableUpdate> check(std::string body, int status = 200) {
        cloud_.script("GET", std::string(updater::kManifestPath), {.status = status, .body = std::move(body)});
        return updater::check_for_update(env_);
    }
    static std::optional<util::UtcDateTime> last_check() {
        return settings::read([](const settings::Settings& s) { return s.last_update_check; });
    }

    test_support::PrivateHome home_;
    test_support::FakeCloud cloud_;
    test_support::TestSigner key_a_, key_b_, feed_key_;
    updater::UpdateEnv env_;
    settings::Settings saved_;
};

TEST_F(UpdateCheck, FindsOptionalAndMandatoryUpdates) {
    auto optional = check(key_a_.envelope(manifest("4.0.0", R"("url":"https://dl.example/q","notes_i18n":{"en":"x"})")));
    ASSERT_TRUE(optional);
    EXPECT_FALSE(optional->mandatory);
    EXPECT_EQ(optional->manifest.version, "4.0.0");
    EXPECT_EQ(optional->manifest.url, "https://dl.example/q");
    EXPECT_EQ(last_check(), kNow);
    const auto requests = cloud_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].user_agent, "Quorvalen/4.0.0-beta.19");
    auto on_disk = settings::read_settings_file(*cases::config_folder() / "settings.json");
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(on_disk->last_update_check, kNow);

    auto flagged = check(key_b_.envelope(manifest("4.0.1", R"("mandatory":true)")));
    ASSERT_TRUE(flagged);
    EXPECT_TRUE(flagged->mandatory);
    auto too_old = check(key_a_.envelope(manifest("4.0.1", R"("min_supported":"4.0.0")")));
    ASSERT_TRUE(too_old);
    EXPECT_TRUE(too_old->mandatory);
    auto unparsable_min = check(key_a_.envelope(manifest("4.0.1", R"("min_supported":"4.0")")));
    ASSERT_TRUE(unparsable_min);
    EXPECT_FALSE(unparsable_min->mandatory);
}

TEST_F(UpdateCheck, ExpiryIsRequiredAndChecked) {
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1", "", ""))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1", "", R"("expires_at":"2026-05-28T20:26:39Z")"))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1", "", R"("expires_at":"2026-05-28T20:26:40Z")"))));
    EXPECT_TRUE(check(key_a_.envelope(manifest("4.0.1", "", R"("expires_at":"2026-05-28T20:26:40.000000001Z")"))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1", "", R"("expires_at":null)"))));
}

TEST_F(UpdateCheck, VersionOrderAndBetaSetting) {
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.0-beta.3"))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.0-beta.19"))));
    EXPECT_TRUE(check(key_a_.envelope(manifest("4.0.0-beta.20"))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.1"))));
    env_.running_version = "4.0.0";
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.1.0-beta.1"))));
    settings::update([](settings::Settings& s) { s.beta_updates = true; });
    EXPECT_TRUE(check(key_a_.envelope(manifest("4.1.0-beta.1"))));
}

TEST_F(UpdateCheck, DismissalSuppressesOnlyTheSameOptionalText) {
    settings::update([](settings::Settings& s) { s.dismissed_update_version = "4.1.0"; });
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.1.0"))));
    auto mandatory = check(key_a_.envelope(manifest("4.1.0", R"("mandatory":true)")));
    ASSERT_TRUE(mandatory);
    EXPECT_TRUE(mandatory->mandatory);
    EXPECT_TRUE(check(key_a_.envelope(manifest("4.1.0+7"))));
}

TEST_F(UpdateCheck, FailuresAndBadDocumentsOfferNothingSilently) {
    // 404 and 500: no update, and the check time stays as it was.
    EXPECT_FALSE(check("", 404));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1")), 500));
    EXPECT_FALSE(last_check());
    cloud_.script("GET", std::string(updater::kManifestPath), {.drop = true});
    EXPECT_FALSE(updater::check_for_update(env_));
    EXPECT_FALSE(last_check());

    // A body arrived but does not verify: no update, yet the check counts.
    std::string tampered = key_a_.envelope(manifest("4.0.1"));
    tampered[tampered.find("4.0.1")] = '5';
    EXPECT_FALSE(check(tampered));
    EXPECT_EQ(last_check(), kNow);
    EXPECT_FALSE(check(feed_key_.envelope(manifest("4.0.1"))));
    EXPECT_FALSE(check(key_a_.envelope(R"({"expires_at":"2030-01-01T00:00:00Z"})")));
    EXPECT_FALSE(check("not json"));

    // No host: nothing asked.
    const size_t before = cloud_.request_count();
    env_.download_base = [] { return std::optional<std::string>(); };
    EXPECT_FALSE(updater::check_for_update(env_));
    EXPECT_EQ(cloud_.request_count(), before);
}

}  // namespace
