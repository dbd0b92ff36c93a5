/*
 * Runs the update check against a fake download host, with a fixed clock, fresh signing keys and
 * default settings. A check fetches the manifest, verifies its signature, requires an expiry in
 * the future, compares versions and then applies the user's beta and dismissal settings. It also
 * records the time of the check in the settings, which the tests read back. Two forms are covered:
 * one that reports failures apart from "no update", and one for start-up that folds both into an
 * empty result.
 */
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

using FakeCloudReply = test_support::FakeCloud::Reply;

// Seconds since 1970 and nanoseconds; the expiry tests depend on both parts.
const util::UtcDateTime kNow{1'780'000'000, 0};

// The extra and expires arguments are ready-made JSON members without a leading comma. An empty
// expires leaves the member out altogether, which is not the same input as a null one.
std::string manifest(const std::string& version, const std::string& extra = "",
                     const std::string& expires = R"("expires_at":"2026-05-28T20:27:40Z")") {
    // kNow is 2026-05-28T20:26:40Z: the default expiry lies one minute ahead.
    std::string m = R"({"version":")" + version + "\"";
    if (!expires.empty()) m += "," + expires;
    if (!extra.empty()) m += "," + extra;
    return m + "}";
}

// The settings store is shared by the whole process, so the fixture saves its content, starts each
// test from the defaults and puts the saved content back afterwards. Tests change env_ between
// checks to vary the running version or the host.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings::get();
        settings::store().replace(settings::Settings::defaults());
        // Asked for at the time of a check, so a test can replace the function to move or remove
        // the host.
        env_.download_base = [this] { return std::optional<std::string>(cloud_.base_url()); };
        env_.keys = {key_a_.pem(), key_b_.pem()};
        env_.now = [] { return kNow; };
        env_.running_version = "4.0.0-beta.19";
        env_.timeout = std::chrono::milliseconds(3000);
    }
    void TearDown() override { settings::store().replace(saved_); }

    // Queues one answer for the manifest path and uses it up with one check, so calls within a
    // test do not see each other's replies.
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
    // The recorded time comes from the environment's clock, not from the system's.
    EXPECT_EQ(last_check(), kNow);
    const auto requests = cloud_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].user_agent, "Quorvalen/4.0.0-beta.19");
    // Reads the file as well, since the store in memory alone would not show that the time was
    // saved.
    auto on_disk = settings::read_settings_file(*cases::config_folder() / "settings.json");
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(on_disk->last_update_check, kNow);

    // Signed with the second key of the pair, which is as good as the first.
    auto flagged = check(key_b_.envelope(manifest("4.0.1", R"("mandatory":true)")));
    ASSERT_TRUE(flagged);
    EXPECT_TRUE(flagged->mandatory);
    // No mandatory flag here: the running 4.0.0-beta.19 lies below the minimum 4.0.0, and that
    // alone makes the update mandatory.
    auto too_old = check(key_a_.envelope(manifest("4.0.1", R"("min_supported":"4.0.0")")));
    ASSERT_TRUE(too_old);
    EXPECT_TRUE(too_old->mandatory);
    // A minimum that cannot be parsed is ignored; the update is still offered, as an optional one.
    auto unparsable_min = check(key_a_.envelope(manifest("4.0.1", R"("min_supported":"4.0")")));
    ASSERT_TRUE(unparsable_min);
    EXPECT_FALSE(unparsable_min->mandatory);
}

TEST_F(UpdateCheck, ExpiryIsRequiredAndChecked) {
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1", "", ""))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1", "", R"("expires_at":"2026-05-28T20:26:39Z")"))));
    // The expiry must lie strictly after now: the same instant counts as expired, and one
    // nanosecond later, in the next line, is enough.
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1", "", R"("expires_at":"2026-05-28T20:26:40Z")"))));
    EXPECT_TRUE(check(key_a_.envelope(manifest("4.0.1", "", R"("expires_at":"2026-05-28T20:26:40.000000001Z")"))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.1", "", R"("expires_at":null)"))));
}

TEST_F(UpdateCheck, VersionOrderAndBetaSetting) {
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.0-beta.3"))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.0.0-beta.19"))));
    // A running beta is offered the next beta without the beta setting being switched on.
    EXPECT_TRUE(check(key_a_.envelope(manifest("4.0.0-beta.20"))));
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.1"))));
    // From a release the setting decides: 4.1.0-beta.1 is refused until beta_updates is set.
    env_.running_version = "4.0.0";
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.1.0-beta.1"))));
    settings::update([](settings::Settings& s) { s.beta_updates = true; });
    EXPECT_TRUE(check(key_a_.envelope(manifest("4.1.0-beta.1"))));
}

TEST_F(UpdateCheck, DismissalSuppressesOnlyTheSameOptionalText) {
    settings::update([](settings::Settings& s) { s.dismissed_update_version = "4.1.0"; });
    EXPECT_FALSE(check(key_a_.envelope(manifest("4.1.0"))));
    // A mandatory update ignores the dismissal of the very same version.
    auto mandatory = check(key_a_.envelope(manifest("4.1.0", R"("mandatory":true)")));
    ASSERT_TRUE(mandatory);
    EXPECT_TRUE(mandatory->mandatory);
    // The dismissal compares the version text, so the added +7 makes it a different update.
    EXPECT_TRUE(check(key_a_.envelope(manifest("4.1.0+7"))));
}

// Every answer of the host is an update, none or a failure. The About dialog tells "latest
// version" only for none; the start-up check takes a failure as no update. A body that arrived
// counts as a check done, whether it verifies or not; no answer and an error status do not.
TEST_F(UpdateCheck, EveryAnswerIsAnUpdateNoneOrAFailure) {
    enum class Outcome { Update, None, Failed };
    std::string tampered = key_a_.envelope(manifest("4.0.1"));
    // Turns 4.0.1 into 5.0.1, still valid JSON and a newer version, so nothing but the signature
    // stands against it.
    tampered[tampered.find("4.0.1")] = '5';
    // Also serves as the body of the 500 case, which shows that an error status outweighs a
    // correctly signed manifest.
    const FakeCloudReply offered{.body = key_a_.envelope(manifest("4.0.1"))};
    struct Case {
        const char* name;
        std::optional<FakeCloudReply> reply;  // none: no download host is set
        Outcome outcome;
        bool counts_as_checked;
    };
    const Case cases[] = {
        {"newer version", offered, Outcome::Update, true},
        {"same version", FakeCloudReply{.body = key_a_.envelope(manifest("4.0.0-beta.19"))}, Outcome::None, true},
        {"older version", FakeCloudReply{.body = key_b_.envelope(manifest("4.0.0-beta.3"))}, Outcome::None, true},
        {"no download host", std::nullopt, Outcome::Failed, false},
        {"connection dropped", FakeCloudReply{.drop = true}, Outcome::Failed, false},
        {"no manifest published", FakeCloudReply{.status = 404}, Outcome::None, false},
        {"server error", FakeCloudReply{.status = 500, .body = offered.body}, Outcome::Failed, false},
        {"signature does not verify", FakeCloudReply{.body = tampered}, Outcome::Failed, true},
        {"signed by another key", FakeCloudReply{.body = feed_key_.envelope(manifest("4.0.1"))}, Outcome::Failed, true},
        {"payload without version", FakeCloudReply{.body = key_a_.envelope(R"({"expires_at":"2030-01-01T00:00:00Z"})")},
         Outcome::Failed, true},
        {"not json", FakeCloudReply{.body = "not json"}, Outcome::Failed, true},
        {"no expiry", FakeCloudReply{.body = key_a_.envelope(manifest("4.0.1", "", ""))}, Outcome::Failed, true},
        {"expired", FakeCloudReply{.body = key_a_.envelope(manifest("4.0.1", "", R"("expires_at":"2026-05-28T20:26:40Z")"))},
         Outcome::Failed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, otherwise a time recorded by an earlier one would pass for this
        // one's.
        settings::update([](settings::Settings& s) { s.last_update_check.reset(); });
        env_.download_base = [&] { return c.reply ? std::optional<std::string>(cloud_.base_url()) : std::nullopt; };
        const size_t requests_before = cloud_.request_count();
        // Each answer is given to both forms of the check.
        if (c.reply) cloud_.script("GET", std::string(updater::kManifestPath), *c.reply, 2);

        // The result has two layers: the outer one tells whether the check could decide, the inner
        // one whether there is an update.
        const updater::UpdateCheckResult result = updater::run_update_check(env_);
        const std::optional<updater::AvailableUpdate> at_start = updater::check_for_update(env_);
        switch (c.outcome) {
            case Outcome::Update:
                ASSERT_TRUE(result && *result);
                EXPECT_EQ((*result)->manifest.version, "4.0.1");
                EXPECT_TRUE(at_start);
                break;
            case Outcome::None:
                // Success with nothing inside: the check did decide, and there is no update.
                ASSERT_TRUE(result) << result.error();
                EXPECT_FALSE(*result);
                EXPECT_FALSE(at_start);
                break;
            case Outcome::Failed:
                EXPECT_FALSE(result) << "a check that could not tell is no \"up to date\"";
                EXPECT_FALSE(at_start) << "the start-up check takes a failure as no update";
                break;
        }
        EXPECT_EQ(last_check().has_value(), c.counts_as_checked);
        // One request for each form of the check and no retry, even after a dropped connection.
        // Without a host nothing is sent.
        EXPECT_EQ(cloud_.request_count() - requests_before, c.reply ? 2u : 0u);
    }
}

}  // namespace
