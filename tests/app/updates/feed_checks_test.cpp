// The frame step that takes the start-up announcement and the update check's outcome.
#include <gtest/gtest.h>

#include "app/frame_driver.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/env_guard.hpp"
#include "support/private_home.hpp"

namespace app {
namespace {

// Runs whole application frames against channels the test holds the sending end of. A test puts a
// receiver into app.feeds, sends a message or drops the sender, and calls frame(), which polls the
// receiver and moves the outcome into the feed state. The fixture keeps settings in a private home
// and restores them after each test, because taking an announcement writes to them.
class FeedChecks : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings::get();
        // Unset for the test, so that a value from the developer's environment plays no part.
        env_.set("QUORVALEN_API_BASE", std::nullopt);
    }
    void TearDown() override {
        (void)settings::wait_for_background_saves(std::chrono::seconds(10));
        // Comes after the wait, so that a save begun by the test is not still at work when the old
        // settings return.
        settings::store().replace(saved_);
    }
    test_support::PrivateHome home_;
    test_support::EnvGuard env_;
    settings::Settings saved_;
};

TEST_F(FeedChecks, AnnouncementBecomesCurrentAndSeenOnce) {
    AppDriver d;
    auto [tx, rx] = util::make_channel<std::optional<announcements::Announcement>>();
    d.app.feeds.announcement_receiver = std::move(rx);
    d.frame();
    EXPECT_TRUE(d.app.feeds.announcement_receiver) << "nothing yet: keep waiting";

    // The channel carries an optional, so a worker can also report that there is no announcement.
    ASSERT_TRUE(tx.send(announcements::Announcement{.id = "news-7"}));
    d.frame();
    EXPECT_FALSE(d.app.feeds.announcement_receiver);
    ASSERT_TRUE(d.app.feeds.announcement);
    EXPECT_EQ(d.app.feeds.announcement->id, "news-7");
    const auto seen = settings::read([](const settings::Settings& s) { return s.seen_announcement_ids; });
    EXPECT_EQ(seen, std::vector<std::string>{"news-7"});
}

TEST_F(FeedChecks, WorkerEndingWithoutMessageDropsTheReceiver) {
    AppDriver d;
    {
        // The sender dies at the end of this block, which closes the channel with nothing sent.
        auto [tx, rx] = util::make_channel<std::optional<announcements::Announcement>>();
        d.app.feeds.announcement_receiver = std::move(rx);
    }
    d.frame();
    EXPECT_FALSE(d.app.feeds.announcement_receiver);
    EXPECT_FALSE(d.app.feeds.announcement);
}

TEST_F(FeedChecks, UpdateOutcomeIsKept) {
    AppDriver d;
    auto [tx, rx] = util::make_channel<std::optional<updater::AvailableUpdate>>();
    d.app.feeds.update_receiver = std::move(rx);
    // The second value is the mandatory flag, checked below.
    ASSERT_TRUE(tx.send(updater::AvailableUpdate{updater::Manifest{.version = "4.0.1"}, true}));
    d.frame();
    ASSERT_TRUE(d.app.feeds.available_update);
    EXPECT_EQ(d.app.feeds.available_update->manifest.version, "4.0.1");
    EXPECT_TRUE(d.app.feeds.available_update->mandatory);
}

}  // namespace
}  // namespace app
