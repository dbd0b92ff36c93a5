#pragma once
// The announcements feed: fetched from the download host at most once in 24 hours, otherwise
// read from the copy cached in the configuration folder, trusted only when it verifies under
// a feed key, and boiled down to the one announcement to show at this start. Failures are
// silent: no network, an error status or a bad signature mean the cached copy, or nothing.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "announcements/announcement.hpp"
#include "announcements/publisher_keys.hpp"
#include "util/channel.hpp"
#include "util/rfc3339.hpp"

namespace announcements {

inline constexpr std::string_view kFeedPath = "/app/announcements.json";
inline constexpr const char* kFeedCacheFile = "announcements_feed.json";
inline constexpr std::chrono::seconds kDownloadInterval{86'400};
// The largest feed accepted from the host or the cache.
inline constexpr size_t kMaxFeedBytes = 1 << 20;

// What the fetch takes from the process; tests install their own host, keys, clock and folder.
struct FeedEnv {
    std::function<std::optional<std::string>()> download_base;
    DocumentKeys keys;
    std::function<util::UtcDateTime()> now;
    std::function<std::optional<std::filesystem::path>()> config_dir;
    std::chrono::milliseconds timeout{15'000};  // the whole request

    [[nodiscard]] static FeedEnv system();
};

// Whether a download is due at `now`. A check time in the future (a clock set back) counts as
// due, so that it cannot hold back every later download.
[[nodiscard]] bool download_due(const std::optional<util::UtcDateTime>& last_check, util::UtcDateTime now);

// The feed's announcements when the envelope verifies under key A or key B.
[[nodiscard]] std::optional<std::vector<Announcement>> verify_feed(std::string_view envelope, const DocumentKeys& keys);

// The cached envelope, verified again.
[[nodiscard]] std::optional<std::vector<Announcement>> read_cached_feed(const FeedEnv& env);

// One check: throttle, download, cache, selection. Records the check time in the settings
// when a body arrived.
[[nodiscard]] std::optional<Announcement> check_announcements(const FeedEnv& env);

// The body of the thread "announcements-boot": one check, its result sent on `tx`, and a
// repaint asked for when there is an announcement.
void fetch_announcements(const util::Sender<std::optional<Announcement>>& tx, const FeedEnv& env);

}  // namespace announcements
