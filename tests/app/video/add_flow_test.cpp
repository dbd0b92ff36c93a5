// Adding the background video to the open case through the application object, frame by frame
// without a window, and opening the stored clip again: the case lists a clip only once its
// media are stored, the same segment is not sent twice, a failed store leaves the case as it
// was, a switch of the storage mode while a clip is stored splits nothing, a clip follows the
// storage mode chosen last in another window, and a clip made playable once opens again without a
// fetch.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "app/cases/other_window_storage.hpp"
#include "app/cases/switching_media_store.hpp"
#include "app/frame_driver.hpp"
#include "cases/cloud_fixture.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/drawn_text.hpp"
#include "support/fake_file_dialog.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"

namespace fs = std::filesystem;

namespace app {
namespace {

class VideoAddFlow : public cases_test::CloudTest, protected AppDriver {
protected:
    static void SetUpTestSuite() {
        videos_ = new test_support::TempDir();
        ok_ = test_support::ffmpeg_available() &&
              test_support::make_test_video(*videos_ / "ten.mp4", 10, 30, 64, 48, "-g 30 -sc_threshold 0");
    }
    static void TearDownTestSuite() { delete videos_; }

    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "ffmpeg could not make the test video";
        CloudTest::SetUp();
        i18n::messages::set_locale("en");
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::LocalOnly; });
        auto conn = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(conn);
        app.case_store.mirror->connection = std::move(*conn);
        app.case_state.media = case_media_store();
        app.case_state.current_case.emplace();
        app.case_state.current_case->case_uuid = "case-1";
        app.case_state.current_case->plate = "ABC1D23";
        app.open_video_file(*videos_ / "ten.mp4", 300, 30);
        frame();
        ASSERT_TRUE(app.video.background.player);
    }

    void add(VideoAddRequest r) {
        app.video.add_request = r;
        frame();
    }

    // Frames until the media jobs and the clip fetch have reported.
    void settle() {
        const auto done = [&] { return app.video.uploads.empty() && !app.video.clip_fetch.is_running(); };
        for (const test_support::Deadline patience; !done() && !patience.passed();) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(done()) << "the job did not end";
    }

    [[nodiscard]] std::string hint(const char* id) const { return i18n::messages::tr(id); }

    static inline test_support::TempDir* videos_ = nullptr;
    static inline bool ok_ = false;
};

TEST_F(VideoAddFlow, ASegmentIsListedOnceStoredAndNotSentTwice) {
    const CurrentCase& c = *app.case_state.current_case;
    add(VideoAddRequest::clip(0, 1));
    EXPECT_EQ(app.canvas.status_hint, hint("cloud-uploading"));
    ASSERT_EQ(app.video.uploads.size(), 1u);
    settle();
    ASSERT_EQ(c.clips.size(), 1u);
    ASSERT_TRUE(app.video.background.clip_media_id);
    const std::string first = *app.video.background.clip_media_id;
    EXPECT_EQ(c.clips[0].media_uuid, first);
    EXPECT_EQ(c.clips[0].duration_ms, 67u);  // two frames at 30 fps
    EXPECT_EQ(c.clips[0].capture_uuid, c.video_capture_uuid);
    EXPECT_TRUE(app.video_is_case_clip());

    add(VideoAddRequest::clip(0, 1));
    EXPECT_EQ(app.canvas.status_hint, hint("clip-already-added"));
    EXPECT_TRUE(app.video.uploads.empty());

    // A different segment of the same length is a segment of its own.
    add(VideoAddRequest::clip(3, 4));
    settle();
    ASSERT_EQ(c.clips.size(), 2u);
    EXPECT_NE(c.clips[1].media_uuid, first);

    // Opened as a clip of the case: fetched once, then answered from this run's table. The
    // picture shown before stays until the clip is ready.
    app.panel.background.set_source("earlier-picture");
    app.open_cloud_clip(first, 2000);
    EXPECT_EQ(app.canvas.status_hint, hint("cloud-clip-loading"));
    EXPECT_EQ(app.panel.background.requested(), "earlier-picture");
    settle();
    EXPECT_FALSE(app.panel.background.requested());
    ASSERT_TRUE(app.video.loaded_clips.contains(first));
    EXPECT_EQ(app.video.loaded_clips.at(first).frames, 2u);
    EXPECT_EQ(app.canvas.status_hint, hint("cloud-clip-loaded"));
    app.open_cloud_clip(first, 2000);
    EXPECT_FALSE(app.video.clip_fetch.is_running());
    EXPECT_EQ(app.canvas.status_hint, hint("cloud-clip-loaded"));
    ASSERT_TRUE(app.video.pending_open);
    EXPECT_EQ(app.video.pending_open->media_id, first);
}

// A clip added to a saved diagnostic whose problem was renamed in the case browser since: the
// diagnostic's rows, filed again with the clip, leave the problem as the user named it.
TEST_F(VideoAddFlow, AClipAddedAfterARenameLeavesTheProblemAsNamed) {
    cases::CaseDetail d;
    d.client_uuid = "case-1";
    d.plate = "ABC1D23";
    d.problem_client_uuid = "prob-1";
    d.problem_label = "noise";
    {
        std::lock_guard lock(app.case_store.mirror->mutex);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(app.case_store.mirror->connection, d));
    }
    ASSERT_TRUE(app.change_problem_label("local-p-prob-1", "squeal"));
    for (const test_support::Deadline patience; !app.case_state.browser_edits.idle() && !patience.passed();) frame();
    ASSERT_TRUE(app.case_state.browser_edits.idle());

    add(VideoAddRequest::clip(0, 1));
    settle();
    ASSERT_EQ(app.case_state.current_case->clips.size(), 1u);
    const auto label = [&]() -> std::optional<std::string> {
        std::lock_guard lock(app.case_store.mirror->mutex);
        auto st = cases::mirror::Statement::prepare(app.case_store.mirror->connection,
                                                    "SELECT label FROM problems WHERE client_uuid = 'prob-1'");
        if (!st || !st->step().value_or(false)) return std::nullopt;
        return st->text(0) ? std::optional<std::string>(*st->text(0)) : std::nullopt;
    };
    EXPECT_EQ(label(), "squeal");
}

TEST_F(VideoAddFlow, AFailedStoreLeavesTheCaseAsItWas) {
    app.video.background.video_path = *videos_ / "gone.mp4";
    add(VideoAddRequest::whole());
    settle();
    frame();  // the failure notice the job raised is shown by the frame after its end
    EXPECT_EQ(app.canvas.status_hint, hint("cloud-upload-failed"));
    EXPECT_TRUE(app.case_state.current_case->clips.empty());
    EXPECT_FALSE(app.video_is_case_clip());
}

// The storage mode switched to local-only while the job stores a clip added in cloud storage: the
// clip and the case record that lists it go the same way, to the cloud, and nothing stays counted.
TEST_F(VideoAddFlow, ASwitchWhileTheClipIsStoredSplitsNothing) {
    // The media side as the program installs it, so that the count takes in the waiting clip.
    struct SideBack {
        std::shared_ptr<const cases::sync::MediaSide> side = cases::sync::media_side();
        ~SideBack() { cases::sync::set_media_side(*side); }
    } side_back;
    cases::media::install_media_side();
    settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
    const auto store = std::make_shared<SwitchingMediaStore>(SwitchingMediaStore::Step::StoreFile);
    app.case_state.media = store;
    add(VideoAddRequest::clip(0, 1));
    settle();
    ASSERT_TRUE(store->switched());
    const CurrentCase& c = *app.case_state.current_case;
    ASSERT_EQ(c.clips.size(), 1u);
    const std::string clip = c.clips[0].media_uuid;
    const auto all_sent = [&] {
        return cloud_.cases().contains("case-1") && cloud_.media_bytes(clip) && cases::sync::scan_outboxes() == 0;
    };
    for (const test_support::Deadline patience; !patience.passed() && !all_sent();) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(all_sent()) << "cloud cases " << cloud_.case_count() << ", media " << cloud_.media().size()
                            << ", waiting " << cases::sync::scan_outboxes();
}

// Local-only storage chosen in another window after this one loaded cloud storage: a clip added
// then, at once or sent from the question before a large upload that was up during the switch,
// stays on this computer with its case record, and nothing of it reaches the cloud; sent to a
// diagnostic the cloud knows, it is refused as under local-only storage chosen here.
TEST_F(VideoAddFlow, AClipFollowsLocalOnlyStorageChosenInAnotherWindow) {
    const auto send_from_question = [&] {
        std::vector<ImRect> at;
        for (const test_support::Deadline patience; !patience.passed() && at.empty();) {
            frame();
            at = test_support::drawn_text(hint("video-send-clip"));
        }
        ASSERT_FALSE(at.empty()) << "the question's send button is not shown";
        for (const bool down : {false, true, false}) {
            test_support::HeadlessImGui::mouse(at.front().GetCenter(), down);
            frame();
        }
        test_support::HeadlessImGui::mouse({-FLT_MAX, -FLT_MAX}, false);
    };
    struct Row {
        const char* name;
        VideoAddRequest request;
        bool asked;           // the question before a large upload is up while the other window switches
        bool known_to_cloud;  // the open diagnostic has a server id
    };
    for (const Row& r : {Row{"added at once", VideoAddRequest::clip(0, 1), false, false},
                         Row{"sent from the question", VideoAddRequest::clip(3, 4), true, false},
                         Row{"sent from the question to a cloud diagnostic", VideoAddRequest::clip(5, 6), true, true}}) {
        SCOPED_TRACE(r.name);
        start_this_window_with(settings::CaseStorageMode::CloudSync);
        const CurrentCase& c = *app.case_state.current_case;
        if (r.known_to_cloud) {
            cases::CaseDetail d = c.to_case_detail();
            d.external_id = "srv-case-1";
            std::lock_guard lock(app.case_store.mirror->mutex);
            ASSERT_TRUE(cases::mirror::upsert_case_detail(app.case_store.mirror->connection, d));
        }
        const size_t clips = c.clips.size();
        if (r.asked) {
            app.video.pending_upload = r.request;
            app.video.pending_upload_bytes = 62'914'560;
            frame();
        }
        ASSERT_NO_FATAL_FAILURE(choose_in_another_window(settings::CaseStorageMode::LocalOnly));
        if (r.asked) {
            ASSERT_NO_FATAL_FAILURE(send_from_question());
        } else {
            add(r.request);
        }
        settle();
        if (r.known_to_cloud) {
            EXPECT_TRUE(app.case_state.remote_case_notice);
            EXPECT_EQ(c.clips.size(), clips) << "the clip was stored";
        } else {
            ASSERT_EQ(c.clips.size(), clips + 1) << "the clip was not stored";
        }
        EXPECT_FALSE(cloud_heard_of(cloud_, {c.case_uuid, c.clips.empty() ? "" : c.clips.back().media_uuid}))
            << "the clip went to the cloud";
        EXPECT_EQ(cases::sync::scan_outboxes(), 0u) << "the clip waits to go to the cloud";
    }
}

TEST_F(VideoAddFlow, AFailedSaveCopyIsReported) {
    app.capture.file_dialog = test_support::answering(*videos_ / "no-such-folder" / "copy.mp4");
    app.start_video_save_copy(*videos_ / "ten.mp4");
    for (const test_support::Deadline patience; !patience.passed() && app.notices.persistent.empty();) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(app.notices.persistent.size(), 1u);
    EXPECT_EQ(app.notices.persistent[0].message_id, "video-save-failed");
    EXPECT_NE(app.notices.persistent[0].error.find("copy video"), std::string::npos);
}

// Closing the video (its toolbar's close, or discarding it at the close question) while the
// question before a large upload is up: the question goes with the video it was about, nothing
// is sent, and what was drawn over the video is cleared, one Undo away.
TEST_F(VideoAddFlow, ClosingTheVideoClosesItsUploadQuestion) {
    app.video.pending_upload = VideoAddRequest::whole();
    app.video.pending_upload_bytes = 62'914'560;
    frame();
    ASSERT_TRUE(app.video.pending_upload) << "the question is up";

    FrameContext ctx(nullptr, Clock::now(), 0.016, 99, false);
    FrameInput input;
    Frame f{ctx, input};
    app.clear_drawing(f);
    EXPECT_FALSE(app.video.background.active);
    EXPECT_FALSE(app.video.pending_upload);
    EXPECT_TRUE(app.canvas.drawing_state.arrows.empty());
    frame();
    EXPECT_TRUE(app.video.uploads.empty());
    app.canvas.undo();
    EXPECT_EQ(app.canvas.drawing_state.arrows.size(), 1u);
}

// However the video goes (another video opened in its place, or the open case no longer listing
// it as a clip), the question before a large upload goes with it: "Send" would otherwise send
// whatever video is open then, with the size estimated for the one that went.
TEST_F(VideoAddFlow, TheUploadQuestionGoesWithTheVideoOnEveryPath) {
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"another video opened", [&] { app.open_video_file(*videos_ / "ten.mp4", 300, 30); }},
        {"the case does not list the clip", [&] { app.video.background.media_id = "not-a-clip-of-the-case"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!app.video.background.active) {
            app.open_video_file(*videos_ / "ten.mp4", 300, 30);
            frame();
        }
        ASSERT_TRUE(app.video.background.active);
        app.video.pending_upload = VideoAddRequest::whole();
        app.video.pending_upload_bytes = 62'914'560;
        frame();
        ASSERT_TRUE(app.video.pending_upload) << "the question is up";
        recording::native_player::seek_to_frame(*app.video.background.player, 100);  // tells this video from one opened after it, which shows frame 0
        c.close();
        frame();
        EXPECT_TRUE(!app.video.background.active || app.video.background.player->current_frame() == 0)
            << "the video went";
        EXPECT_FALSE(app.video.pending_upload);
        frame();
        EXPECT_TRUE(app.video.uploads.empty());
    }
}

// A question holds the input until it is answered: while the question before a large upload, or
// the one before closing the video, is up, the scrub bar's buttons behind it do nothing (Close
// opens no second question over the first, Play does not start the video), and the question
// stays. Without a question the same clicks act.
TEST_F(VideoAddFlow, AnOpenQuestionHoldsTheScrubBar) {
    frame();
    const ImGuiWindow* bar = ImGui::FindWindowByName("##video_scrub_toolbar");
    ASSERT_NE(bar, nullptr);
    // Play is the row's first button, Close its last, inside the bar's 10-point margins.
    const float middle = bar->Pos.y + bar->Size.y * 0.5f;
    const ImVec2 play{bar->Pos.x + 13.0f, middle};
    const ImVec2 close{bar->Pos.x + bar->Size.x - 13.0f, middle};
    auto click = [&](ImVec2 at) {
        test_support::HeadlessImGui::mouse(at, false);
        frame();
        test_support::HeadlessImGui::mouse(at, true);
        frame();
        test_support::HeadlessImGui::mouse(at, false);
        frame();
        test_support::HeadlessImGui::mouse({-FLT_MAX, -FLT_MAX}, false);
        frame();
    };
    recording::NativePlayer& player = *app.video.background.player;

    struct Question {
        const char* name;
        std::function<void()> open;
        std::function<bool()> is_open;
    };
    const Question questions[] = {
        {"upload question",
         [&] {
             app.video.pending_upload = VideoAddRequest::whole();
             app.video.pending_upload_bytes = 62'914'560;
         },
         [&] { return app.video.pending_upload.has_value() && !app.video.close_confirm_open; }},
        {"close question", [&] { app.video.close_confirm_open = true; },
         [&] { return app.video.close_confirm_open && !app.video.pending_upload; }},
    };
    for (const Question& q : questions) {
        SCOPED_TRACE(q.name);
        q.open();
        frame();
        ASSERT_TRUE(q.is_open());
        click(close);
        click(play);
        EXPECT_TRUE(q.is_open()) << "the question stays alone";
        EXPECT_TRUE(app.video.background.active);
        EXPECT_FALSE(player.is_playing());
        app.video.pending_upload.reset();
        app.video.close_confirm_open = false;
        player.set_playing(false);
        frame();
    }

    // No question: Play plays, and Close asks before closing a video that is not in the case.
    click(play);
    EXPECT_TRUE(player.is_playing());
    player.set_playing(false);
    click(close);
    EXPECT_TRUE(app.video.close_confirm_open);
    EXPECT_TRUE(app.video.background.active);
}

TEST_F(VideoAddFlow, AClipOutOfReachIsNotFetched) {
    app.open_cloud_clip("never-stored", std::nullopt);
    EXPECT_EQ(app.canvas.status_hint, hint("cloud-clip-unavailable-offline"));
    EXPECT_FALSE(app.video.clip_fetch.is_running());
}

}  // namespace
}  // namespace app
