/*
 * Obtains the announcements feed and reduces it to at most one announcement. check_announcements
 * asks download_due whether to use the network, and turns to the cached envelope when no download
 * is due, the download fails or the new body does not verify; the resulting list goes to select.
 * Downloaded and cached text both pass through verify_feed, so the cached copy gets the same
 * signature check as a fresh one. fetch_announcements runs one check and sends its result through
 * the channel.
 */
#include "announcements/feed_fetch.hpp"

#include "announcements/download_host.hpp"
#include "announcements/signed_envelope.hpp"
#include "announcements/targeting.hpp"
#include "cases/config_folder.hpp"
#include "platform/http_client.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "util/app_version.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/utf8.hpp"

namespace announcements {
namespace {

// Empty is a real answer (status 404 or a body of no bytes) meaning that there are no
// announcements. Failed means that nothing usable arrived, so the cache may stand in.
enum class Download { Failed, Empty, Body };

struct Fetched {
    Download kind = Download::Failed;
    std::string body;
};

Fetched download(const std::string& base, const FeedEnv& env) {
    platform::http::Request req;
    req.url = base + std::string(kFeedPath);
    req.headers.push_back({"User-Agent", util::user_agent()});
    req.timeout = env.timeout;
    req.max_reply_bytes = kMaxFeedBytes;
    auto res = platform::http::perform(req);
    if (!res) return {};
    if (res->status == 404) return {Download::Empty, {}};
    // A status of 500, a reply with body_error set or text that is not UTF-8 gives a default
    // Fetched, whose kind is Failed.
    if (res->status >= 400 || res->body_error || !util::utf8::is_valid(res->body)) return {};
    if (res->body.empty()) return {Download::Empty, {}};
    return {Download::Body, std::move(res->body)};
}

void write_cache(const FeedEnv& env, std::string_view body) {
    const auto dir = env.config_dir();
    if (!dir) return;
    (void)util::create_private_dir(*dir);
    // Through a temporary file, so that a crash never leaves half a feed behind.
    (void)util::write_file_atomic(*dir / kFeedCacheFile, body, 0600);
}

}  // namespace

FeedEnv FeedEnv::system() {
    FeedEnv env;
    env.download_base = announcements::download_base;
    env.keys = feed_keys();
    env.now = [] { return util::UtcDateTime::from_time_point(std::chrono::system_clock::now()); };
    env.config_dir = cases::config_folder;
    return env;
}

bool download_due(const std::optional<util::UtcDateTime>& last_check, util::UtcDateTime now) {
    if (!last_check || now < *last_check) return true;
    // With equal nanoseconds, a last check at second 1,000 makes the next download due at 87,400:
    // at 87,399 the answer is false, at exactly 87,400 it is true.
    const util::UtcDateTime next{last_check->seconds + kDownloadInterval.count(), last_check->nanoseconds};
    return !(now < next);
}

std::optional<std::vector<Announcement>> verify_feed(std::string_view envelope, const DocumentKeys& keys) {
    return signed_envelope::accept(envelope, keys.key_a, keys.key_b, read_feed);
}

std::optional<std::vector<Announcement>> read_cached_feed(const FeedEnv& env) {
    const auto dir = env.config_dir();
    if (!dir) return std::nullopt;
    auto text = util::read_file(*dir / kFeedCacheFile, kMaxFeedBytes);
    if (!text || !util::utf8::is_valid(*text)) return std::nullopt;
    return verify_feed(*text, env.keys);
}

std::optional<Announcement> check_announcements(const FeedEnv& env) {
    // Without a download base the check ends before the cache is even looked at.
    const auto base = env.download_base();
    if (!base) return std::nullopt;
    const util::UtcDateTime start = env.now();
    const auto last_check = settings::read([](const settings::Settings& s) { return s.last_announcement_check; });

    std::optional<std::vector<Announcement>> feed;
    if (!download_due(last_check, start)) {
        feed = read_cached_feed(env);
    } else {
        Fetched fetched = download(*base, env);
        // The check time stays unchanged on this path, so a failed download does not start a new
        // 24-hour wait.
        if (fetched.kind == Download::Failed) {
            feed = read_cached_feed(env);
        } else {
            // A body arrived: the check counts as done, whatever the body turns out to be.
            settings::update([&](settings::Settings& s) { s.last_announcement_check = start; });
            settings::save_settings();
            if (fetched.kind == Download::Empty) return std::nullopt;
            feed = verify_feed(fetched.body, env.keys);
            if (feed) {
                // Written only after verification, so a refused body cannot replace the cached
                // envelope. The whole envelope is stored rather than the parsed list, because
                // read_cached_feed needs the signature.
                write_cache(env, fetched.body);
            } else {
                feed = read_cached_feed(env);
            }
        }
    }
    if (!feed) return std::nullopt;
    // The clock is read again because the download may have taken seconds, and the display window
    // is judged at the moment of selection; `start` serves only the throttle.
    return select(*feed, env.now());
}

void fetch_announcements(const util::Sender<std::optional<Announcement>>& tx, const FeedEnv& env) {
    std::optional<Announcement> found = check_announcements(env);
    // Read before `found` is moved away. An empty result is sent too, so the receiver can tell
    // that the check has ended, but it asks for no repaint.
    const bool present = found.has_value();
    if (tx.send(std::move(found)) && present) util::request_repaint();
}

}  // namespace announcements
