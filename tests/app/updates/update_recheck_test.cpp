// The update check the About dialog starts: the request it takes, and what each outcome of the
// check leaves in the dialog — "up to date", the offer that closes it, or, when the check could
// not run, the button again with no outcome line.
#include "app/updates/update_recheck.hpp"

#include <gtest/gtest.h>

#include "announcements/download_host.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"

namespace app {
namespace {

namespace about_dialog = ui::about_dialog;

class UpdateRecheck : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings::get();
        about_.open_dialog();
    }
    void TearDown() override {
        (void)settings::wait_for_background_saves(std::chrono::seconds(10));
        settings::store().replace(saved_);
    }
    // The dialog's request, taken with the check started by `start`.
    void request(const RecheckStarter& start) {
        about_.check_requested = true;
        start_update_recheck(feeds_, about_, start);
    }
    // A starter that keeps the check's sending end in `tx_`.
    RecheckStarter keep_sender() {
        return [this](util::Sender<updater::UpdateCheckResult> tx) {
            ++started_;
            tx_ = std::move(tx);
            return true;
        };
    }

    test_support::PrivateHome home_;
    settings::Settings saved_;
    FeedState feeds_;
    UpdatePromptState prompt_;
    about_dialog::AboutDialogState about_;
    util::Sender<updater::UpdateCheckResult> tx_;
    int started_ = 0;
};

TEST_F(UpdateRecheck, ARequestForgetsTheDismissalAndOneWhileACheckRunsIsDropped) {
    settings::update([](settings::Settings& s) { s.dismissed_update_version = "4.1.0"; });
    start_update_recheck(feeds_, about_, keep_sender());
    EXPECT_EQ(started_, 0) << "nothing was asked for";
    EXPECT_FALSE(take_update_recheck(feeds_, prompt_, about_));

    about_.resize_pending = false;
    request(keep_sender());
    EXPECT_EQ(started_, 1);
    EXPECT_TRUE(about_.checking);
    EXPECT_TRUE(about_.resize_pending) << "the spinner row is fitted";
    EXPECT_FALSE(settings::get().dismissed_update_version) << "a manual check offers a dismissed version again";
    request(keep_sender());
    EXPECT_EQ(started_, 1) << "a request while a check runs is dropped";
    EXPECT_FALSE(about_.check_requested);
    EXPECT_TRUE(take_update_recheck(feeds_, prompt_, about_)) << "the frame keeps polling";
    EXPECT_TRUE(about_.checking);
}

TEST_F(UpdateRecheck, EachOutcomeOfTheCheckShowsInTheDialog) {
    const updater::Manifest newer{.version = "4.1.0", .size = 1000};
    struct Case {
        const char* name;
        std::function<void(util::Sender<updater::UpdateCheckResult>&)> answer;
        bool thread_starts;
        uint8_t outcome;
        bool still_open;
        bool refit;
        bool offered;
    };
    const Case cases[] = {
        {"up to date", [](auto& tx) { EXPECT_TRUE(tx.send(std::nullopt)); }, true, about_dialog::kUpToDate, true, true,
         false},
        {"update found", [&](auto& tx) { EXPECT_TRUE(tx.send(updater::AvailableUpdate{newer, false})); }, true,
         about_dialog::kUpdateAvailable, false, false, true},
        {"check failed", [](auto& tx) { EXPECT_TRUE(tx.send(util::fail("no download host"))); }, true,
         about_dialog::kNoOutcome, true, false, false},
        {"worker ended without a result", [](auto& tx) { auto gone = std::move(tx); }, true, about_dialog::kNoOutcome,
         true, false, false},
        {"thread did not start", [](auto&) {}, false, about_dialog::kNoOutcome, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        feeds_ = FeedState{};
        about_ = {};
        about_.open_dialog();
        prompt_.update_error = "sha256 mismatch";
        request([&](util::Sender<updater::UpdateCheckResult> tx) {
            tx_ = std::move(tx);
            return c.thread_starts;
        });
        if (!c.thread_starts) tx_ = {};  // a thread that did not start took its sender along
        about_.resize_pending = false;   // the spinner row has been fitted
        c.answer(tx_);

        EXPECT_TRUE(take_update_recheck(feeds_, prompt_, about_));
        EXPECT_FALSE(about_.checking) << "the spinner row gives way to the button";
        EXPECT_FALSE(feeds_.update_recheck_receiver);
        EXPECT_EQ(about_.check_outcome, c.outcome);
        EXPECT_EQ(about_.open, c.still_open);
        EXPECT_EQ(about_.resize_pending, c.refit);
        EXPECT_EQ(feeds_.available_update.has_value(), c.offered);
        EXPECT_EQ(prompt_.update_error.has_value(), !c.offered) << "only a new offer clears the last install error";
        tx_ = {};
    }
}

// The program's own check, as the button starts it: with no download host, or a host that
// answers with an error, no check ran, and the dialog says nothing about the version. A host
// that has no manifest published has no newer version to offer.
TEST_F(UpdateRecheck, ACheckThatCouldNotRunIsNotUpToDateButAHostWithoutAManifestIs) {
    test_support::FakeCloud host;
    test_support::EnvGuard env;
    struct Case {
        const char* name;
        std::optional<std::string> base;
        int status;  // of the host's answer
        uint8_t outcome;
    };
    const Case cases[] = {{"no download host", std::nullopt, 0, about_dialog::kNoOutcome},
                          {"host error", host.base_url(), 503, about_dialog::kNoOutcome},
                          {"no manifest on the host", host.base_url(), 404, about_dialog::kUpToDate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.set(announcements::kDownloadBaseVariable, c.base);
        if (c.base) host.script("GET", "/app/manifest.json", {.status = c.status});
        request(system_recheck_starter());
        ASSERT_TRUE(about_.checking);
        ASSERT_TRUE(test_support::wait_until([&] {
            (void)take_update_recheck(feeds_, prompt_, about_);
            return !about_.checking;
        })) << "the check did not end";
        EXPECT_EQ(about_.check_outcome, c.outcome);
        EXPECT_TRUE(about_.open);
        EXPECT_FALSE(feeds_.available_update);
    }
}

}  // namespace
}  // namespace app
