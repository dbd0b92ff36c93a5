// A media drain killed again and again in the middle of multipart clip uploads strands nothing:
// after the next start, with the cloud reachable, the cloud holds every queued clip once,
// confirmed and with its own bytes, the media outbox is empty, and no progress file or temporary
// is left in the configuration folder. The drain process is this test program itself, run with
// the child test selected; each row kills it at one point of the upload, a few times in a row.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cases/api/account.hpp"
#include "cases/cloud_env.hpp"
#include "cases/config_folder.hpp"
#include "cases/crypto/data_key.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/housekeeping.hpp"
#include "cases/sync/media_drain.hpp"
#include "platform/process.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "settings/store_operations.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/fake_cloud.hpp"
#include "support/named_threads.hpp"
#include "support/private_home.hpp"

namespace {

namespace fs = std::filesystem;
namespace crypto = cases::crypto;
namespace sync = cases::sync;
using namespace std::chrono_literals;

constexpr const char* kKeyVariable = "QRV_KILLED_MEDIA_DRAIN_KEY";
// Set: the drain process keeps the media cache locked and dies once a completion was answered.
constexpr const char* kHoldCacheVariable = "QRV_KILLED_MEDIA_DRAIN_HOLDS_CACHE";
// Set: the drain process dies once an uploaded clip's data file is in the cache and its meta file
// is still in the outbox: too short a moment to be caught from outside.
constexpr const char* kLeftOutboxVariable = "QRV_KILLED_MEDIA_DRAIN_LEFT_OUTBOX";
// Three parts each (8 MiB, 8 MiB and the rest); sealed, more than the multipart threshold.
constexpr size_t kClipBytes = (16u << 20) + 4096;
constexpr int kClips = 2;
constexpr int kKills = 3;

// The drain process: one pass over the media outbox.
TEST(MediaDrainKillChild, OnePass) {
    const char* key = std::getenv(kKeyVariable);
    if (key == nullptr) GTEST_SKIP() << "runs only as the drain process of the kill test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    if (std::getenv(kHoldCacheVariable) != nullptr) {
        // The drain records the storage figures of the completion's answer and then waits for the
        // cache to move the clip there: the process dies in between, the outbox unsettled. The
        // upload has returned (the figures are in the settings) once its progress saver
        // has ended; from there the drain's next step is the cache, which this thread holds.
        settings::save_storage_usage(std::nullopt, std::nullopt);
        std::promise<void> held;
        std::thread([&held] {
            auto index = cases::media_cache::lock_index();
            held.set_value();
            const bool returned = test_support::wait_until(
                [] { return settings::get().storage_used_bytes && !test_support::thread_running("clip-progress"); },
                test_support::kPatience, 1ms);
            if (!returned) std::_Exit(3);
            ::kill(::getpid(), SIGKILL);
        }).detach();
        held.get_future().wait();
    }
    if (std::getenv(kLeftOutboxVariable) != nullptr) {
        sync::set_media_moved_hook_for_tests([] { ::kill(::getpid(), SIGKILL); });
    }
    sync::drain_media_outbox();
}

std::vector<uint8_t> clip_bytes(int seed) {
    std::vector<uint8_t> b(kClipBytes);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(((i + 977 * seed) * 2654435761u) >> 13);
    return b;
}

// Where a drain process is killed: at the `nth` request of `step` it sends ("start", "part",
// "complete", or "storage" for a part's PUT), once the completion was answered (`hold_cache`),
// or once an uploaded clip's data file left the outbox (`left_outbox`). With `expire`, the
// cloud forgets the uploads while the drain is down.
struct KillPoint {
    const char* what;
    const char* step = "";
    size_t nth = 1;
    bool hold_cache = false;
    bool left_outbox = false;
    bool expire = false;
};

size_t sent_since(const test_support::FakeCloud& cloud, size_t seen, std::string_view step) {
    size_t n = 0;
    const auto requests = cloud.requests();
    for (size_t i = seen; i < requests.size(); ++i) {
        const auto& r = requests[i];
        if (r.segments.empty()) continue;
        n += step == "storage" ? r.method == "PUT" && r.segments[0] == "storage"
                               : r.method == "POST" && r.segments.back() == step;
    }
    return n;
}

// The meta files of the outbox whose data file is gone: uploaded clips on their way to the cache.
std::set<fs::path> clips_left_outbox(const fs::path& outbox) {
    std::set<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(outbox, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::error_code sec;
        if (p.extension() == ".json" && !fs::exists(fs::path(p).replace_extension(".mp4"), sec)) out.insert(p);
    }
    return out;
}

// Files under `dir` whose names end with one of the given extensions (".part", ".tmp").
std::vector<fs::path> files_ending(const fs::path& dir, std::initializer_list<std::string_view> endings) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (std::string_view e : endings) {
            if (name.ends_with(e)) out.push_back(it->path());
        }
    }
    return out;
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory()) out.push_back(it->path());
    }
    return out;
}

TEST(MediaDrainKill, ClipsKilledMidUploadAreAllInTheCloudOnceAfterTheNextStart) {
    const KillPoint points[] = {
        {.what = "when an upload is opened", .step = "start"},
        {.what = "when the first part is asked for", .step = "part"},
        {.what = "once a part is stored", .step = "storage"},
        {.what = "once two parts are stored", .step = "storage", .nth = 2},
        {.what = "once a part is stored, the upload expiring before the restart", .step = "storage", .expire = true},
        {.what = "while the completion is asked for", .step = "complete"},
        {.what = "once the completion was answered, before the outbox settled", .hold_cache = true},
        {.what = "once the clip left the outbox, before its files were removed", .left_outbox = true},
    };
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.what);
        test_support::PrivateHome home;
        test_support::FakeCloud cloud;
        cloud.log_storage_bodies(false);
        cases::CloudEnv env = test_support::keyed_cloud_env(key);
        env.account = [base = cloud.base_url()] { return cases::api::CloudAccount{base, "kill-token"}; };
        cases::set_cloud_env(env);
        cases::media_cache::reset_index_for_tests();
        const fs::path config = *cases::config_folder();
        const fs::path outbox = *cases::media_outbox::dir();
        sync::mark_case_delivered("case-1", "srv-1");
        std::vector<std::string> ids;
        for (int i = 0; i < kClips; ++i) {
            ids.push_back(fmt::format("clip-{}", i));
            const cases::MediaMeta meta{.media_client_uuid = ids.back(),
                                        .case_client_uuid = "case-1",
                                        .capture_client_uuid = fmt::format("cap-{}", i),
                                        .kind = "video_clip",
                                        .content_type = "video/mp4",
                                        .duration_ms = 4000};
            ASSERT_TRUE(cases::media_outbox::stage(outbox, meta, clip_bytes(i)));
        }

        for (int kill = 0; kill < kKills; ++kill) {
            platform::SpawnOptions opts;
            opts.argv = {platform::current_exe()->string(), "--gtest_filter=MediaDrainKillChild.*"};
            opts.env_overrides = {{kKeyVariable, test_support::key_hex(key)},
                                  {cases::api::kApiBaseVariable, cloud.base_url()},
                                  {cases::api::kAccessTokenVariable, "kill-token"}};
            if (point.hold_cache) opts.env_overrides.emplace_back(kHoldCacheVariable, "1");
            if (point.left_outbox) opts.env_overrides.emplace_back(kLeftOutboxVariable, "1");
            const size_t seen = cloud.request_count();
            auto child = platform::spawn(opts);
            ASSERT_TRUE(child) << child.error();
            const auto pause = *point.step != '\0' ? 200us : 1000us;
            bool killed = false;
            (void)test_support::wait_until(
                [&] {
                    if (*point.step != '\0') {
                        killed = sent_since(cloud, seen, point.step) >= point.nth;
                    }
                    return killed || !platform::is_running(*child);
                },
                60s, pause);
            if (killed) {
                ASSERT_TRUE(platform::terminate(*child));  // SIGKILL
            }
            if (!killed && platform::is_running(*child)) {
                ASSERT_TRUE(platform::terminate(*child));
            }
            auto status = platform::reap(*child);
            ASSERT_TRUE(status) << status.error();
            const bool died = killed || status->signal == SIGKILL;
            // The first drain always dies; a later one may find nothing left to be killed at.
            if (kill == 0) {
                ASSERT_TRUE(died) << "the pass ended before the kill, code " << status->code;
                if (point.left_outbox) {
                    EXPECT_FALSE(clips_left_outbox(outbox).empty());
                }
            }
            if (!died) {
                EXPECT_EQ(status->code, 0);
                break;
            }
            if (point.expire) {
                for (const auto& id : ids) cloud.expire_upload(id);
            }
        }

        // The next start: the settings load, the housekeeping, then the drain with the cloud
        // reachable.
        settings::load_settings();
        cases::media_cache::reset_index_for_tests();
        crypto::CaseDataKey loaded;
        loaded.state = crypto::DataKeyState::Loaded;
        loaded.key = key;
        sync::startup_housekeeping(loaded, config);
        auto all_confirmed = [&] {
            const auto media = cloud.media();
            return std::ranges::all_of(ids, [&](const std::string& id) {
                const auto it = media.find(id);
                return it != media.end() && it->second.confirmed;
            });
        };
        (void)test_support::wait_until([&] {
            sync::drain_media_outbox();
            return all_confirmed() && cases::media_outbox::pending_count() == 0;
        });

        const auto media = cloud.media();
        EXPECT_EQ(media.size(), ids.size());
        for (int i = 0; i < kClips; ++i) {
            SCOPED_TRACE(ids[i]);
            ASSERT_TRUE(media.contains(ids[i]));
            EXPECT_TRUE(media.at(ids[i]).confirmed);
            const auto bytes = clip_bytes(i);
            EXPECT_TRUE(cloud.media_bytes(ids[i]) == std::string(bytes.begin(), bytes.end()));
        }
        EXPECT_EQ(files_in(outbox), std::vector<fs::path>{});
        EXPECT_EQ(files_ending(config, {".part", ".tmp"}), std::vector<fs::path>{});
        cases::set_cloud_env(cases::CloudEnv::system());
        cases::media_cache::reset_index_for_tests();
    }
}

}  // namespace
