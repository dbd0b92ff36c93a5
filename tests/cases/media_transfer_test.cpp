// Media to and from the fake cloud: the multipart clip upload and its resumption from the
// progress file, the media drain (upload into the cache, back-off, items it keeps or drops), and
// the download of a media item resumed with Range after a broken transfer.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/api/failure_marker.hpp"
#include "cases/api/media_upload.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/multipart_progress.hpp"
#include "cases/media/multipart_upload.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cloud_fixture.hpp"
#include "failing_open.hpp"
#include "silent_host.hpp"
#include "platform/folders.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"

namespace {

namespace fs = std::filesystem;
namespace crypto = cases::crypto;
using cases::api::MediaUploadOutcome;
using K = MediaUploadOutcome::Kind;
using Reply = test_support::FakeCloud::Reply;

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    return b;
}

cases::MediaMeta clip_meta(std::string id, std::string kind = "video_clip", std::string type = "video/mp4") {
    return {.media_client_uuid = std::move(id),
            .case_client_uuid = "case-1",
            .capture_client_uuid = "cap-1",
            .kind = std::move(kind),
            .content_type = std::move(type),
            .duration_ms = std::nullopt};
}

class MediaTransfer : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        // A private temporary folder of this test's own: other tests running at the same time
        // leave their files in the shared one.
        fs::create_directory(home_ / "run");
        fs::permissions(home_ / "run", fs::perms::owner_all);
        runtime_env_.set("XDG_RUNTIME_DIR", (home_ / "run").string());
        cases::media_cache::reset_index_for_tests();
        settings::update([](settings::Settings& s) {
            s.storage_used_bytes.reset();
            s.storage_quota_bytes.reset();
            s.case_storage_mode = settings::CaseStorageMode::CloudSync;
        });
        auto& n = cases::sync::media_notices();
        n.uploaded = n.failed = n.quota = n.offline = false;
    }
    void TearDown() override {
        cases::media_cache::reset_index_for_tests();
        CloudTest::TearDown();
    }

    cases::media_outbox::MediaOutboxItem stage(const cases::MediaMeta& meta, const std::vector<uint8_t>& bytes) {
        auto dir = cases::media_outbox::dir();
        EXPECT_TRUE(dir) << dir.error();
        auto st = cases::media_outbox::stage(*dir, meta, bytes);
        EXPECT_TRUE(st) << st.error();
        auto items = cases::media_outbox::read_all(*dir);
        for (auto& i : *items) {
            if (i.meta.media_client_uuid == meta.media_client_uuid) return i;
        }
        ADD_FAILURE() << "not staged";
        return {};
    }

    size_t count(std::string_view method, std::string_view last) const {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.method == method && !r.segments.empty() && r.segments.back() == last;
        return n;
    }
    size_t storage_puts() const {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.method == "PUT";
        return n;
    }

    // Swaps the sealing for one without a data key.
    void drop_data_key() {
        cases::CloudEnv env = *cases::cloud_env();
        env.seal = [](crypto::ByteView) { return std::optional<crypto::Bytes>(); };
        env.unseal = [](crypto::ByteView) { return std::optional<crypto::Bytes>(); };
        env.media_key = [] { return std::optional<crypto::SecretKey>(); };
        cases::set_cloud_env(std::move(env));
    }

    cases::api::CloudAccount account() const { return {cloud_.base_url(), cases_test::kTestToken}; }

    // Pictures of case-1 saved together, published as the pair folder "pair-<key>" by one rename:
    // a listing of the outbox gives them after every item at its top level. The folder.
    fs::path publish_pair(const std::string& key, const std::vector<std::string>& ids) {
        const fs::path outbox = *cases::media_outbox::dir();
        const fs::path staging = outbox / (".pair-staging-" + key);
        fs::create_directories(staging);
        for (const std::string& id : ids) {
            const auto st = cases::media_outbox::stage(staging, clip_meta(id, "screenshot", "image/png"), pattern(2000));
            EXPECT_TRUE(st) << st.error();
        }
        fs::rename(staging, outbox / ("pair-" + key));
        return outbox / ("pair-" + key);
    }

    test_support::EnvGuard runtime_env_;

    // Files in the program's private temporary folder.
    static std::vector<std::string> private_temp_files() {
        std::vector<std::string> names;
        auto dir = platform::private_temp_dir();
        if (!dir) return names;
        std::error_code ec;
        for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        return names;
    }
};

TEST_F(MediaTransfer, AClipUploadsInPartsAndResumesFromItsProgressFileAfterADroppedPart) {
    install(true, true, std::chrono::seconds(20));  // the fake joins 40 MiB of parts on a busy machine
    const auto clip = pattern(40u << 20);  // five parts of 8 MiB
    const auto item = stage(clip_meta("clip-1"), clip);
    // The first start gives media "med-1"; its part 3 goes to this object key.
    cloud_.script("PUT", "/storage/obj-med-1.part3", Reply{.drop = true});

    auto& sent = cases::sync::sync_counts().media_upload_bytes_sent;
    sent = 0;
    const auto first = cases::api::multipart_upload_clip(account(), "srv-1", item.meta, item.data_path);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->kind, K::Transient) << first->message;
    EXPECT_TRUE(first->message.starts_with("storage part 3 net: ")) << first->message;
    const fs::path progress_path = cases::media_outbox::sibling(item.data_path, "part");
    auto saved = cases::api::MultipartProgress::from_json(*util::read_file(progress_path, 1 << 20));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->parts.size(), 2u);
    EXPECT_EQ(saved->parts[0].etag, "\"etag-obj-med-1.part1\"");
    // No clear copy is written anywhere: the parts are opened from the sealed file.
    EXPECT_EQ(private_temp_files(), std::vector<std::string>{});

    sent = 0;
    const auto second = cases::api::multipart_upload_clip(account(), "srv-1", item.meta, item.data_path);
    EXPECT_EQ(second, (MediaUploadOutcome{K::Uploaded, {}}));

    EXPECT_EQ(count("POST", "start"), 1u);      // resumed: no second start
    EXPECT_EQ(count("POST", "part"), 6u);       // 3 in the first call (the third dropped), 3 now
    EXPECT_EQ(sent.load(), clip.size());        // 16 MiB counted at once, the rest as sent
    const std::string stored = cloud_.media_bytes("clip-1").value_or("");
    ASSERT_EQ(stored.size(), clip.size());
    EXPECT_TRUE(stored == std::string(clip.begin(), clip.end()));
    EXPECT_EQ(settings::get().storage_used_bytes, clip.size());
    EXPECT_EQ(private_temp_files(), std::vector<std::string>{});

    for (const auto& r : cloud_.requests()) {
        if (r.method == "PUT") {
            EXPECT_EQ(r.authorization, "");
            EXPECT_FALSE(r.has_content_type);
        }
        if (!r.segments.empty() && r.segments.back() == "complete") {
            const auto body = nlohmann::json::parse(r.body);
            EXPECT_EQ(body["parts"].size(), 5u);
            EXPECT_EQ(body["sizeBytes"], clip.size());
            EXPECT_TRUE(body["checksum"].is_null());
        }
    }
}

TEST_F(MediaTransfer, AProgressFileThatDoesNotFitTheClipStartsOver) {
    const auto clip = pattern(9u << 20);  // two parts
    const auto item = stage(clip_meta("clip-2"), clip);
    cases::api::MultipartProgress stale{"up-old", "med-old", {{7, "\"x\""}}};  // part 7 of a larger clip
    ASSERT_TRUE(cases::write_atomic(cases::media_outbox::sibling(item.data_path, "part"), stale.to_json()));

    const auto out = cases::api::multipart_upload_clip(account(), "srv-1", item.meta, item.data_path);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(out->kind, K::Uploaded) << out->message;
    EXPECT_EQ(count("POST", "start"), 1u);
    EXPECT_TRUE(cloud_.media_bytes("clip-2") == std::string(clip.begin(), clip.end()));
}

// A saved upload the server no longer takes (it expired, or forgot the parts listed) is dropped
// and the upload started over, once per call; a second such answer in the same call is the
// outcome. Each case runs against a cloud of its own, so that its ids are known in advance.
TEST_F(MediaTransfer, AStaleUploadStartsOverOncePerCall) {
    install(true, true, std::chrono::seconds(20));
    const auto clip = pattern(17u << 20);  // three parts
    const std::string complete = "/cases/srv-1/media/med-1/multipart/complete";
    const Reply invalid_part{.status = 400, .body = R"({"error":"invalid_part"})"};
    struct Case {
        const char* name;
        std::function<void(test_support::FakeCloud&, const fs::path& progress)> make_stale;
        K outcome;
        size_t starts;  // in the second call
    };
    const Case table[] = {
        {"the upload expired",
         [](test_support::FakeCloud& cloud, const fs::path&) { cloud.expire_upload("clip-s"); }, K::Uploaded, 1},
        {"the listed parts are unknown",
         [](test_support::FakeCloud&, const fs::path& progress) {
             auto p = cases::api::MultipartProgress::from_json(*util::read_file(progress, 1 << 20));
             p->parts.push_back({2, "\"gone-2\""});
             p->parts.push_back({3, "\"gone-3\""});
             ASSERT_TRUE(cases::write_atomic(progress, p->to_json()));
         },
         K::Uploaded, 1},
        {"stale again after the restart",
         [&](test_support::FakeCloud& cloud, const fs::path&) {
             cloud.expire_upload("clip-s");
             cloud.script("POST", complete, invalid_part);
         },
         K::Rejected, 1},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        test_support::FakeCloud cloud;
        fs::remove_all(*cases::media_outbox::dir());
        const auto item = stage(clip_meta("clip-s"), clip);
        const fs::path progress = cases::media_outbox::sibling(item.data_path, "part");
        const cases::api::CloudAccount acc{cloud.base_url(), cases_test::kTestToken};
        cloud.script("PUT", "/storage/obj-med-1.part2", Reply{.drop = true});
        EXPECT_EQ(cases::api::multipart_upload_clip(acc, "srv-1", item.meta, item.data_path)->kind, K::Transient);
        ASSERT_TRUE(fs::exists(progress));
        c.make_stale(cloud, progress);

        const uint32_t restarts = cases::sync::sync_counts().multipart_restarts.load();
        const size_t starts_before = cloud.requests().size();
        const auto out = cases::api::multipart_upload_clip(acc, "srv-1", item.meta, item.data_path);
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ(out->kind, c.outcome) << out->message;
        size_t starts = 0;
        const auto requests = cloud.requests();
        for (size_t i = starts_before; i < requests.size(); ++i) {
            starts += requests[i].method == "POST" && requests[i].segments.back() == "start";
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(cases::sync::sync_counts().multipart_restarts.load(), restarts + 1);
        if (c.outcome == K::Uploaded) {
            EXPECT_EQ(cloud.media_bytes("clip-s")->size(), clip.size());
        }
    }
}

TEST_F(MediaTransfer, TheDrainUploadsAScreenshotAndMovesItIntoTheCache) {
    const auto png = pattern(5000);
    stage(clip_meta("shot-1", "screenshot", "image/png"), png);
    cases::sync::mark_case_delivered("case-1", "srv-1");
    // An item of a case the server does not know yet, its upload queued, stays.
    auto other = clip_meta("waits", "screenshot", "image/png");
    other.case_client_uuid = "case-unknown";
    stage(other, png);
    cases::CasePayload queued;
    queued.client_uuid = "case-unknown";
    queued.status = "saved";
    ASSERT_TRUE(cases::sync::enqueue_case_payload(queued));

    cases::sync::drain_media_outbox();
    EXPECT_TRUE(cloud_.media().at("shot-1").confirmed);
    EXPECT_TRUE(cases::sync::media_notices().uploaded.load());
    EXPECT_TRUE(cases::media_cache::is_cached("shot-1"));
    EXPECT_FALSE(cases::media_cache::is_local_only("shot-1"));
    EXPECT_EQ(cases::media_cache::read_media("shot-1"), png);
    EXPECT_FALSE(cases::media_outbox::find_pending_media("shot-1"));
    EXPECT_TRUE(cases::media_outbox::find_pending_media("waits"));
    EXPECT_FALSE(cases::sync::sync_counts().media_drain_running.load());
}

TEST_F(MediaTransfer, A429StartsTheBackOffAndLaterPassesSendNothing) {
    stage(clip_meta("shot-2", "screenshot", "image/png"), pattern(100));
    cases::sync::mark_case_delivered("case-1", "srv-1");
    cloud_.script("POST", "/cases/srv-1/media/presign", Reply{.status = 429, .body = R"({"error":"rate_limited"})"});

    cases::sync::drain_media_outbox();
    const auto text = util::read_file(config_dir() / cases::sync::kMediaBackoffFile, 100);
    ASSERT_TRUE(text);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(std::stoll(*text), now + 900, 5);
    EXPECT_TRUE(cases::media_outbox::find_pending_media("shot-2"));

    const size_t before = cloud_.requests().size();
    cases::sync::drain_media_outbox();
    EXPECT_EQ(cloud_.requests().size(), before);

    // A back-off text that does not parse no longer gates.
    std::ofstream(config_dir() / cases::sync::kMediaBackoffFile) << "abc";
    cases::sync::drain_media_outbox();
    EXPECT_TRUE(cloud_.media().at("shot-2").confirmed);
}

TEST_F(MediaTransfer, AnItemThatCannotBeOpenedIsDroppedOnlyWhileAKeyIsLoaded) {
    cases::sync::mark_case_delivered("case-1", "srv-1");
    struct Case {
        bool key_loaded;
        bool item_stays;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.key_loaded);
        install(true);
        const auto item = stage(clip_meta("broken", "screenshot", "image/png"), pattern(10));
        ASSERT_TRUE(cases::write_atomic(item.data_path, "not a sealed blob"));
        if (!c.key_loaded) drop_data_key();
        cases::sync::drain_media_outbox();
        EXPECT_EQ(fs::exists(item.data_path), c.item_stays);
        EXPECT_EQ(fs::exists(item.meta_path), c.item_stays);
        EXPECT_EQ(storage_puts(), 0u);
    }
    // Without a key a large clip stays too, and no connection failure is reported.
    install(true);
    const auto clip = stage(clip_meta("big"), pattern((16u << 20) + 1));
    drop_data_key();
    cases::sync::drain_media_outbox();
    EXPECT_TRUE(fs::exists(clip.data_path));
    EXPECT_FALSE(cases::sync::media_notices().offline.load());
    EXPECT_EQ(cloud_.requests().size(), 0u);
}

// A picture whose file could not be read at a pass (a permission, too many open files, an
// input-output error) is no lost picture: it stays, and goes out at a later pass that the drain
// arms itself, with no save, wake or network change, and nothing says the cloud is away. The
// same for a meta file that could not be read when the pass listed the folder. Only a file that
// is gone or does not open is dropped (above).
TEST_F(MediaTransfer, AnItemWhoseFilesCannotBeReadForAMomentGoesAtALaterPass) {
    using namespace std::chrono_literals;
    cases::sync::set_retry_timings({50ms, 200ms});
    cases::sync::mark_case_delivered("case-1", "srv-1");
    const fs::path outbox = *cases::media_outbox::dir();
    struct Case {
        const char* file;  // which of the item's files fails to open
        int error;
    };
    for (const Case c : {Case{"png", EACCES}, Case{"png", EMFILE}, Case{"png", EIO}, Case{"json", EMFILE}}) {
        const std::string id = fmt::format("flaky-{}-{}", c.file, c.error);
        SCOPED_TRACE(id);
        const auto png = pattern(2000);
        fs::path folder = outbox;
        if (std::string_view(c.file) == "json") {
            // Put in by another window, published as a pair folder: its meta file is first read
            // when the pass lists the folder.
            const fs::path staging = outbox / ".pair-staging-other";
            fs::create_directories(staging);
            ASSERT_TRUE(cases::media_outbox::stage(staging, clip_meta(id, "screenshot", "image/png"), png));
            folder = outbox / fmt::format("pair-{}", id);
            fs::rename(staging, folder);
        } else {
            (void)stage(clip_meta(id, "screenshot", "image/png"), png);
        }
        const auto waiting = [&] { return fs::exists(folder / (id + ".json")) && fs::exists(folder / (id + ".png")); };
        // Unreadable until the test lets it be read.
        constexpr int kFailures = 1'000'000;
        cases_test::fail_next_opens(fmt::format("/{}.{}", id, c.file), c.error, kFailures);

        cases::sync::drain_media_outbox();
        EXPECT_LT(cases_test::open_failures_left(), kFailures) << "the file was opened";
        EXPECT_TRUE(waiting()) << "kept";
        EXPECT_FALSE(cloud_.media_bytes(id));
        cases_test::fail_next_opens({}, 0, 0);
        EXPECT_TRUE(test_support::wait_until([&] { return cloud_.media().contains(id) && cloud_.media().at(id).confirmed; }))
            << "sent by a later pass";
        EXPECT_TRUE(test_support::wait_until([&] { return !waiting(); }));
        // The pass that sent it has ended: the next case's drain is a pass of its own, not a
        // rerun folded into this one.
        ASSERT_TRUE(test_support::wait_until([] { return cases::sync::drain_passes_running() == 0; }));
        EXPECT_TRUE(cases::media_cache::is_cached(id));
        EXPECT_EQ(cases::media_cache::read_media(id), png);
        EXPECT_FALSE(cases::sync::media_notices().offline.load());
        EXPECT_FALSE(cases::sync::retry_armed()) << "the cloud was never away";
    }
    cases::sync::disarm_retry();
    cases::sync::set_retry_timings({});
}

// A large clip that cannot be read for a moment, or that is damaged, holds back none of the
// pictures listed after it, and nothing says the cloud is away: the damaged one (altered, cut
// short) is dropped, also when it fails in the middle of its parts, and the unreadable one stays
// and goes out at a later pass that the drain arms itself.
TEST_F(MediaTransfer, AClipThatCannotBeReadOrIsDamagedHoldsBackNoPictureAfterIt) {
    using namespace std::chrono_literals;
    install(true, true, std::chrono::seconds(20));  // the fake joins 17 MiB of parts on a busy machine
    cases::sync::set_retry_timings({50ms, 200ms});
    cases::sync::mark_case_delivered("case-1", "srv-1");
    using Item = cases::media_outbox::MediaOutboxItem;
    struct Case {
        const char* name;
        std::function<void(const Item& clip)> damage;
        bool stays;
    };
    const Case table[] = {
        {"unreadable for a moment",
         [](const Item& clip) { cases_test::fail_next_opens("/" + clip.data_path.filename().string(), EIO, 1'000'000); },
         true},
        {"altered in its first part",
         [](const Item& clip) {
             std::fstream file(clip.data_path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekg(4096);
             const char byte = static_cast<char>(file.get() ^ 0x5a);
             file.seekp(4096);
             file.put(byte);
         },
         false},
        {"cut short in its last part",
         [](const Item& clip) { fs::resize_file(clip.data_path, fs::file_size(clip.data_path) - 1000); }, false},
    };
    const auto bytes = pattern((17u << 20) + 3);  // three parts
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const std::string id = fmt::format("clip-{}", &c - table);
        const Item clip = stage(clip_meta(id), bytes);
        const std::vector<std::string> pictures{id + "-shot-a", id + "-shot-b"};
        publish_pair(id, pictures);
        c.damage(clip);

        cases::sync::drain_media_outbox();
        const auto confirmed = [&](const std::string& media_id) {
            const auto media = cloud_.media();
            return media.contains(media_id) && media.at(media_id).confirmed;
        };
        for (const std::string& p : pictures) EXPECT_TRUE(confirmed(p)) << p;
        EXPECT_FALSE(confirmed(id));
        EXPECT_FALSE(cases::sync::media_notices().offline.load());
        EXPECT_FALSE(cases::sync::retry_armed()) << "the cloud was never away";
        EXPECT_EQ(fs::exists(clip.meta_path), c.stays);
        EXPECT_EQ(fs::exists(clip.data_path), c.stays);
        EXPECT_FALSE(fs::exists(cases::media_outbox::sibling(clip.data_path, "part")));
        if (c.stays) {
            cases_test::fail_next_opens({}, 0, 0);
            EXPECT_TRUE(test_support::wait_until([&] { return confirmed(id); })) << "sent by a later pass";
        }
        ASSERT_TRUE(test_support::wait_until([] { return cases::sync::drain_passes_running() == 0; }));
        EXPECT_EQ(cases::media_outbox::pending_count(), 0u);
    }
    cases::sync::disarm_retry();
    cases::sync::set_retry_timings({});
}

// A picture whose data file ends short of the length its PUT announced fails as soon as the
// missing bytes are asked for, instead of leaving an object store that waits for them to hold
// the upload until its time limit: it is dropped, and the picture after it goes.
TEST_F(MediaTransfer, APictureWhoseFileEndsShortFailsAtOnce) {
    cases_test::SilentHost store;
    cases::sync::mark_case_delivered("case-1", "srv-1");
    const auto bytes = pattern((3u << 20) / 2);  // two sealed chunks: the first goes out whole
    const auto cut = stage(clip_meta("cut", "screenshot", "image/png"), bytes);
    fs::resize_file(cut.data_path, fs::file_size(cut.data_path) - 1000);
    publish_pair("after", {"after"});
    // The first item listed is the top-level one: its bytes go to the store that never answers.
    cloud_.script("POST", "/cases/srv-1/media/presign",
                  Reply{.body = nlohmann::json{{"url", store.url("/obj-cut")}, {"mediaExternalId", "med-cut"}}.dump()});

    std::atomic<bool> ended{false};
    std::thread pass([&] {
        cases::sync::drain_media_outbox();
        ended = true;
    });
    EXPECT_TRUE(test_support::wait_until([&] { return ended.load(); })) << "the PUT waited for the store";
    store.stop();
    pass.join();
    EXPECT_GT(store.bytes_received(), 0u);
    EXPECT_FALSE(fs::exists(cut.meta_path));
    EXPECT_FALSE(fs::exists(cut.data_path));
    EXPECT_TRUE(cloud_.media().at("after").confirmed);
    EXPECT_FALSE(cases::sync::media_notices().offline.load());
}

// A waiting picture whose data file went while the pass sent the item before it (the process
// that moved it out was cut short, or the user removed it) is removed with its meta file, so that
// nothing counts as waiting for it.
TEST_F(MediaTransfer, AWaitingPictureWhoseDataFileIsGoneIsRemovedWithItsMetaFile) {
    cases::sync::mark_case_delivered("case-1", "srv-1");
    const auto first = stage(clip_meta("first", "screenshot", "image/png"), pattern(100));
    const fs::path pair = publish_pair("gone", {"gone"});
    const auto gone = cases::media_outbox::read_all(pair);
    ASSERT_TRUE(gone && gone->size() == 1u);
    // The server answers about the first item once the data file of the one after it is gone,
    // and refuses it.
    cloud_.script("POST", "/cases/srv-1/media/presign",
                  Reply{.status = 409, .body = R"({"error":"conflict"})", .hold = [&] { fs::remove(gone->front().data_path); }});

    cases::sync::drain_media_outbox();
    EXPECT_FALSE(fs::exists(gone->front().meta_path));
    EXPECT_FALSE(fs::exists(pair)) << "the emptied pair folder goes with it";
    EXPECT_TRUE(fs::exists(first.meta_path)) << "the refused item waits";
    EXPECT_EQ(cases::media_outbox::pending_count(), 1u);
}

TEST_F(MediaTransfer, AnItemTheServerTwiceDoesNotFindIsGivenUp) {
    const auto item = stage(clip_meta("gone", "screenshot", "image/png"), pattern(10));
    cases::sync::mark_case_delivered("case-1", "srv-1");
    cloud_.script("POST", "/cases/srv-1/media/presign", Reply{.status = 404, .body = R"({"error":"case_not_found"})"}, 2);

    cases::sync::drain_media_outbox();
    EXPECT_EQ(util::read_file(cases::media_outbox::sibling(item.data_path, "strike"), 10).value_or(""), "1");
    EXPECT_TRUE(fs::exists(item.data_path));
    cases::sync::drain_media_outbox();
    EXPECT_FALSE(fs::exists(item.data_path));
    EXPECT_FALSE(fs::exists(cases::media_outbox::sibling(item.data_path, "strike")));
}

// The storage mode is the one the item's save decided on, whatever the settings say by then.
TEST_F(MediaTransfer, StoringNewMediaFollowsTheStorageModeOfItsSave) {
    const auto png = pattern(64);
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    ASSERT_TRUE(cases::sync::store_and_drain(clip_meta("local", "screenshot", "image/png"), png, true));
    EXPECT_TRUE(cases::media_cache::is_local_only("local"));
    EXPECT_EQ(cases::media_outbox::pending_count(), 0u);

    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
    // Its case's upload is queued, as its save queues it.
    cases::CasePayload queued;
    queued.client_uuid = "case-1";
    queued.status = "saved";
    ASSERT_TRUE(cases::sync::enqueue_case_payload(queued));
    ASSERT_TRUE(cases::sync::store_and_drain(clip_meta("cloud", "screenshot", "image/png"), png, false));
    EXPECT_TRUE(cases::media_outbox::find_pending_media("cloud"));
    // The pass it started finds no delivered case and leaves the item.
    auto drains_run = [] {
        for (const auto& n : util::running_thread_names()) {
            if (n.starts_with("cases-media-")) return true;
        }
        return false;
    };
    for (const test_support::Deadline patience; !patience.passed() && drains_run();) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(drains_run());
    EXPECT_TRUE(cases::media_outbox::find_pending_media("cloud"));
}

// The version byte and size of a sealed file: the streamed form has 0x02 and a size that
// follows from its plaintext's.
void expect_streamed_form(const fs::path& path, size_t plain_size) {
    const auto sealed = util::read_file(path, 64 << 20);
    ASSERT_TRUE(sealed) << path;
    ASSERT_GT(sealed->size(), 5u);
    EXPECT_EQ(sealed->substr(0, 4), "QVC1");
    EXPECT_EQ(static_cast<uint8_t>((*sealed)[4]), crypto::kSealStreamVersion) << path;
    EXPECT_EQ(sealed->size(), crypto::streamed_sealed_size(plain_size)) << path;
}

TEST_F(MediaTransfer, ADownloadResumesWithRangeAfterTheConnectionDropsHalfway) {
    const auto bytes = pattern((2u << 20) + 77);  // three sealed chunks
    auto meta = clip_meta("bg-1", "background", "image/jpeg");
    ASSERT_EQ(cases::api::upload_media_presigned(account(), "srv-1", meta, bytes).kind, K::Uploaded);
    const std::string key = "obj-" + cloud_.media().at("bg-1").external_id;
    const std::string head = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", bytes.size());
    cloud_.script("GET", "/storage/" + key,
                  Reply{.raw = head + std::string(bytes.begin(), bytes.begin() + bytes.size() / 2)});

    auto got = cases::media::load_media_bytes(std::string("srv-1"), std::string("case-1"), "bg-1", "background");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, bytes);
    // Sealed chunk by chunk into the cache as it arrived, the resumed half appended.
    const auto cached = cases::media_cache::lookup_path("bg-1");
    ASSERT_TRUE(cached);
    expect_streamed_form(*cached, bytes.size());
    std::vector<std::string> ranges;
    for (const auto& r : cloud_.requests()) {
        if (r.method == "GET" && r.segments.size() == 2 && r.segments[0] == "storage") ranges.push_back(r.range);
    }
    EXPECT_EQ(ranges, (std::vector<std::string>{"", fmt::format("bytes={}-", bytes.size() / 2)}));
    EXPECT_EQ(cases::api::last_cloud_failure_ms(), 0u);

    // Kept in the cache as what it is, and served from there next time.
    EXPECT_TRUE(cases::media_cache::is_cached("bg-1"));
    const size_t before = cloud_.requests().size();
    EXPECT_EQ(cases::media::load_media_bytes(std::string("srv-1"), std::nullopt, "bg-1", "background"), bytes);
    EXPECT_EQ(cloud_.requests().size(), before);
}

// Media still waiting in the outbox (alone or saved as a pair) of a case the server knows are
// read from there: the cloud, which does not have them yet, is not asked.
TEST_F(MediaTransfer, MediaStillInTheOutboxResolveWithoutARequest) {
    const auto shot = pattern(3000);
    const auto backdrop = pattern(5000);
    (void)stage(clip_meta("shot-1", "screenshot", "image/png"), shot);
    const fs::path pair = *cases::media_outbox::dir() / "pair-cap-1";
    fs::create_directories(pair);
    ASSERT_TRUE(cases::media_outbox::stage(pair, clip_meta("bg-2", "background", "image/png"), backdrop));
    cases::sync::mark_case_delivered("case-1", "srv-1");
    EXPECT_EQ(cases::media::load_media_bytes(std::string("srv-1"), std::string("case-1"), "shot-1", "screenshot"), shot);
    EXPECT_EQ(cases::media::load_media_bytes(std::string("srv-1"), std::string("case-1"), "bg-2", "background"),
              backdrop);
    EXPECT_TRUE(cloud_.requests().empty());
}

TEST_F(MediaTransfer, MediaResolutionFailsWithoutARequestWhenTheCaseIsNotDelivered) {
    auto got = cases::media::load_media_bytes(std::nullopt, std::string("case-1"), "nowhere", "screenshot");
    EXPECT_EQ(got.error(), "media not local and case not delivered yet");
    EXPECT_TRUE(cloud_.requests().empty());

    auto missing = cases::api::download_media("srv-1", "never-uploaded", false);
    EXPECT_EQ(missing.error(), "download: presign-get: HTTP 404");
}

// A server that answers a resumed request with the whole file again: the cache's file starts
// over rather than holding the first half twice.
TEST_F(MediaTransfer, ADownloadThatComesAgainFromTheStartReplacesWhatTheCacheFileHeld) {
    const auto bytes = pattern((1u << 20) + 5000);
    ASSERT_EQ(cases::api::upload_media_presigned(account(), "srv-1", clip_meta("bg-3", "background", "image/png"), bytes).kind,
              K::Uploaded);
    const std::string path = "/storage/obj-" + cloud_.media().at("bg-3").external_id;
    const std::string head = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", bytes.size());
    const std::string whole(bytes.begin(), bytes.end());
    cloud_.script("GET", path, Reply{.raw = head + whole.substr(0, whole.size() - 1000)});
    cloud_.script("GET", path, Reply{.raw = head + whole});  // the Range ignored

    const auto file = cases::media::download_into_cache("srv-1", std::string("case-1"), "bg-3", "background");
    ASSERT_TRUE(file) << file.error();
    expect_streamed_form(*file, bytes.size());
    EXPECT_EQ(cases::media_cache::read_media("bg-3"), bytes);
    // Nothing of the transfer is left beside the cached item.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(file->parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);  // data and meta
}

// New media are written in the streamed form by every writer; files of the older whole-file
// form, already on disk, still open and upload as they are, alone or in parts.
TEST_F(MediaTransfer, NewMediaAreStreamedAndOldFormFilesStillUpload) {
    install(true, true, std::chrono::seconds(20));
    const auto png = pattern(3000);
    ASSERT_TRUE(cases::sync::store_and_drain(clip_meta("local", "screenshot", "image/png"), png, true));
    expect_streamed_form(*cases::media_cache::lookup_path("local"), png.size());
    EXPECT_EQ(cases::media_cache::read_media("local"), png);
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    expect_streamed_form(stage(clip_meta("new", "screenshot", "image/png"), png).data_path, png.size());

    cases::sync::mark_case_delivered("case-1", "srv-1");
    struct Case {
        const char* id;
        const char* kind;
        size_t size;
    };
    for (const Case c : {Case{"old-shot", "screenshot", 3000}, Case{"old-clip", "video_clip", (17u << 20) + 3}}) {
        SCOPED_TRACE(c.id);
        const auto bytes = pattern(c.size);
        const auto item = stage(clip_meta(c.id, c.kind, c.size > 5000 ? "video/mp4" : "image/png"), bytes);
        ASSERT_TRUE(util::write_file_atomic(item.data_path, crypto::seal_with(key_, bytes)));
        EXPECT_EQ(cases::media_outbox::read_media(c.id), bytes);
        cases::sync::drain_media_outbox();
        ASSERT_TRUE(cloud_.media_bytes(c.id)) << "not uploaded";
        EXPECT_TRUE(*cloud_.media_bytes(c.id) == std::string(bytes.begin(), bytes.end()));
        EXPECT_TRUE(cloud_.media().at(c.id).confirmed);
        if (std::string_view(c.kind) == "screenshot") {
            // The checksum is that of the bytes, hashed while they were sent.
            std::string confirm;
            for (const auto& r : cloud_.requests()) {
                if (!r.segments.empty() && r.segments.back() == "confirm") confirm = r.body;
            }
            EXPECT_EQ(nlohmann::json::parse(confirm)["checksum"], cases::api::sha256_hex(bytes));
        }
    }
    EXPECT_TRUE(cloud_.media().at("new").confirmed);
}

// The calls of one upload to one host (API calls and object-store PUTs) go over one kept
// connection when the server keeps it open.
TEST_F(MediaTransfer, TheCallsOfOneUploadShareOneConnection) {
    install(true, true, std::chrono::seconds(20));
    test_support::FakeCloud cloud(1000);
    const cases::api::CloudAccount acc{cloud.base_url(), cases_test::kTestToken};
    struct Case {
        const char* id;
        size_t size;
        size_t requests;
    };
    for (const Case c : {Case{"one-shot", 3000, 3}, Case{"parts", (17u << 20), 8}}) {
        SCOPED_TRACE(c.id);
        const auto item = stage(clip_meta(c.id, c.size > 5000 ? "video_clip" : "screenshot"), pattern(c.size));
        const size_t before = cloud.requests().size();
        const auto out = c.size > 5000 ? *cases::api::multipart_upload_clip(acc, "srv-1", item.meta, item.data_path)
                                       : *cases::api::upload_media_file(acc, "srv-1", item.meta, item.data_path);
        EXPECT_EQ(out.kind, K::Uploaded) << out.message;
        const auto requests = cloud.requests();
        ASSERT_EQ(requests.size() - before, c.requests);
        std::set<int> ports;
        for (size_t i = before; i < requests.size(); ++i) ports.insert(requests[i].remote_port);
        EXPECT_EQ(ports.size(), 1u);
    }
}

}  // namespace
