/*
 * Runs the announcement check from download to reported event against a fake cloud, with a clock
 * that the tests move by hand. A typical feed test serves a signed body, runs a check through
 * shown_id and then compares the id shown, the saved time of the last check and the cache file.
 * AnnouncementEvents builds on the same fixture and waits for the event reports to reach the
 * cloud. The settings are process-wide, so each test starts from the defaults and the earlier
 * values are restored afterwards.
 */
#include "announcements/feed_fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "announcements/events.hpp"
#include "cases/config_folder.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/env_guard.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"
#include "support/signing.hpp"
#include "util/atomic_file.hpp"

namespace {

using announcements::Announcement;
namespace fs = std::filesystem;

// The two feeds differ in their ids, so the id shown tells whether the download or the cache
// answered.
const std::string kFeed =
    R"({"announcements":[{"id":"news-1","type":"promo","i18n":{"en":{"title":"New","body":"Body"}},"priority":1}]})";
const std::string kOtherFeed = R"({"announcements":[{"id":"news-2","i18n":{"en":{"title":"Other"}}}]})";
constexpr int64_t kDay = 86'400;

// Holds the environment handed to the check: where to download, which keys to accept and what time
// it is.
class FeedFetch : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings::get();
        // The defaults hold no check time, so the first check in a test is due for a download.
        settings::store().replace(settings::Settings::defaults());
        env_.download_base = [this] { return std::optional<std::string>(cloud_.base_url()); };
        // Either key is accepted; stranger_ is left out on purpose.
        env_.keys = {key_a_.pem(), key_b_.pem()};
        // Reads now_ at each call, so assigning to now_ moves the clock for the next check.
        env_.now = [this] { return now_; };
        env_.config_dir = cases::config_folder;
        env_.timeout = std::chrono::milliseconds(3000);
    }
    void TearDown() override { settings::store().replace(saved_); }

    // The body goes out as given, so the caller signs it with envelope, or leaves it unsigned to
    // test a failure.
    void serve(std::string body, int status = 200) {
        cloud_.script("GET", std::string(announcements::kFeedPath), {.status = status, .body = std::move(body)});
    }
    // Counts only the feed's path, so event reports to the same cloud do not disturb the number.
    size_t feed_requests() const {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.target == announcements::kFeedPath ? 1 : 0;
        return n;
    }
    fs::path cache_path() const { return *cases::config_folder() / announcements::kFeedCacheFile; }
    std::optional<std::string> cache() const {
        auto t = util::read_file(cache_path(), 1 << 20);
        return t ? std::optional<std::string>(*t) : std::nullopt;
    }
    static std::optional<util::UtcDateTime> last_check() {
        return settings::read([](const settings::Settings& s) { return s.last_announcement_check; });
    }
    static void set_last_check(util::UtcDateTime t) {
        settings::update([&](settings::Settings& s) { s.last_announcement_check = t; });
    }
    // Runs a whole check, not a mere lookup: when a download is due it sends a request and may
    // change the check time and the cache.
    std::optional<std::string> shown_id() {
        auto a = announcements::check_announcements(env_);
        return a ? std::optional<std::string>(a->id) : std::nullopt;
    }

    // Declared first, so it exists before the other members and before SetUp touches the settings,
    // and it is destroyed last.
    test_support::PrivateHome home_;
    test_support::FakeCloud cloud_;
    test_support::TestSigner key_a_, key_b_, stranger_;
    announcements::FeedEnv env_;
    util::UtcDateTime now_{1'780'000'000, 0};
    settings::Settings saved_;
};

TEST_F(FeedFetch, FirstStartDownloadsCachesAndSelects) {
    // Kept for the comparison below: the cache holds the signed envelope as received, not just the
    // feed inside, so the signature can be checked again when the cache is read.
    const std::string body = key_a_.envelope(kFeed);
    serve(body);
    util::Sender<std::optional<Announcement>> tx;
    util::Receiver<std::optional<Announcement>> rx;
    std::tie(tx, rx) = util::make_channel<std::optional<Announcement>>();
    announcements::fetch_announcements(tx, env_);
    // The result has to be in the channel by the time fetch_announcements returns. The outer
    // optional says whether a message came, the inner one whether there is an announcement to
    // show.
    auto got = rx.try_recv();
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(*got);
    EXPECT_EQ((*got)->id, "news-1");
    EXPECT_EQ(last_check(), now_);
    EXPECT_EQ(cache(), body);
    ASSERT_EQ(feed_requests(), 1u);
    EXPECT_EQ(cloud_.requests().front().user_agent, "Quorvalen/4.0.0-beta.19");
    // Written through a temporary file: nothing but the cache is left beside it.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(cache_path().parent_path())) {
        files += e.path().filename().string().starts_with("announcements_feed") ? 1 : 0;
    }
    EXPECT_EQ(files, 1u);
    // Settled on disk too.
    auto on_disk = settings::read_settings_file(*cases::config_folder() / "settings.json");
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(on_disk->last_announcement_check, now_);
}

TEST_F(FeedFetch, DownloadsAtMostOnceADay) {
    // Signed with the second key here and the first one below, so both are shown to work.
    serve(key_b_.envelope(kFeed));
    EXPECT_EQ(shown_id(), "news-1");
    const auto first = now_;
    // Within a day the cache answers and the network is not asked.
    serve(key_a_.envelope(kOtherFeed));
    now_ = util::UtcDateTime{first.seconds + kDay - 60, 0};
    EXPECT_EQ(shown_id(), "news-1");
    // One nanosecond short of 24 hours still counts as the same day; exactly 86,400 seconds,
    // below, does not.
    now_ = util::UtcDateTime{first.seconds + kDay - 1, 999'999'999};
    EXPECT_EQ(shown_id(), "news-1");
    EXPECT_EQ(feed_requests(), 1u);
    // A day later it downloads again.
    now_ = util::UtcDateTime{first.seconds + kDay, 0};
    EXPECT_EQ(shown_id(), "news-2");
    EXPECT_EQ(feed_requests(), 2u);
    EXPECT_EQ(last_check(), now_);
}

TEST_F(FeedFetch, CheckTimeInTheFutureIsDue) {
    // The age would be -3600 seconds, which is less than a day; without a rule for this case a
    // clock once set wrong would hold back downloads until that time had passed.
    set_last_check(util::UtcDateTime{now_.seconds + 3600, 0});
    serve(key_a_.envelope(kFeed));
    EXPECT_EQ(shown_id(), "news-1");
    EXPECT_EQ(feed_requests(), 1u);
    EXPECT_EQ(last_check(), now_);
    EXPECT_TRUE(announcements::download_due(std::nullopt, now_));
    // A check made at this very instant is not due again.
    EXPECT_FALSE(announcements::download_due(now_, now_));
}

TEST_F(FeedFetch, FailuresFallBackToTheCache) {
    serve(key_a_.envelope(kFeed));
    ASSERT_EQ(shown_id(), "news-1");
    const auto cached = cache();
    // Taken before the clock moves, to show that failed downloads leave the check time alone.
    const auto first_check = *last_check();

    // 500: the cached copy, the check time untouched, so the next start asks again.
    now_ = util::UtcDateTime{first_check.seconds + kDay, 0};
    serve("oops", 500);
    EXPECT_EQ(shown_id(), "news-1");
    EXPECT_EQ(last_check(), first_check);

    // No answer at all (a dropped connection).
    cloud_.script("GET", std::string(announcements::kFeedPath), {.drop = true});
    EXPECT_EQ(shown_id(), "news-1");
    EXPECT_EQ(last_check(), first_check);

    // Signed by a stranger: the check counts, the cache answers and stays as it was.
    serve(stranger_.envelope(kOtherFeed));
    EXPECT_EQ(shown_id(), "news-1");
    EXPECT_EQ(last_check(), now_);
    EXPECT_EQ(cache(), cached);

    // Not UTF-8: a failed download.
    now_ = util::UtcDateTime{now_.seconds + kDay, 0};
    // The rejected signature above moved the check time, so the clock had to advance another day;
    // otherwise no download would be tried here.
    const auto before = *last_check();
    // The bytes FF and FE never occur in UTF-8.
    serve("\xff\xfe");
    EXPECT_EQ(shown_id(), "news-1");
    EXPECT_EQ(last_check(), before);
}

TEST_F(FeedFetch, NotFoundShowsNothingButKeepsTheCache) {
    serve(key_a_.envelope(kFeed));
    ASSERT_EQ(shown_id(), "news-1");
    const auto cached = cache();
    now_ = util::UtcDateTime{now_.seconds + kDay, 0};
    // Unlike the 500 above, a 404 counts as an answer: the check time moves and the cached copy is
    // not shown in its place.
    serve("", 404);
    EXPECT_FALSE(shown_id());
    EXPECT_EQ(last_check(), now_);
    EXPECT_EQ(cache(), cached);
    // Within the next day the cached copy shows again.
    now_ = util::UtcDateTime{now_.seconds + 60, 0};
    EXPECT_EQ(shown_id(), "news-1");
}

TEST_F(FeedFetch, EditedCacheYieldsNothing) {
    serve(key_a_.envelope(kFeed));
    ASSERT_EQ(shown_id(), "news-1");
    std::string edited = *cache();
    // The new id has the same length and only the signed content changes, so it is the signature
    // that no longer fits.
    edited.replace(edited.find("news-1"), 6, "news-9");
    ASSERT_TRUE(util::write_file_atomic(cache_path(), edited));
    EXPECT_FALSE(shown_id());
    // The check is not due, and a cache that fails its signature does not bring on an extra
    // download.
    EXPECT_EQ(feed_requests(), 1u);
}

TEST_F(FeedFetch, NoHostChecksNothing) {
    env_.download_base = [] { return std::optional<std::string>(); };
    EXPECT_FALSE(shown_id());
    EXPECT_EQ(cloud_.request_count(), 0u);
    // With no check time saved, the first start that has a host is due at once.
    EXPECT_FALSE(last_check());
}

// Adds what the event tests need: environment variables to point the reports at the fake cloud,
// and a way to wait for them.
class AnnouncementEvents : public FeedFetch {
protected:
    // Reports may arrive after the call that sent them has returned, so this polls every 5 ms for
    // up to 10 seconds. On a timeout it returns what has come, so callers must check the size.
    std::vector<test_support::FakeCloud::Received> events(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<test_support::FakeCloud::Received> out;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each round reads the full request list again, so keeping the old entries would count
            // them twice.
            out.clear();
            for (const auto& r : cloud_.requests()) {
                if (r.target == announcements::kEventPath) out.push_back(r);
            }
            if (out.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return out;
    }
    test_support::EnvGuard env_vars_;
};

TEST_F(AnnouncementEvents, SeenIsSavedAndReportedEveryTime) {
    env_vars_.set("QUORVALEN_API_BASE", cloud_.base_url());
    // Without a token the reports must carry no authorization, as checked below.
    env_vars_.set("QUORVALEN_ACCESS_TOKEN", std::nullopt);
    const Announcement a{.id = "crit-1", .type = announcements::AnnouncementType::critical};
    announcements::mark_seen(a);
    announcements::mark_seen(a);
    const auto seen = settings::read([](const settings::Settings& s) { return s.seen_announcement_ids; });
    // Two calls store the id once, though each of them sends a report.
    EXPECT_EQ(seen, std::vector<std::string>{"crit-1"});
    // The settings are saved in the background; reading the file before this wait could find the
    // old content.
    ASSERT_TRUE(settings::wait_for_background_saves(std::chrono::seconds(10)));
    auto on_disk = settings::read_settings_file(*cases::config_folder() / "settings.json");
    ASSERT_TRUE(on_disk);
    EXPECT_EQ(on_disk->seen_announcement_ids, seen);

    auto sent = events(2);
    ASSERT_EQ(sent.size(), 2u);
    std::string install_id;
    for (const auto& r : sent) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.content_type, "application/json");
        EXPECT_EQ(r.authorization, "");
        EXPECT_EQ(r.user_agent, "");
        auto body = nlohmann::json::parse(r.body);
        // Exactly three members, so a report with additional data would fail here.
        ASSERT_EQ(body.size(), 3u);
        EXPECT_EQ(body["announcement_id"], "crit-1");
        EXPECT_EQ(body["event"], "shown");
        ASSERT_TRUE(body["install_id"].is_string());
        // The first report sets the value that the later one must repeat.
        if (install_id.empty()) install_id = body["install_id"];
        EXPECT_EQ(body["install_id"], install_id);  // the same installation every time
    }
    EXPECT_EQ(install_id.size(), 36u);
    // A quote inside the id has to be escaped in the JSON text.
    EXPECT_EQ(announcements::event_body("a\"b", announcements::AnnouncementEvent::Clicked, "i"),
              R"({"announcement_id":"a\"b","event":"clicked","install_id":"i"})");
}

TEST_F(AnnouncementEvents, FetchedAnnouncementReachesTheCloudAsShown) {
    env_vars_.set("QUORVALEN_API_BASE", cloud_.base_url());
    serve(key_a_.envelope(kFeed));
    auto a = announcements::check_announcements(env_);
    ASSERT_TRUE(a);
    announcements::mark_seen(*a);
    announcements::report_event(a->id, announcements::AnnouncementEvent::Dismissed);
    ASSERT_TRUE(settings::wait_for_background_saves(std::chrono::seconds(10)));
    auto sent = events(2);
    ASSERT_EQ(sent.size(), 2u);
    // Compares the kinds without regard to arrival order, while a kind sent twice would still
    // show.
    std::multiset<std::string> kinds;
    for (const auto& r : sent) kinds.insert(nlohmann::json::parse(r.body)["event"].get<std::string>());
    EXPECT_EQ(kinds, (std::multiset<std::string>{"dismissed", "shown"}));
    // Seen now: a promo does not come back at the next start.
    now_ = util::UtcDateTime{now_.seconds + 60, 0};
    // After 60 seconds no download is due and the cache still holds the promo, so it is the seen
    // list that hides it.
    EXPECT_FALSE(shown_id());
}

// The second "a" is skipped, while "A" is added because the comparison is case-sensitive.
TEST(AnnouncementLists, AddUniqueIdKeepsOrderAndSkipsEqualEntries) {
    std::vector<std::string> list{"a"};
    announcements::add_unique_id(list, "b");
    announcements::add_unique_id(list, "a");
    announcements::add_unique_id(list, "A");
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "A"}));
}

}  // namespace
