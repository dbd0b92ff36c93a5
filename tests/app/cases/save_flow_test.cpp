// Saving into a case through the application object, frame by frame without a window: the save
// form's result becomes a case and a capture, the status line follows the save job, local-only
// storage refuses a diagnostic the cloud knows, a new case clears the canvas, a capture over a
// stored backdrop copies that picture, the offline notice stays out of the screen copies, and a
// switch to local-only storage that keeps the cloud copies leaves no save half sent.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/cases/grey_capture.hpp"
#include "app/cases/media_source.hpp"
#include "app/cases/open.hpp"
#include "app/cases/switching_media_store.hpp"
#include "app/frame_driver.hpp"
#include "cases/api/failure_marker.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/sync_counts.hpp"
#include "i18n/messages.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/drawing_builders.hpp"
#include "support/drawn_text.hpp"
#include "ui/toolbar/cloud_status.hpp"
#include "util/image_encode.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

class CaseSaveFlow : public cases_test::CloudTest, protected AppDriver {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        i18n::messages::set_locale("en");
        mode(settings::CaseStorageMode::LocalOnly);
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        app.case_store.mirror->connection = std::move(*conn);
        app.case_state.media = case_media_store();
        app.capture.grab = [this](int32_t offset) -> std::optional<platform::CapturedImage> {
            ++grabs;
            if (fail_grabs) return std::nullopt;
            return grey(16, 8, offset);
        };
    }

    static void mode(settings::CaseStorageMode m) {
        settings::update([m](settings::Settings& s) { s.case_storage_mode = m; });
    }

    // Frames until every save job has reported (at most 200).
    void settle() {
        for (int n = 0; n < 200; ++n) {
            frame();
            if (app.case_state.save_jobs.empty() && app.case_state.background_copies.empty() &&
                !app.case_state.pending_form_save && !app.capture.pending_capture &&
                !app.capture.capture_requested && !app.capture.command.request.pending) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the save did not end";
    }

    static ui::SaveCaseResult form() {
        ui::SaveCaseResult r;
        r.plate = "ABC1D23";
        r.make = "Fiat";
        r.symptom = "Stalls when hot";
        return r;
    }

    // Frames until `done` holds, for as long as a worker may take on a loaded machine.
    template <class F>
    bool frames_until(F done) {
        for (const test_support::Deadline patience; !patience.passed() && !done();) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // A click on the button labelled `label`, once it is drawn: the pointer over it for a frame,
    // pressed for the next, released for the one after.
    void click(const std::string& label) {
        std::vector<ImRect> at;
        ASSERT_TRUE(frames_until([&] {
            at = test_support::drawn_text(label);
            return !at.empty();
        })) << label << " is not shown";
        const ImVec2 centre = at.front().GetCenter();
        for (const bool down : {false, true, false}) {
            test_support::HeadlessImGui::mouse(centre, down);
            frame();
        }
    }
    // What the toolbar's cloud button shows.
    static ui::toolbar::CloudStatus cloud_status() {
        return ui::toolbar::cloud_status(cases::sync::sync_counts().snapshot(), cases::sync::failure_clock_ms());
    }
    // Whether the cloud holds the open case and both pictures of its last capture, and nothing
    // waits.
    bool all_in_the_cloud() {
        const auto& c = app.case_state.current_case;
        if (!c || c->captures.empty() || !cloud_.cases().contains(c->case_uuid)) return false;
        const CaptureEntry& e = c->captures.back();
        for (const auto& id : {e.media_uuid, e.background_media_uuid}) {
            if (!id || !cloud_.media_bytes(*id)) return false;
        }
        return cases::sync::scan_outboxes() == 0;
    }

    int grabs = 0;
    bool fail_grabs = false;
};

// The media side as the program installs it at start (the count takes in waiting media), for one
// test.
struct ProgramMediaSide {
    ProgramMediaSide() { cases::media::install_media_side(); }
    ~ProgramMediaSide() { cases::sync::set_media_side(*before); }
    std::shared_ptr<const cases::sync::MediaSide> before = cases::sync::media_side();
};

TEST_F(CaseSaveFlow, AConfirmedFormBecomesACaseWithItsCaptureAndTheLineFollowsTheJob) {
    app.dialogs.save_case.result = form();
    frame();
    ASSERT_TRUE(app.case_state.pending_form_save);
    EXPECT_FALSE(app.case_state.current_case);  // not before its 0.35 s
    settle();
    ASSERT_TRUE(app.case_state.current_case);
    const CurrentCase& c = *app.case_state.current_case;
    EXPECT_EQ(c.problem_label, "Stalls when hot");
    ASSERT_EQ(c.captures.size(), 1u);
    EXPECT_TRUE(c.captures[0].media_uuid && c.captures[0].background_media_uuid);
    EXPECT_EQ(grabs, 2);
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("save-case-saved-local"));
    EXPECT_FALSE(app.case_state.drawing_dirty);
    EXPECT_TRUE(fs::exists(config_dir() / "cases-media-cache" / (*c.captures[0].media_uuid + ".png")));

    // Saving the form again into the open case updates it; no new capture without pictures.
    ui::SaveCaseResult again = form();
    again.conclusion = "Coolant sensor";
    app.dialogs.save_case.result = again;
    settle();
    EXPECT_EQ(app.case_state.current_case->captures.size(), 1u);
    EXPECT_EQ(app.case_state.current_case->conclusion, "Coolant sensor");
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("save-case-updated-local"));

    // A capture whose copy fails still saves the diagnostic, and the line says so.
    fail_grabs = true;
    app.capture.capture_requested = true;
    settle();
    EXPECT_EQ(app.case_state.current_case->captures.size(), 1u);
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("capture-image-failed"));
}

TEST_F(CaseSaveFlow, WithoutFirstCaptureTheCaseIsSavedWithoutAnyCapture) {
    ui::SaveCaseResult r = form();
    r.save_first_capture = false;
    app.dialogs.save_case.result = r;
    settle();
    ASSERT_TRUE(app.case_state.current_case);
    EXPECT_TRUE(app.case_state.current_case->captures.empty());
    EXPECT_EQ(grabs, 0);
    // A vector-only save into a case without captures adds one without media.
    ASSERT_TRUE(app.save_to_case(SaveRequest{.updated = true, .first_vector_capture = true}));
    ASSERT_EQ(app.case_state.current_case->captures.size(), 1u);
    EXPECT_FALSE(app.case_state.current_case->captures[0].media_uuid);
    settle();
}

TEST_F(CaseSaveFlow, LocalOnlyRefusesADiagnosticTheCloudKnows) {
    app.case_state.current_case.emplace();
    app.case_state.current_case->case_uuid = "known";
    app.case_state.current_case->plate = "ABC1D23";
    cases::CaseDetail d = app.case_state.current_case->to_case_detail();
    d.external_id = "srv-1";
    ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection, d));
    app.canvas.set_hint("tip-buttons");
    const std::string before = app.canvas.status_hint;
    EXPECT_FALSE(app.save_to_case(SaveRequest{.screenshot = grey(4, 4, 0), .background = grey(4, 4, 0), .updated = true}));
    EXPECT_TRUE(app.case_state.remote_case_notice);
    EXPECT_TRUE(app.case_state.current_case->captures.empty());
    EXPECT_EQ(app.canvas.status_hint, before);
    // Under cloud storage the same case is saved.
    mode(settings::CaseStorageMode::CloudSync);
    EXPECT_TRUE(app.save_to_case(SaveRequest{.updated = true, .first_vector_capture = true}));
    settle();
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("save-case-updated"));
}

// Resting the pointer on a marker highlights it; that is no edit. A diagnostic just saved stays
// saved under the pointer, and a capture saved while the highlight stays (the pointer went from
// the marker straight up to the toolbar) stores the marker unhighlighted, so the pointer coming
// back to the canvas changes nothing either.
TEST_F(CaseSaveFlow, AHoveredMarkerIsNoChangeAndIsSavedUnhighlighted) {
    elements::Marker marker;
    marker.coordinate = 400;
    app.canvas.drawing_state.intermediate_vertical_markers.push_back(marker);
    app.dialogs.save_case.result = form();
    settle();
    ASSERT_TRUE(app.case_state.current_case);
    ASSERT_FALSE(app.case_state.drawing_dirty);
    const auto highlighted = [&] { return app.canvas.drawing_state.intermediate_vertical_markers.at(0).highlighted; };

    CanvasInput on_marker;
    on_marker.pointer = PointF{400.0f, 500.0f};
    frame(on_marker);
    frame(on_marker);
    ASSERT_TRUE(highlighted()) << "the pointer rests on the marker";
    EXPECT_FALSE(app.case_state.drawing_dirty);

    CanvasInput on_toolbar;
    on_toolbar.pointer = PointF{400.0f, app.canvas.canvas_rect.min.y - 4.0f};
    on_toolbar.pointer_over_other_window = true;
    frame(on_toolbar);
    ASSERT_TRUE(highlighted()) << "the canvas no longer sees the pointer";
    ASSERT_TRUE(app.save_to_case(SaveRequest{.screenshot = grey(4, 4, 0), .updated = true}));
    const auto& annotations = app.case_state.current_case->captures.back().annotations;
    ASSERT_TRUE(annotations);
    const auto stored = elements::DrawingState::from_json(*annotations);
    ASSERT_TRUE(stored) << stored.error();
    ASSERT_EQ(stored->intermediate_vertical_markers.size(), 1u);
    EXPECT_FALSE(stored->intermediate_vertical_markers[0].highlighted);

    CanvasInput elsewhere;
    elsewhere.pointer = PointF{700.0f, 600.0f};
    frame(elsewhere);
    ASSERT_FALSE(highlighted());
    EXPECT_FALSE(app.case_state.drawing_dirty);
    settle();
}

TEST_F(CaseSaveFlow, ANewCaseEmptiesTheCanvasAsOneUndoStep) {
    app.case_state.current_case.emplace();
    app.case_state.current_case->case_uuid = "c";
    ASSERT_FALSE(app.canvas.drawing_state.arrows.empty());
    app.requests.new_case_requested = true;
    frame();
    EXPECT_FALSE(app.case_state.current_case);
    EXPECT_TRUE(app.canvas.drawing_state.arrows.empty());
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("case-new-done"));
    app.canvas.undo();
    EXPECT_FALSE(app.canvas.drawing_state.arrows.empty());
}

TEST_F(CaseSaveFlow, ACaptureOverAStoredBackdropCopiesThePictureOrForgetsIt) {
    mode(settings::CaseStorageMode::CloudSync);
    app.case_state.current_case.emplace();
    app.case_state.current_case->case_uuid = "c";
    app.case_state.current_case->plate = "ABC1D23";
    // The stored picture, in the local media cache.
    auto png = util::encode_png(std::vector<uint8_t>(4 * 4 * 4, 90), 4, 4);
    ASSERT_TRUE(png);
    ASSERT_TRUE(app.case_state.media->cache_insert({"stored", "c", "cap-0", "background", "image/png", {}}, *png));
    app.case_state.current_case->captures.push_back({"cap-0", "shot-0", "stored", std::nullopt});
    app.panel.background.set_source("stored");
    const uint32_t before = save_jobs_in_flight().load();
    app.capture.capture_requested = true;
    settle();
    ASSERT_EQ(app.case_state.current_case->captures.size(), 2u);
    const CaptureEntry& e = app.case_state.current_case->captures[1];
    ASSERT_TRUE(e.background_media_uuid);
    EXPECT_EQ(grabs, 1);  // no second copy: the stored picture is the background
    // Staged for the cloud; once its case is delivered it may already have gone on to the cache.
    const std::string copy = *e.background_media_uuid + ".png";
    EXPECT_TRUE(fs::exists(config_dir() / "cases-media-outbox" / copy) ||
                fs::exists(config_dir() / "cases-media-cache" / copy));
    EXPECT_EQ(save_jobs_in_flight().load(), before);

    // A backdrop that cannot be loaded leaves the new capture without a background.
    app.case_state.current_case->captures.push_back({"cap-x", "shot-x", "missing", std::nullopt});
    {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection,
                                                      app.case_state.current_case->to_case_detail()));
    }
    app.panel.background.set_source("missing");
    app.capture.capture_requested = true;
    settle();
    ASSERT_EQ(app.case_state.current_case->captures.size(), 4u);
    EXPECT_FALSE(app.case_state.current_case->captures[3].background_media_uuid);
    EXPECT_EQ(save_jobs_in_flight().load(), before);
}

// The offline notice tells that the backdrop waits for a connection; it is about the canvas, no
// part of it. A capture or a saved screenshot taken while it shows is copied from a frame laid
// out without it, also when nothing else on the screen (the capture strip) makes the capture
// wait, and the notice is back once the copy is taken.
TEST_F(CaseSaveFlow, TheOfflineNoticeStaysOutOfTheScreenCopies) {
    mode(settings::CaseStorageMode::CloudSync);
    app.panel.background_media = case_media_source(app.case_state.media);
    app.panel.upload_texture = [](std::string name, const resources::RgbaImage& img) {
        return std::optional<resources::TextureHandle>(resources::TextureHandle(1, img.width, img.height, name, {}));
    };
    const auto notice = [] {
        return !test_support::drawn_text(i18n::messages::tr_display("backdrop-offline-unavailable"),
                                         "##backdrop_offline_note")
                    .empty();
    };
    // For each copy of the screen, whether the frame it shows had the notice.
    std::vector<bool> copies;
    bool notice_on_screen = false;  // in the frame painted last
    app.capture.grab = [&](int32_t offset) -> std::optional<platform::CapturedImage> {
        copies.push_back(notice_on_screen);
        return grey(16, 8, offset);
    };
    // One frame; a saved screenshot copies the screen in the frame its wait ends.
    const auto step = [&] {
        const bool shown_before = notice_on_screen;
        const bool screen_save_waiting = app.capture.save_screen_request.pending;
        frame();
        if (screen_save_waiting && !app.capture.save_screen_request.pending) copies.push_back(shown_before);
        notice_on_screen = notice();
    };
    const struct {
        const char* name;
        bool tile;  // the capture has a picture of its own: the strip shows it
        bool save_screen;
    } rows[] = {
        {"capture, the strip on screen", true, false},
        {"capture, nothing else over the canvas", false, false},
        {"saved screenshot", true, true},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string k = std::to_string(++n);
        const std::string case_id = "case-n" + k, bg = "bg-n" + k;
        // A case the cloud holds, opened while the cloud is out of reach.
        cases::api::clear_cloud_failure();
        cases::sync::disarm_retry();
        cases::sync::mark_case_delivered(case_id, "ext-n" + k);
        cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
        CurrentCase c;
        c.case_uuid = case_id;
        c.plate = "ABC1D23";
        c.captures.push_back(
            {"cap-n" + k, r.tile ? std::optional<std::string>("shot-n" + k) : std::nullopt, bg, std::nullopt});
        app.case_state.current_case = std::move(c);
        app.panel.background.set_source(bg);
        notice_on_screen = false;
        for (const test_support::Deadline patience; !patience.passed() && !notice_on_screen;) {
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(notice_on_screen) << "the backdrop could not be fetched";
        ASSERT_EQ(app.capture.strip.shown, r.tile);

        copies.clear();
        if (r.save_screen) {
            app.capture.save_screen_requested = true;
        } else {
            app.capture.capture_requested = true;
        }
        for (int f = 0; f < 40 && copies.empty(); ++f) step();
        EXPECT_EQ(copies, std::vector<bool>{false}) << "one copy, of a frame without the notice";
        settle();
        for (int f = 0; f < 3; ++f) step();
        EXPECT_TRUE(notice_on_screen) << "the notice is back";
        cloud_.set_outage(std::nullopt);
    }
}

TEST_F(CaseSaveFlow, UploadOutcomesReachTheLineOnePerFrame) {
    auto& flags = cases::sync::media_notices();
    flags.remaining = 0;
    flags.quota = true;
    flags.failed = true;
    frame();
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("cloud-upload-quota"));
    frame();
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("cloud-upload-failed"));
    flags.uploaded = true;
    frame();
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("cloud-upload-done"));
}

// Work saved while the cloud is down shows on the save button (the count in the offline look),
// and the count falls to zero once the cloud is back, with no action of the user.
TEST_F(CaseSaveFlow, QueuedWorkShowsOnTheSaveButtonUntilTheCloudTakesIt) {
    using namespace std::chrono_literals;
    mode(settings::CaseStorageMode::CloudSync);
    cases::sync::set_retry_timings({50ms, 200ms});
    cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
    app.dialogs.save_case.result = form();
    settle();
    ASSERT_TRUE(app.case_state.current_case);

    auto wait_for = [&](auto done) {
        for (const test_support::Deadline patience; !patience.passed() && !done();) {
            frame();
            std::this_thread::sleep_for(10ms);
        }
        return done();
    };
    auto status = [] {
        return ui::toolbar::cloud_status(cases::sync::sync_counts().snapshot(), cases::sync::failure_clock_ms());
    };
    // The case with its two pictures is one waiting change.
    ASSERT_TRUE(wait_for([&] { return status().pending == 1u; }));
    EXPECT_TRUE(status().offline);
    const auto shapes = ui::toolbar::cloud_overlay({{0, 0}, {38, 36}}, status(), 0.0);
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes.back().text, "1");
    EXPECT_EQ(shapes[1].colour, (util::Rgba8{210, 150, 40, 255}));
    EXPECT_EQ(cloud_.case_count(), 0u);

    cloud_.set_outage(std::nullopt);
    EXPECT_TRUE(wait_for([&] { return cloud_.case_count() == 1u && cloud_.media().size() == 2u; }));
    // The badge goes once the last upload has ended and the count has followed.
    EXPECT_TRUE(wait_for([&] { return ui::toolbar::cloud_overlay({{0, 0}, {38, 36}}, status(), 0.0).empty(); }));
    EXPECT_EQ(cases::sync::sync_counts().pending_changes.load(), 0u);
    cases::sync::disarm_retry();
    cases::sync::set_retry_timings({});
}

// A capture whose pictures the cloud refused for its quota keeps them on this computer, and
// stays in the strip when the case is opened again and the cloud's copy, which lists the
// capture without the pictures it never received, comes in.
TEST_F(CaseSaveFlow, ACaptureWhosePicturesTheQuotaRefusedStaysInTheStrip) {
    using namespace std::chrono_literals;
    // The media side as the program installs it at start.
    const auto before = cases::sync::media_side();
    cases::media::install_media_side();
    struct Restore {
        std::shared_ptr<const cases::sync::MediaSide> side;
        ~Restore() { cases::sync::set_media_side(*side); }
    } restore{before};
    mode(settings::CaseStorageMode::CloudSync);
    cloud_.script("POST", "/cases/srv-1/media/presign", {.status = 413, .body = R"({"error":"quota_exceeded"})"}, 2);
    app.dialogs.save_case.result = form();
    settle();
    ASSERT_TRUE(app.case_state.current_case);
    const CurrentCase saved = *app.case_state.current_case;
    ASSERT_EQ(saved.captures.size(), 1u);
    const std::string shot = saved.captures[0].media_uuid.value_or("");
    const std::string background = saved.captures[0].background_media_uuid.value_or("");
    auto both_kept = [&] { return cases::media_cache::is_local_only(shot) && cases::media_cache::is_local_only(background); };
    for (const test_support::Deadline patience; !patience.passed() && !both_kept();) {
        frame();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(both_kept());
    ASSERT_EQ(cloud_.case_count(), 1u);

    auto cloud_copy = find_case_detail(app.case_store.mirror, "local-d-" + saved.case_uuid);
    ASSERT_TRUE(cloud_copy);
    cloud_copy->external_id = "srv-1";
    cloud_copy->conclusion = "Checked by the workshop";
    for (cases::CaseCaptureDetail& c : cloud_copy->captures) c.media.clear();
    cloud_.put_case_detail("srv-1", cloud_copy->to_json());

    app.case_state.current_case.reset();
    app.open_case("srv-1");
    auto refreshed = [&] {
        const auto& c = app.case_state.current_case;
        return c && c->conclusion == "Checked by the workshop";
    };
    for (const test_support::Deadline patience; !patience.passed() && !refreshed();) {
        frame();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(refreshed()) << "the cloud's copy never came in";
    const CurrentCase& open = *app.case_state.current_case;
    ASSERT_EQ(open.captures.size(), 1u);
    EXPECT_EQ(open.captures[0].media_uuid, shot);
    EXPECT_EQ(open.captures[0].background_media_uuid, background);
    // The stored record keeps them too: the next opening shows the capture at once.
    auto stored = find_case_detail(app.case_store.mirror, "srv-1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(current_case_from_detail(*stored).captures.at(0).media_uuid, shot);
}

// A capture saved into a case the cloud knows shows its pictures from this computer, where the
// save job stores them for their upload: the strip and the backdrop, which ask for them as soon as
// the capture is in the case (while the job still encodes them), never ask the cloud, which has
// not got them yet.
TEST_F(CaseSaveFlow, ANewCapturesPicturesAreNeverAskedOfTheCloud) {
    using namespace std::chrono_literals;
    mode(settings::CaseStorageMode::CloudSync);
    // The strip and the backdrop read the case's media as the program wires them.
    app.panel.background_media = case_media_source(app.case_state.media);
    auto wait_for = [&](auto done) {
        for (const test_support::Deadline patience; !patience.passed() && !done();) {
            frame();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    };
    app.dialogs.save_case.result = form();
    settle();
    ASSERT_TRUE(wait_for([&] { return cloud_.case_count() == 1u && cloud_.media().size() == 2u; }));
    for (size_t capture = 2; capture <= 4; ++capture) {
        SCOPED_TRACE(capture);
        app.capture.capture_requested = true;
        settle();
        ASSERT_EQ(app.case_state.current_case->captures.size(), capture);
        const std::string shot = app.case_state.current_case->captures.back().media_uuid.value_or("");
        ASSERT_TRUE(wait_for([&] { return cloud_.media().size() == 2 * capture; }));
        EXPECT_TRUE(wait_for([&] { return app.capture.strip.requested.contains(shot); })) << "the picture is shown";
    }
    std::vector<std::string> asked;
    for (const auto& r : cloud_.requests()) {
        if (r.method == "GET" && !r.segments.empty() && r.segments.back() == "url") asked.push_back(r.target);
    }
    EXPECT_TRUE(asked.empty()) << fmt::format("{}", fmt::join(asked, ", "));
}

// "Keep in the cloud" chosen while a saved diagnostic and its two pictures wait for the cloud:
// what was queued before the switch goes out whole once the cloud is back, with no action of the
// user, and nothing stays counted.
TEST_F(CaseSaveFlow, KeepingTheCloudCopiesWhileASaveWaitsSendsTheCaseWithBothPictures) {
    using namespace std::chrono_literals;
    const ProgramMediaSide side;
    mode(settings::CaseStorageMode::CloudSync);
    cases::sync::set_retry_timings({50ms, 200ms});
    cloud_.set_outage(test_support::FakeCloud::Reply{.drop = true});
    app.dialogs.save_case.result = form();
    settle();
    ASSERT_TRUE(app.case_state.current_case);
    ASSERT_EQ(app.case_state.current_case->captures.size(), 1u);
    ASSERT_TRUE(frames_until([&] { return cloud_status().pending == 1u; }));

    app.requests.storage_switch_to = settings::CaseStorageMode::LocalOnly;
    click(i18n::messages::tr_display("storage-keep-in-cloud"));
    ASSERT_TRUE(frames_until([&] { return !app.storage.job_running() && !app.requests.storage_switch_to; }));
    ASSERT_TRUE(settings::wait_for_background_saves(test_support::kPatience));
    ASSERT_EQ(settings::read([](const settings::Settings& s) { return s.case_storage_mode; }),
              settings::CaseStorageMode::LocalOnly);

    cloud_.set_outage(std::nullopt);
    EXPECT_TRUE(frames_until([&] { return all_in_the_cloud(); }))
        << "cloud cases " << cloud_.case_count() << ", pictures " << cloud_.media().size() << ", waiting "
        << cases::sync::scan_outboxes();
    EXPECT_TRUE(frames_until([&] { return ui::toolbar::cloud_overlay({{0, 0}, {38, 36}}, cloud_status(), 0.0).empty(); }));
    cases::sync::disarm_retry();
    cases::sync::set_retry_timings({});
}

// The storage mode switched to local-only while a save's job runs, at the step where the two
// reads of the mode it once made came apart: the save goes the way it was made, its case and
// every picture together, and nothing stays counted.
TEST_F(CaseSaveFlow, ASwitchWhileTheSaveRunsSplitsNothing) {
    const ProgramMediaSide side;
    struct Row {
        const char* name;
        SwitchingMediaStore::Step step;
        bool over_backdrop;  // a capture over a stored picture, whose copy is the background
    };
    for (const Row& r : {Row{"the pictures of a capture staged", SwitchingMediaStore::Step::Stage, false},
                         Row{"the backdrop read for its copy", SwitchingMediaStore::Step::LoadBytes, true}}) {
        SCOPED_TRACE(r.name);
        mode(settings::CaseStorageMode::CloudSync);
        const auto store = std::make_shared<SwitchingMediaStore>(r.step);
        app.case_state.media = store;
        if (r.over_backdrop) {
            app.case_state.current_case.emplace();
            app.case_state.current_case->case_uuid = "case-over-backdrop";
            app.case_state.current_case->plate = "ABC1D23";
            auto png = util::encode_png(std::vector<uint8_t>(4 * 4 * 4, 90), 4, 4);
            ASSERT_TRUE(png);
            ASSERT_TRUE(store->cache_insert({"stored", "case-over-backdrop", "cap-0", "background", "image/png", {}}, *png));
            app.case_state.current_case->captures.push_back({"cap-0", "shot-0", "stored", std::nullopt});
            app.panel.background.set_source("stored");
            app.capture.capture_requested = true;
        } else {
            app.case_state.current_case.reset();
            app.dialogs.save_case.result = form();
        }
        settle();
        ASSERT_TRUE(store->switched());
        ASSERT_TRUE(app.case_state.current_case);
        const CaptureEntry& e = app.case_state.current_case->captures.back();
        ASSERT_TRUE(e.media_uuid && e.background_media_uuid);
        EXPECT_TRUE(frames_until([&] { return all_in_the_cloud(); }))
            << "cloud cases " << cloud_.case_count() << ", pictures " << cloud_.media().size() << ", waiting "
            << cases::sync::scan_outboxes();
        app.panel.background.reset();
    }
}

// Without a cloud account the status line says so once in a run; the tooltip keeps saying it.
TEST_F(CaseSaveFlow, NoAccountIsSaidOnceOnTheLine) {
    auto& flags = cases::sync::media_notices();
    flags.uploaded = flags.failed = flags.quota = flags.offline = false;
    cases::sync::sync_counts().no_account.store(true);
    frame();
    EXPECT_EQ(app.canvas.status_hint, i18n::messages::tr("cloud-no-account"));
    app.canvas.status_hint.clear();
    frame();
    frame();
    EXPECT_EQ(app.canvas.status_hint, "");
    cases::sync::sync_counts().no_account.store(false);
}

}  // namespace
}  // namespace app
