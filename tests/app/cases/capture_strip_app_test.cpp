// The capture strip in the application, frame by frame without a window: the strip stays off
// the screen while a screen grab waits, a chosen capture becomes the backdrop with its drawing,
// a deletion empties the case, the stores and the strip, with the status line telling whether
// the cloud deletion could be queued; with the fake cloud down or failing, a case of many
// pictures costs one probe now and then instead of a load per picture, the pictures on this
// computer still show, and the others load once the cloud is worth trying again; a picture
// that nothing can bring reads as missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "app/cases/media_source.hpp"
#include "app/cases/save_jobs.hpp"
#include "app/frame_driver.hpp"
#include "cases/api/failure_marker.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/media/cache.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/outbox_files.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/drawn_text.hpp"
#include "support/named_threads.hpp"
#include "util/background_job.hpp"
#include "util/image_encode.hpp"
#include "util/json.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

namespace strip = ui::capture_strip;

class CaptureStripApp : public cases_test::CloudTest, protected AppDriver {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        cases::media_cache::reset_index_for_tests();
        i18n::messages::set_locale("en");
        app.case_state.media = case_media_store();
        app.panel.background_media = case_media_source(app.case_state.media);
        app.panel.upload_texture = [](std::string name, const resources::RgbaImage& img) {
            return std::optional<resources::TextureHandle>(resources::TextureHandle(1, img.width, img.height, name, {}));
        };
        CurrentCase c;
        c.case_uuid = "case-1";
        c.plate = "ABC1D23";
        c.captures.push_back({"cap-1", "shot-1", "bg-1", annotations(R"({"arrows":[]})")});
        c.captures.push_back({"cap-2", "shot-2", std::nullopt, std::nullopt});
        app.case_state.current_case = std::move(c);
    }
    void TearDown() override {
        // The workers a deletion starts (record rewrite, stores, delete drain) end before the
        // folders and the cloud they use go.
        wait_for_workers();
        cases::media_cache::reset_index_for_tests();
        CloudTest::TearDown();
    }
    static void wait_for_workers() {
        EXPECT_TRUE(test_support::wait_until([] {
            return std::ranges::none_of(
                std::initializer_list<const char*>{"media-delete-drain", "capture-strip-delete", "cases-save",
                                                   "capture-thumb-load", "cases-read"},
                [](const char* name) { return test_support::thread_running(name); });
        })) << "the strip's workers did not end";
    }
    static util::json::Value annotations(const char* text) {
        auto v = util::json::parse_strict(text, 16);
        EXPECT_TRUE(v);
        return std::move(*v);
    }
    // One frame, then the strip's loads of that frame run to their end.
    void frame_and_loads() {
        frame();
        for (const test_support::Deadline patience; !patience.passed() && app.capture.strip.loader.busy();) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Requests for a media item's download address.
    size_t media_fetches() const {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) {
            n += r.method == "GET" && r.segments.size() == 5 && r.segments[2] == "media" && r.segments[4] == "url";
        }
        return n;
    }
    // The media of the case "ext-1" the cloud was asked to delete since request `seen`.
    std::set<std::string> media_deleted_since(size_t seen) const {
        const auto requests = cloud_.requests();
        std::set<std::string> out;
        for (size_t i = seen; i < requests.size(); ++i) {
            const auto& r = requests[i];
            if (r.method == "DELETE" && r.segments.size() == 4 && r.segments[1] == "ext-1" && r.segments[2] == "media") {
                out.insert(r.segments[3]);
            }
        }
        return out;
    }
    static std::string picture() {
        const std::vector<uint8_t> px(16 * 16 * 4, 200);
        auto png = util::encode_png(px, 16, 16);
        EXPECT_TRUE(png);
        return png ? std::string(png->begin(), png->end()) : std::string();
    }
    // A delivered case of `n` captures whose pictures are only in the cloud, but for the first
    // `local` ones, which are in the media cache.
    void many_captures(int n, int local, const std::string& prefix = "shot-") {
        cases::sync::mark_case_delivered("case-1", "ext-1");
        CurrentCase c;
        c.case_uuid = "case-1";
        c.plate = "ABC1D23";
        for (int i = 0; i < n; ++i) {
            const std::string shot = prefix + std::to_string(i);
            if (i < local) {
                const std::string png = picture();
                const cases::MediaMeta meta{shot, "case-1", "cap-" + std::to_string(i), "screenshot", "image/png",
                                            std::nullopt};
                ASSERT_TRUE(cases::media_cache::insert(
                    meta, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(png.data()), png.size())));
            }
            c.captures.push_back({"cap-" + std::to_string(i), shot, std::nullopt, std::nullopt});
        }
        app.case_state.current_case = std::move(c);
        // The strip learns the case's server id from a lookup that ends a few frames later.
        for (const test_support::Deadline patience; !patience.passed() && !app.open_case_server_id();) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(app.open_case_server_id());
        // As when the case is opened; a load started meanwhile ends first.
        ui::capture_strip::clear_thumbnail_cache(app.capture.strip);
        for (const test_support::Deadline patience; !patience.passed() && thumb_worker_runs();) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static bool thumb_worker_runs() {
        const auto names = util::running_thread_names();
        return std::find(names.begin(), names.end(), "capture-thumb-load") != names.end();
    }

    // Frames until the deletions have ended.
    void settle_deletes() {
        for (const test_support::Deadline patience; !patience.passed() && !app.capture.strip_deletes.empty();) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(app.capture.strip_deletes.empty());
    }
};

TEST_F(CaptureStripApp, TheStripIsShownUnlessAScreenGrabWaits) {
    frame();
    EXPECT_TRUE(app.capture.strip.shown);
    // A capture request waiting for its time (far ahead).
    app.capture.grab = [](int32_t) { return std::optional<platform::CapturedImage>(); };
    app.capture.command.request.defer(next_time(), 1000.0);
    frame();
    EXPECT_FALSE(app.capture.strip.shown);
    EXPECT_FALSE(app.capture.strip.strip_left);
}

TEST_F(CaptureStripApp, AChosenCaptureBecomesTheBackdropWithItsDrawing) {
    ASSERT_FALSE(app.canvas.drawing_state.arrows.empty());
    app.load_capture_for_edit("cap-1");
    EXPECT_EQ(app.panel.background.requested(), std::optional<std::string>("bg-1"));
    EXPECT_TRUE(app.canvas.drawing_state.arrows.empty());
    EXPECT_TRUE(app.canvas.can_undo());
    EXPECT_FALSE(app.case_state.drawing_dirty);
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("capture-loaded-for-edit"));
    // A capture without a background picture is not a backdrop.
    app.load_capture_for_edit("cap-2");
    EXPECT_EQ(app.panel.background.requested(), std::optional<std::string>("bg-1"));
}

TEST_F(CaptureStripApp, ADeletionSaysDeletedOnlyWhenItsTombstonesWereWritten) {
    struct Case {
        const char* name;
        bool block_delete_outbox;
        const char* hint;
        std::set<std::string> deleted_in_cloud;
    };
    // The case is in the cloud, so each tombstone written becomes a DELETE at the cloud once the
    // delete drain the deletion starts has ended (which also removes the tombstone).
    for (const Case& c : {Case{"written", false, "cloud-capture-deleted", {"bg-1", "shot-1"}},
                          Case{"not written", true, "cloud-capture-delete-failed", {}}}) {
        SCOPED_TRACE(c.name);
        fs::create_directories(config_dir());
        const fs::path outbox = config_dir() / cases::sync::kDeleteOutboxDir;
        fs::remove_all(outbox);
        if (c.block_delete_outbox) std::ofstream(outbox) << "x";
        SetUp();
        app.capture.strip.thumbnails["shot-1"] = resources::TextureHandle(5, 8, 8, "t", {});
        frame();
        const size_t seen = cloud_.request_count();
        app.delete_from_strip({false, "cap-1", {"shot-1", "bg-1"}}, std::string("ext-1"));
        // The case and the strip lose the capture at once.
        ASSERT_EQ(app.case_state.current_case->captures.size(), 1u);
        EXPECT_EQ(app.case_state.current_case->captures[0].capture_uuid, "cap-2");
        EXPECT_FALSE(app.capture.strip.thumbnails.contains("shot-1"));
        settle_deletes();
        EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr(c.hint));
        ASSERT_TRUE(test_support::threads_ended("media-delete-drain"));
        EXPECT_EQ(media_deleted_since(seen), c.deleted_in_cloud);
        fs::remove_all(outbox);
    }
}

TEST_F(CaptureStripApp, DeletingAClipLeavesTheQueuedCaseRecordAlone) {
    cases::CasePayload p;
    p.client_uuid = "case-1";
    p.status = "saved";
    p.captures.push_back({"cap-1", "screenshot", std::nullopt, std::nullopt});
    ASSERT_TRUE(cases::sync::enqueue_case_payload(p));
    const fs::path record = *cases::sync::case_record_path(*cases::sync::case_outbox_dir(), "case-1");
    const auto written = fs::last_write_time(record);
    app.case_state.current_case->clips.push_back({"clip-1", "video-cap", 4000});
    app.capture.strip.clip_posters["clip-1"] = resources::TextureHandle(6, 8, 8, "p", {});
    app.delete_from_strip({true, "clip-1", {"clip-1"}}, std::nullopt);
    EXPECT_TRUE(app.case_state.current_case->clips.empty());
    EXPECT_FALSE(app.capture.strip.clip_posters.contains("clip-1"));
    EXPECT_EQ(app.case_state.current_case->captures.size(), 2u);
    settle_deletes();
    EXPECT_EQ(fs::last_write_time(record), written);
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("cloud-capture-deleted"));
}

// A deletion takes only the deleted capture and its media out of the stored case record: a clip
// another job stored meanwhile, which the open case does not list yet, stays.
TEST_F(CaptureStripApp, ADeletionKeepsWhatOtherJobsStoredInTheCaseRecord) {
    auto conn = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(conn);
    app.case_store.mirror->connection = std::move(*conn);
    cases::CaseDetail stored = app.case_state.current_case->to_case_detail();
    stored.captures.push_back({"video-cap", "video", std::nullopt, {{"clip-9", "video_clip", 3000u}}});
    {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection, stored));
    }
    app.delete_from_strip({false, "cap-1", {"shot-1", "bg-1"}}, std::nullopt);
    settle_deletes();
    wait_for_workers();

    std::lock_guard lock(app.case_store.mirror->mutex);
    const auto records = cases::mirror::load_case_details_on(app.case_store.mirror->connection,
                                                             cases::mirror::CaseDetailFilter::All);
    ASSERT_EQ(records.size(), 1u);
    std::map<std::string, std::vector<std::string>> media;
    for (const auto& c : records[0].captures) {
        for (const auto& m : c.media) media[c.client_uuid].push_back(m.client_uuid);
    }
    EXPECT_EQ(media, (std::map<std::string, std::vector<std::string>>{{"cap-2", {"shot-2"}}, {"video-cap", {"clip-9"}}}));
}

// The strip keeps its list of the case from frame to frame and follows every change of it.
TEST_F(CaptureStripApp, TheStripsListFollowsTheCase) {
    auto listed = [&] {
        frame();
        std::vector<std::string> out;
        for (const auto& item : app.capture.strip.listed.items) {
            out.push_back(item.media_uuid + "/" + item.background_media_uuid.value_or("-"));
        }
        for (const auto& clip : app.capture.strip.listed.clips) out.push_back("clip " + clip.media_uuid);
        return out;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(listed(), (List{"shot-1/bg-1", "shot-2/-"}));
    CurrentCase& c = *app.case_state.current_case;
    c.captures.push_back({"cap-3", "shot-3", std::nullopt, std::nullopt});
    EXPECT_EQ(listed(), (List{"shot-1/bg-1", "shot-2/-", "shot-3/-"}));
    c.captures[1].background_media_uuid = "bg-2";
    EXPECT_EQ(listed(), (List{"shot-1/bg-1", "shot-2/bg-2", "shot-3/-"}));
    c.captures.push_back({"video-cap", std::nullopt, std::nullopt, std::nullopt});  // no tile
    c.clips.push_back({"clip-1", "video-cap", 4000});
    EXPECT_EQ(listed(), (List{"shot-1/bg-1", "shot-2/bg-2", "shot-3/-", "clip clip-1"}));
    c.captures.erase(c.captures.begin());
    EXPECT_EQ(listed(), (List{"shot-2/bg-2", "shot-3/-", "clip clip-1"}));
    c.case_uuid = "case-2";
    frame();
    EXPECT_EQ(app.capture.strip.listed.case_client_uuid, "case-2");
}

// With the cloud down, 200 pictures to fetch cost one failed fetch and then one probe after 1 s
// and one after 3 s, while the two pictures on this computer show at once. Each frame is 16 ms.
// With the cloud out of reach (no connection, a service failing with 503, or asking for a pause
// with 429) many pictures cost one probe now and then; a service that refuses single pictures
// (404) is there, so the way stays open and each picture is asked again after its own pause.
TEST_F(CaptureStripApp, WithTheCloudDownManyPicturesCostOneProbeAtATime) {
    struct Outage {
        const char* name;
        test_support::FakeCloud::Reply reply;
        bool away;
    };
    const Outage outages[] = {
        {"dropped", {.drop = true}, true},
        {"503", {.status = 503}, true},
        {"429", {.status = 429}, true},
        {"404", {.status = 404}, false},
    };
    for (const Outage& o : outages) {
        SCOPED_TRACE(o.name);
        cases::api::clear_cloud_failure();
        cases::sync::disarm_retry();
        cloud_.set_outage(o.reply);
        const std::string shot = std::string(o.name) + "-shot-";
        many_captures(200, 2, shot);
        const size_t fetched_before = media_fetches();
        std::vector<int> fetch_frames;
        for (int f = 0; f < 250; ++f) {  // 4 s
            const size_t before = media_fetches();
            frame_and_loads();
            if (media_fetches() > before) fetch_frames.push_back(f);
            if (f == 5) {
                // The pictures on this computer do not wait for the cloud.
                EXPECT_TRUE(app.capture.strip.thumbnails.contains(shot + "0"));
                EXPECT_TRUE(app.capture.strip.thumbnails.contains(shot + "1"));
            }
        }
        cloud_.set_outage(std::nullopt);
        EXPECT_EQ(cases::sync::retry_armed(), o.away) << "the sync back-off runs";
        EXPECT_EQ(app.capture.strip.offline_unavailable.contains(shot + "2"), o.away);
        if (!o.away) {
            EXPECT_FALSE(app.capture.strip.gate.closed);
            EXPECT_GT(media_fetches() - fetched_before, 3u) << "the pictures on screen were asked for";
            continue;
        }
        EXPECT_EQ(media_fetches() - fetched_before, 3u);
        ASSERT_EQ(fetch_frames.size(), 3u);
        EXPECT_LE(fetch_frames[0], 2);
        // The result is taken in the frame after the fetch; the pause runs from then.
        EXPECT_NEAR(fetch_frames[1] - fetch_frames[0], 1 + 1000 / 16, 2);
        EXPECT_NEAR(fetch_frames[2] - fetch_frames[1], 1 + 2000 / 16, 2);
    }
}

// Once the cloud is back, the pictures on screen load: at once after a network change (which
// starts the sync back-off over), or with the next probe.
TEST_F(CaptureStripApp, ThePicturesLoadOnceTheCloudIsWorthTryingAgain) {
    for (const bool network_change : {true, false}) {
        SCOPED_TRACE(network_change ? "network change" : "probe");
        // Pictures of their own: those of the first round are in the media cache now.
        const std::string shot = network_change ? "a-shot-" : "b-shot-";
        cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
        many_captures(40, 0, shot);
        for (int f = 0; f < 10; ++f) frame_and_loads();
        const auto& strip = app.capture.strip;
        ASSERT_TRUE(strip.offline_unavailable.contains(shot + "0"));
        ASSERT_TRUE(strip.thumbnails.empty());
        cloud_.set_outage(std::nullopt);
        for (int i = 0; i < 40; ++i) cloud_.put_media("ext-1", shot + std::to_string(i), picture());
        if (network_change) cases::sync::reset_retry_backoff();
        int frames = 0;
        for (; frames < 400 && !strip.thumbnails.contains(shot + "3"); ++frames) frame_and_loads();
        EXPECT_TRUE(strip.thumbnails.contains(shot + "0"));
        EXPECT_TRUE(strip.thumbnails.contains(shot + "3"));
        EXPECT_FALSE(strip.offline_unavailable.contains(shot + "3"));
        // A network change opens the way at once; the probe comes 1 s (62 frames) after the
        // gate closed, and it closed about 10 frames ago.
        if (network_change) {
            EXPECT_LE(frames, 5);
        } else {
            EXPECT_GT(frames, 40);
            EXPECT_LT(frames, 70);
        }
    }
}

// A capture of the open case whose pictures are not on this computer, by what may still bring
// them. Nothing brings a picture when storage is local-only, or when the cloud neither has it
// waiting in the media outbox nor knows its case: here their files went away from the media cache
// while the program ran, the index loaded before still listing them. Such a capture reads as
// missing: the drawing shows without its picture, the tile is the bare placeholder, and neither
// says the picture waits for a connection or is being sent. A case the cloud knows, while the
// cloud is down, waits for the connection; a picture a save job is storing is being sent.
TEST_F(CaptureStripApp, ACapturePictureThatNothingCanBringReadsAsMissing) {
    using Mode = settings::CaseStorageMode;
    const struct {
        const char* name;
        Mode mode;
        bool files_gone;  // cached, then their files deleted; else never stored here
        bool known_to_cloud;
        bool save_job;
        const char* badge;  // what the tile says, if anything
        bool notice;        // the backdrop's offline notice
    } rows[] = {
        {"local-only", Mode::LocalOnly, true, false, false, nullptr, false},
        {"cloud, neither queued nor known to the cloud", Mode::CloudSync, true, false, false, nullptr, false},
        {"cloud, known to the cloud while it is down", Mode::CloudSync, false, true, false, "media-offline-unavailable", true},
        {"cloud, a save job stores it", Mode::CloudSync, false, false, true, "media-upload-pending", false},
    };
    const auto shows = [](const char* id, std::string_view window) {
        return !test_support::drawn_text(i18n::messages::tr_display(id), window).empty();
    };
    const auto badge = [&](const char* id) { return shows(id, strip::kOverlayWindow); };
    const auto notice = [&] { return shows("backdrop-offline-unavailable", "##backdrop_offline_note"); };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        settings::update([&](settings::Settings& st) { st.case_storage_mode = r.mode; });
        cases::api::clear_cloud_failure();
        cases::sync::disarm_retry();
        cloud_.set_outage(std::nullopt);
        const std::string k = std::to_string(++n);
        const std::string case_id = "case-m" + k, cap = "cap-m" + k, shot = "shot-m" + k, bg = "bg-m" + k;
        if (r.files_gone) {
            const std::string png = picture();
            const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(png.data()), png.size());
            for (const auto& [id, kind] : {std::pair{shot, "screenshot"}, std::pair{bg, "background"}}) {
                ASSERT_TRUE(cases::media_cache::insert({id, case_id, cap, kind, "image/png", std::nullopt}, bytes));
                const auto path = cases::media_cache::lookup_path(id);
                ASSERT_TRUE(path);
                fs::remove(*path);
            }
        }
        std::optional<MediaJobRunning> saving;
        if (r.save_job) saving.emplace();
        if (r.known_to_cloud) {
            cases::sync::mark_case_delivered(case_id, "ext-m" + k);
            cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
        }
        CurrentCase c;
        c.case_uuid = case_id;
        c.plate = "ABC1D23";
        c.captures.push_back({cap, shot, bg, annotations(R"({"arrows":[]})")});
        app.case_state.current_case = std::move(c);
        if (r.known_to_cloud) {
            for (const test_support::Deadline patience; !patience.passed() && !app.open_case_server_id();) frame();
            ASSERT_TRUE(app.open_case_server_id());
        }
        // As when the case is opened.
        strip::clear_thumbnail_cache(app.capture.strip);
        app.panel.background.reset();
        app.load_capture_for_edit(cap);

        const auto& tiles = app.capture.strip;
        const auto& backdrop = app.panel.background;
        if (r.badge != nullptr) {
            bool seen = false;
            for (const test_support::Deadline patience; !patience.passed() && !seen;) {
                frame_and_loads();
                seen = badge(r.badge) && notice() == r.notice;
            }
            EXPECT_TRUE(seen) << "the tile says " << r.badge << (r.notice ? " under the offline notice" : "");
        } else {
            // Both have looked for the pictures.
            for (const test_support::Deadline patience;
                 !patience.passed() && !(!tiles.loader.busy() && tiles.retry_at.contains(shot) && !backdrop.loading() &&
                                         !backdrop.preloading() && backdrop.preload_queue().empty());) {
                frame_and_loads();
            }
            for (int f = 0; f < 5; ++f) {
                frame_and_loads();
                EXPECT_FALSE(badge("media-upload-pending")) << "frame " << f;
                EXPECT_FALSE(badge("media-offline-unavailable")) << "frame " << f;
                EXPECT_FALSE(notice()) << "frame " << f;
            }
            EXPECT_FALSE(tiles.thumbnails.contains(shot));
        }
        EXPECT_FALSE(backdrop.texture()) << "the drawing shows without its picture";
        saving.reset();
        wait_for_workers();
    }
    cloud_.set_outage(std::nullopt);
    settings::update([](settings::Settings& st) { st.case_storage_mode.reset(); });
}

}  // namespace
}  // namespace app
