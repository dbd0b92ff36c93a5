// A screen recording's clip in a case, through the program's real application in the real window
// on a private X server, with the fake cloud: the screen is recorded, the recording opens as the
// canvas backdrop, a 2 s segment of it is sent to the open case; the clip is sealed on disk,
// reaches the fake cloud and is listed in the case. A fresh start with the same case and no
// local copy fetches the clip from the cloud while the loading window shows, and plays it; the
// playable clip lasts 2 s to within one frame and keeps the recording's timescale, and its
// poster is there for the capture strip.
//
// With QRV_VIDEO_CLIP_SCREENSHOTS set to a folder, the window is saved there at each step
// ("clip-toolbar.png", "clip-upload-size.png", "clip-loading.png", "clip-playing.png").

// Project headers first: Xlib defines a macro named Status.
#include "app/app.hpp"
#include "cases/config_folder.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/open.hpp"
#include "main/window_host.hpp"
#include "screen-recorder/src/recorder.hpp"
#include "settings/store.hpp"
#include "util/atomic_file.hpp"
#include "util/uuid.hpp"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/env_guard.hpp"
#include "support/fake_cloud.hpp"
#include "support/pattern_window.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFps = 30;

class VideoClipOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
        if (!test_support::ffmpeg_available()) GTEST_SKIP() << "no ffprobe";
        before_ = settings::get();
        settings::update([&](settings::Settings& s) {
            s.case_storage_mode = settings::CaseStorageMode::CloudSync;
            s.ask_language_on_start = false;
        });
        env_.set("QUORVALEN_API_BASE", cloud_.base_url());
        env_.set("QUORVALEN_ACCESS_TOKEN", "tok-e2e");
    }
    void TearDown() override {
        if (before_) settings::update([&](settings::Settings& s) { s = *before_; });
    }

    // Three seconds of a changing part of the screen, recorded by the screen recorder.
    fs::path record() {
        test_support::PatternWindow scene(0, 0, 320, 240);
        EXPECT_TRUE(scene.ok());
        screen_recorder::RecorderConfig c;
        c.output_path = videos_ / "recording.mp4";
        c.width = 320;
        c.height = 240;
        c.fps = kFps;
        auto rec = screen_recorder::Recorder::start(c);
        EXPECT_TRUE(rec) << rec.error().display();
        if (!rec) return {};
        std::this_thread::sleep_for(std::chrono::seconds(3));
        auto summary = std::move(*rec).stop();
        EXPECT_TRUE(summary) << summary.error().display();
        return summary ? summary->output_path : fs::path();
    }

    void shot(app::FrameContext& f, const char* name) {
        if (const char* dir = std::getenv("QRV_VIDEO_CLIP_SCREENSHOTS")) {
            test_support::save_screenshot(f.window(), (fs::path(dir) / name).c_str());
        }
    }

    test_support::PrivateHome home_;
    test_support::EnvGuard env_;
    test_support::FakeCloud cloud_;
    test_support::TempDir videos_;
    std::optional<settings::Settings> before_;
};

TEST_F(VideoClipOnX, ARecordedClipIsStoredUploadedAndFetchedOnAFreshStart) {
    const fs::path recording = record();
    ASSERT_FALSE(recording.empty());
    app::CurrentCase open_case;
    open_case.case_uuid = util::new_uuid_v4();
    open_case.plate = "ABC1D23";

    // First run: the recording as the backdrop, its first two seconds sent to the case.
    enum class Stage { Playing, Asking, Sending, Uploading, Done } stage = Stage::Playing;
    int stage_frames = 0;
    test_support::Deadline stage_time;
    std::string media_id;
    double frame_s = 1.0 / kFps;
    std::optional<app::CurrentCase> saved;
    const auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
        a.case_state.current_case = open_case;
        a.open_video_file(recording, 0, kFps);
    };
    const auto send = [&](app::App& a, app::FrameContext& f, int) {
        ++stage_frames;
        auto next = [&](Stage s) {
            stage = s;
            stage_frames = 0;
            stage_time.restart();
        };
        switch (stage) {
            case Stage::Playing:
                // A few frames after the video shows, counted from its first one.
                if (!a.video.background.active) {
                    stage_frames = 0;
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (stage_frames < 30) return;
                shot(f, "clip-toolbar.png");
                // The upload-size question as a large video would ask it.
                a.video.pending_upload = app::VideoAddRequest::whole();
                a.video.pending_upload_bytes = 62'914'560;
                next(Stage::Asking);
                return;
            case Stage::Asking:
                if (stage_frames < 10) return;
                shot(f, "clip-upload-size.png");
                a.video.pending_upload.reset();
                // Two seconds of frames at the recording's own rate (a loaded machine may have
                // stretched it a little below 30 fps).
                frame_s = a.video.background.player->frame_duration();
                {
                    const auto last = static_cast<uint32_t>(std::lround(2.0 / frame_s)) - 1;
                    a.video.background.clip_in = 0;
                    a.video.background.clip_out = last;
                    a.video.add_request = app::VideoAddRequest::clip(0, last);
                }
                next(Stage::Sending);
                return;
            case Stage::Sending: {
                const auto& c = a.case_state.current_case;
                if (!a.video.uploads.empty() || !c || c->clips.empty()) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                media_id = c->clips[0].media_uuid;
                saved = *c;
                next(Stage::Uploading);
                return;
            }
            case Stage::Uploading: {
                const auto media = cloud_.media();
                const auto it = media.find(media_id);
                if (it == media.end() || !it->second.confirmed) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                next(Stage::Done);
                f.close();
                return;
            }
            case Stage::Done: return;
        }
    };
    auto end = qrv_main::run_window(test_support::window_options(), test_support::driven(prepare, send), {});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    ASSERT_EQ(stage, Stage::Done);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->clips.size(), 1u);
    ASSERT_TRUE(saved->clips[0].duration_ms);
    EXPECT_NEAR(*saved->clips[0].duration_ms, 2000.0, frame_s * 1000.0);

    // The mirror lists the clip under the case's video capture; the local copy is sealed.
    {
        auto conn = cases::mirror::open_mirror();
        ASSERT_TRUE(conn);
        const auto details = cases::mirror::load_case_details_on(*conn, cases::mirror::CaseDetailFilter::All);
        ASSERT_EQ(details.size(), 1u);
        ASSERT_EQ(details[0].captures.size(), 1u);
        EXPECT_EQ(details[0].captures[0].kind, "video");
        ASSERT_EQ(details[0].captures[0].media.size(), 1u);
    }
    const fs::path config = *cases::config_folder();
    const fs::path cached = config / "cases-media-cache" / (media_id + ".mp4");
    auto sealed = util::read_file(cached, 64 << 20);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(sealed->find("ftyp"), std::string::npos);  // not the plain MP4
    EXPECT_EQ(cloud_.case_count(), 1u);

    // A fresh start with the case and no local copy: the clip comes from the cloud. The link
    // to the stored object comes late, so that the loading window stays up for a while.
    fs::remove_all(config / "cases-media-cache");
    const std::string server_id = cloud_.cases().begin()->second.external_id;
    const std::string object = cloud_.media().at(media_id).object_key;
    test_support::FakeCloud::Reply late;
    late.body = nlohmann::json{{"url", cloud_.base_url() + "/storage/" + object}}.dump();
    late.delay_ms = 1500;
    cloud_.script("GET", "/cases/" + server_id + "/media/" + media_id + "/url", late);

    enum class Open { Start, Loading, Playing, Done } open = Open::Start;
    stage_frames = 0;
    std::optional<app::Clock::time_point> fetch_began;
    bool modal_seen = false;
    std::string probed_duration, probed_time_base;
    bool poster = false;
    const auto reopen_prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
        a.case_state.current_case = *saved;
    };
    const auto play = [&](app::App& a, app::FrameContext& f, int n) {
        ++stage_frames;
        auto next = [&](Open s) {
            open = s;
            stage_frames = 0;
            stage_time.restart();
        };
        switch (open) {
            case Open::Start:
                if (n < 10) return;
                a.open_cloud_clip(media_id, saved->clips[0].duration_ms);
                fetch_began = f.now();
                next(Open::Loading);
                return;
            case Open::Loading:
                if (a.video.clip_fetch.is_running()) {
                    // Still fetching a while after it began (its link comes late): the loading
                    // window is up.
                    if (!modal_seen && stage_frames >= 3 && f.now() - *fetch_began >= std::chrono::milliseconds(500)) {
                        modal_seen = true;
                        shot(f, "clip-loading.png");
                    }
                    if (stage_time.passed()) f.close();
                    return;
                }
                if (!a.video.background.active || a.video.background.media_id != media_id ||
                    !a.video.background.picture.ready()) {
                    if (stage_time.passed()) f.close();
                    return;
                }
                {
                    const fs::path playable = a.video.loaded_clips.at(media_id).path;
                    probed_duration = test_support::ffprobe_video(playable, "-show_entries stream=duration");
                    probed_time_base = test_support::ffprobe_video(playable, "-show_entries stream=time_base");
                }
                next(Open::Playing);
                return;
            case Open::Playing:
                poster = a.capture.strip.clip_posters.contains(media_id);
                if (!poster && !stage_time.passed()) return;
                shot(f, "clip-playing.png");
                next(Open::Done);
                f.close();
                return;
            case Open::Done: return;
        }
    };
    end = qrv_main::run_window(test_support::window_options(), test_support::driven(reopen_prepare, play), {});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_EQ(open, Open::Done);
    EXPECT_TRUE(modal_seen);
    EXPECT_TRUE(poster);

    // Two seconds to within one frame, in the recording's timescale.
    const auto value = [](const std::string& text) { return text.substr(text.find('=') + 1); };
    ASSERT_FALSE(probed_duration.empty());
    EXPECT_NEAR(std::stod(value(probed_duration)), 2.0, frame_s) << probed_duration;
    EXPECT_EQ(probed_time_base, test_support::ffprobe_video(recording, "-show_entries stream=time_base"));
    // The download was kept in the media cache, sealed.
    EXPECT_TRUE(fs::exists(config / "cases-media-cache" / (media_id + ".mp4")));
}

}  // namespace
