// A cloud account as a user sets it up: with none, the published sync state says so and nothing
// is sent; with the account file the README documents put in place, the queue drains.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cases/api/account.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"

namespace {

namespace sync = cases::sync;

class AccountSetup : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        // The account store reads the configuration folder only: no variables, no secret store.
        cases::CloudEnv env = *cases::cloud_env();
        env.account = [dir = config_dir()] {
            cases::api::AccountSources s;
            s.env = [](const char*) { return std::optional<std::string>(); };
            s.stored_token = [] { return util::Result<std::optional<std::string>>(std::nullopt); };
            s.config_dir = dir;
            return cases::api::read_account(s);
        };
        cases::set_cloud_env(std::move(env));
    }
    void TearDown() override {
        settings::update([](settings::Settings& s) { s.case_storage_mode.reset(); });
        sync::sync_counts().no_account.store(false);
        CloudTest::TearDown();
    }
};

TEST_F(AccountSetup, WithoutAnAccountItIsSaidAndTheDocumentedFileLetsTheQueueDrain) {
    cases::CasePayload p;
    p.client_uuid = "c1";
    p.status = "saved";
    ASSERT_TRUE(sync::enqueue_case_payload(p));

    sync::kick_all_drains();
    EXPECT_EQ(cloud_.request_count(), 0u);
    EXPECT_TRUE(sync::sync_counts().no_account.load());
    EXPECT_EQ(sync::sync_counts().pending_changes.load(), 1u);

    // Local-only storage needs no account: nothing to say there.
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    sync::publish_pending_changes();
    EXPECT_FALSE(sync::sync_counts().no_account.load());
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });

    // The file as the README shows it, created owner-only.
    std::filesystem::create_directories(config_dir());
    const std::string text =
        fmt::format("{{\n  \"api_base\": \"{}\",\n  \"access_token\": \"{}\"\n}}\n", cloud_.base_url(),
                    cases_test::kTestToken);
    const int fd = ::open((config_dir() / "cloud-account.json").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);

    sync::kick_all_drains();
    EXPECT_EQ(cloud_.case_count(), 1u);
    EXPECT_FALSE(sync::sync_counts().no_account.load());
    EXPECT_EQ(sync::sync_counts().pending_changes.load(), 0u);
}

}  // namespace
