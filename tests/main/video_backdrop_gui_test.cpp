// A recorded MP4 as the canvas backdrop on a real window of a private X server: the first frame
// shows paused; a click on the scrub bar, the arrow keys and a click where the hover preview
// shows a thumbnail seek, and the picture on screen is the frame ffmpeg decodes at that time;
// Space plays and pauses; closing asks first only while a case is open; a damaged file and a
// file that is no video end in the failure notice. On the software renderer of Xvfb the
// picture is made at the displayed size and lands on the screen 1:1, also after a resize.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/canvas/view.hpp"
#include "main/window_host.hpp"
#include "platform/screen_capture.hpp"
#include "support/app_driver.hpp"
#include "support/deadline.hpp"
#include "support/private_display.hpp"
#include "support/private_home.hpp"
#include "support/temp_dir.hpp"
#include "support/test_video.hpp"
#include "x11_keyboard.hpp"

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr uint32_t kFrames = 60;

using test_support::press_at;

// The uploaded picture against ffmpeg's frame at `frame` at the picture's size: closer to it
// than to the frames a few steps away, and nearly equal.
void expect_picture_is_frame(const app::App& a, const std::filesystem::path& video, uint32_t frame, const char* when) {
    const auto& pic = a.video.background.picture.picture();
    const int w = int(pic.width);
    const int h = int(pic.height);
    const bool scaled = w != kW || h != kH;
    const auto rgba = test_support::picture_rgba(pic);
    const auto oracle = test_support::ffmpeg_frame_rgba(video, frame / 30.0, w, h, scaled);
    ASSERT_TRUE(oracle) << when;
    const double diff = test_support::mean_rgb_difference(rgba, *oracle);
    EXPECT_LT(diff, 3.0) << when << ": frame " << frame;
    for (const int step : {-3, 3}) {
        const int other = int(frame) + step;
        if (other < 0 || other >= int(kFrames)) continue;
        const auto o = test_support::ffmpeg_frame_rgba(video, other / 30.0, w, h, scaled);
        ASSERT_TRUE(o);
        EXPECT_LT(diff, test_support::mean_rgb_difference(rgba, *o)) << when << ": frame " << frame << " vs " << other;
    }
}

// The letterboxed video rectangle in the window's pixels.
app::PixelRectI displayed_rect(const app::App& a) {
    return app::video_player_rect(a.canvas.canvas_rect, {0, 0}, ImGui::GetIO().DisplayFramebufferScale.x,
                                  std::array<uint32_t, 2>{kW, kH});
}

// The screen inside the video rectangle, sampled at the centre of each picture pixel, against
// the uploaded picture.
double screen_vs_picture(GLFWwindow* w, const app::App& a) {
    int wx = 0, wy = 0;
    glfwGetWindowPos(w, &wx, &wy);
    const app::PixelRectI r = displayed_rect(a);
    const auto shot = platform::capture_screen_rect(wx + r.x, wy + r.y, uint32_t(r.w), uint32_t(r.h), 0);
    if (!shot) return 1e9;
    const auto& pic = a.video.background.picture.picture();
    const auto rgba = test_support::picture_rgba(pic);
    const int pw = int(pic.width);
    const float scale = float(r.w) / float(pw);
    std::vector<uint8_t> sampled(rgba.size());
    // The lower part of the canvas carries the toolbar: rows above it only.
    const int rows = int(pic.height) * 3 / 5;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < pw; ++x) {
            const uint32_t sx = std::min<uint32_t>(uint32_t((x + 0.5f) * scale), shot->width - 1);
            const uint32_t sy = std::min<uint32_t>(uint32_t((y + 0.5f) * scale), shot->height - 1);
            for (int c = 0; c < 4; ++c) sampled[(size_t(y) * pw + x) * 4 + c] = shot->rgba[(size_t(sy) * shot->width + sx) * 4 + c];
        }
    }
    std::vector<uint8_t> top(rgba.begin(), rgba.begin() + size_t(pw) * rows * 4);
    sampled.resize(top.size());
    return test_support::mean_rgb_difference(sampled, top);
}

// The middle of the toolbar's rightmost button, the close button, in full or compact form.
float close_x(const app::App& a) { return std::min(1280.0f, a.canvas.canvas_rect.max.x) - 32.0f; }

TEST(VideoBackdropOnX, ToolbarPlaysPausesSeeksAndClosesTheRecording) {
    if (!test_support::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
    if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
    test_support::PrivateHome home;
    test_support::TempDir dir;
    const auto video = dir / "gravacao.mp4";
    ASSERT_TRUE(test_support::make_test_video(video, 2, 30, kW, kH, "-g 10"));
    const auto cut = dir / "cut.mp4";
    std::filesystem::copy_file(video, cut);
    std::filesystem::resize_file(cut, std::filesystem::file_size(video) / 2);
    const auto text = dir / "notes.txt";
    std::ofstream(text) << "no video here\n";

    int step = 0;
    int since = 0;  // frames since the step began
    test_support::Deadline step_time;
    uint64_t serial = 0, step_serial = 0;  // the newest picture's, and the one when the step began
    int steady = 0;                        // frames since the last new picture
    uint32_t target = 0;
    uint32_t paused_at = 0;
    std::vector<std::string> failures;
    auto next = [&] {
        ++step;
        since = 0;
        step_time.restart();
        step_serial = serial;
    };
    auto prepare = [&](app::App& a) {
        a.startup.splash_active = false;
        a.startup.language_prompt.open = false;
        a.open_video_file(video, 0, 0);
    };
    auto ready = [](const app::App& a) {
        const auto& bg = a.video.background;
        return bg.active && bg.picture.ready() && bg.extractor && bg.extractor->finished() && a.video.scrub_bar_rect;
    };
    const auto end = qrv_main::run_window(
        test_support::window_options(),
        test_support::driven(prepare, [&](app::App& a, app::FrameContext& f, int) {
            GLFWwindow* w = f.window();
            auto& bg = a.video.background;
            ++since;
            const uint64_t now_serial = bg.picture.picture().serial;
            steady = now_serial == serial ? steady + 1 : 0;
            serial = now_serial;
            // True while the step waits for `done`; a step that waits in vain ends the run.
            const auto waiting_for = [&](bool done) {
                if (done) return false;
                if (step_time.passed()) {
                    ADD_FAILURE() << "step " << step << " waited in vain";
                    f.close();
                }
                return true;
            };
            // The worker's picture of a seek has come and is on the screen.
            const bool new_picture_shown = serial != step_serial && steady >= 5;
            const auto bar = a.video.scrub_bar_rect;
            const float bar_y = bar ? ((*bar)[1] + (*bar)[3]) / 2 : 0;
            auto bar_x = [&](float fraction) { return (*bar)[0] + ((*bar)[2] - (*bar)[0]) * fraction; };
            switch (step) {
                case 0:  // opened: paused on frame 0, the thumbnails all made
                    if (since < 10 || waiting_for(ready(a) && steady >= 5)) break;
                    EXPECT_FALSE(bg.player->is_playing());
                    EXPECT_EQ(bg.player->current_frame(), 0u);
                    expect_picture_is_frame(a, video, 0, "first frame");
                    EXPECT_LT(screen_vs_picture(w, a), 12.0) << "the picture is on the screen";
                    target = 44;  // round(59 × 0.75)
                    press_at(w, bar_x(0.75f), bar_y);
                    next();
                    break;
                case 1:  // a click on the scrub bar: near three quarters (the slider keeps a margin)
                    if (since < 20 || waiting_for(new_picture_shown)) break;
                    EXPECT_NEAR(double(bg.player->current_frame()), double(target), 2.0);
                    target = bg.player->current_frame();
                    expect_picture_is_frame(a, video, target, "scrub bar click");
                    EXPECT_LT(screen_vs_picture(w, a), 12.0);
                    test_support::type_key(w, XK_Left);
                    next();
                    break;
                case 2:  // Left: one frame back
                    if (since < 15 || waiting_for(new_picture_shown)) break;
                    EXPECT_EQ(bg.player->current_frame(), target - 1);
                    expect_picture_is_frame(a, video, target - 1, "left arrow");
                    glfwSetCursorPos(w, bar_x(0.25f), bar_y);  // hover: the preview shows a thumbnail
                    next();
                    break;
                case 3:
                    if (since < 5) break;
                    EXPECT_TRUE(std::ranges::any_of(bg.thumb_textures, [](const auto& t) { return t.has_value(); }))
                        << "the hover preview made a thumbnail texture";
                    target = 15;  // round(59 × 0.25)
                    press_at(w, bar_x(0.25f), bar_y);
                    next();
                    break;
                case 4:  // a click where the thumbnail previewed
                    if (since < 20 || waiting_for(new_picture_shown)) break;
                    EXPECT_NEAR(double(bg.player->current_frame()), double(target), 2.0);
                    target = bg.player->current_frame();
                    expect_picture_is_frame(a, video, target, "thumbnail click");
                    test_support::type_key(w, XK_space);
                    next();
                    break;
                case 5:  // Space: playing
                    if (since < 20 || waiting_for(bg.player->current_frame() != target)) break;
                    EXPECT_TRUE(bg.player->is_playing());
                    EXPECT_NE(bg.player->current_frame(), target);
                    test_support::type_key(w, XK_space);
                    next();
                    break;
                case 6:  // Space again: paused, the frame stays
                    if (since == 5) paused_at = bg.player->current_frame();
                    if (since < 25 || waiting_for(steady >= 5)) break;
                    EXPECT_FALSE(bg.player->is_playing());
                    EXPECT_EQ(bg.player->current_frame(), paused_at);
                    expect_picture_is_frame(a, video, paused_at, "paused");
                    // No case open: the close button closes at once.
                    press_at(w, close_x(a), bar_y);
                    next();
                    break;
                case 7:
                    if (since < 5) break;
                    EXPECT_FALSE(bg.active) << "closed without asking";
                    EXPECT_FALSE(a.video.close_confirm_open);
                    a.case_state.current_case = app::CurrentCase{};
                    a.open_video_file(video, 0, 0);
                    next();
                    break;
                case 8:  // with a case open the close button asks; Escape keeps the video
                    if (!ready(a) || since < 5) break;
                    press_at(w, close_x(a), bar_y);
                    next();
                    break;
                case 9:
                    if (since < 5) break;
                    EXPECT_TRUE(a.video.close_confirm_open);
                    EXPECT_TRUE(bg.active);
                    test_support::type_key(w, XK_Escape);
                    next();
                    break;
                case 10:
                    if (since < 5) break;
                    EXPECT_FALSE(a.video.close_confirm_open);
                    EXPECT_TRUE(bg.active) << "Escape only closes the question";
                    a.open_video_file(cut, 0, 0);
                    next();
                    break;
                case 11:
                    if (since < 3) break;
                    a.open_video_file(text, 0, 0);
                    next();
                    break;
                case 12:
                    if (since < 3) break;
                    for (const auto& notice : a.notices.persistent) {
                        if (notice.message_id == "recording-failed") failures.push_back(notice.error);
                    }
                    f.close();
                    break;
            }
        }),
        app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_EQ(step, 12) << "the script ran to its end";
    ASSERT_EQ(failures.size(), 2u);
    for (const auto& e : failures) EXPECT_TRUE(e.starts_with("open: ")) << e;
}

TEST(VideoBackdropOnX, ThePictureIsMadeAtTheDisplayedSizeAndFollowsAResize) {
    if (!test_support::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
    if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
    test_support::PrivateHome home;
    test_support::TempDir dir;
    const auto video = dir / "gravacao.mp4";
    ASSERT_TRUE(test_support::make_test_video(video, 2, 30, kW, kH, "-g 10"));

    int step = 0;
    int since = 0;
    test_support::Deadline step_time;
    int steady = 0;  // frames since the last new picture: the screen shows the newest one
    uint64_t serial = 0, step_serial = 0;  // the newest picture's, and the one when the step began
    app::PixelRectI first;
    // The picture has the displayed size, is the video's frame at that size and is on the screen
    // as it is.
    auto expect_displayed = [](GLFWwindow* w, const app::App& a, const std::filesystem::path& video, uint32_t frame,
                               const char* when) {
        const auto& pic = a.video.background.picture.picture();
        const app::PixelRectI r = displayed_rect(a);
        EXPECT_EQ(pic.width, uint32_t(r.w)) << when;
        EXPECT_EQ(pic.height, uint32_t(r.h)) << when;
        expect_picture_is_frame(a, video, frame, when);
        EXPECT_LT(screen_vs_picture(w, a), 1.0) << when << ": copied to the screen 1:1";
    };
    const auto end = qrv_main::run_window(
        test_support::window_options(),
        test_support::driven(
            [&](app::App& a) {
                a.startup.splash_active = false;
                a.startup.language_prompt.open = false;
                a.open_video_file(video, 0, 0);
            },
            [&](app::App& a, app::FrameContext& f, int) {
                GLFWwindow* w = f.window();
                ++since;
                const uint64_t now_serial = a.video.background.picture.picture().serial;
                steady = now_serial == serial ? steady + 1 : 0;
                serial = now_serial;
                if (since < 20 || steady < 5) return;
                // After the resize and after the seek, the worker's new picture.
                if (step > 0 && serial == step_serial) {
                    if (step_time.passed()) {
                        ADD_FAILURE() << "no new picture in step " << step;
                        f.close();
                    }
                    return;
                }
                const auto next = [&] {
                    ++step, since = 0;
                    step_serial = serial;
                    step_time.restart();
                };
                switch (step) {
                    case 0:  // opened, paused on frame 0
                        if (!a.video.background.picture.ready()) break;
                        ASSERT_TRUE(a.video.software_renderer) << "Xvfb renders on the CPU";
                        first = displayed_rect(a);
                        expect_displayed(w, a, video, 0, "opened");
                        glfwSetWindowSize(w, 900, 640);
                        next();
                        break;
                    case 1:  // smaller window: the paused frame, made again at the new size
                        EXPECT_LT(displayed_rect(a).w, first.w) << "the window shrank";
                        expect_displayed(w, a, video, 0, "resized");
                        recording::native_player::seek_to_frame(*a.video.background.player, 40);
                        next();
                        break;
                    case 2:  // a seek at the new size
                        EXPECT_EQ(a.video.background.player->current_frame(), 40u);
                        expect_displayed(w, a, video, 40, "sought");
                        f.close();
                        break;
                }
            }),
        app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    EXPECT_EQ(step, 2) << "the script ran to its end";
}

// The App's frame alone, so that only the App asks for frames.
class Bare final : public app::FrameHandler {
public:
    using Script = std::function<void(app::App&, app::FrameContext&)>;
    Bare(std::unique_ptr<app::FrameHandler> app, Script script) : app_(std::move(app)), script_(std::move(script)) {}
    void update(app::FrameContext& f) override {
        app_->update(f);
        script_(*static_cast<app::App*>(app_.get()), f);
    }
    [[nodiscard]] std::optional<app::PixelRectI> draw_first() override { return app_->draw_first(); }

private:
    std::unique_ptr<app::FrameHandler> app_;
    Script script_;
};

// While a video plays, its pictures pace the window: each picture brings one frame and the
// frames in between, which would draw nothing new, do not run.
TEST(VideoBackdropOnX, WhilePlayingEachPictureBringsOneFrame) {
    using namespace std::chrono_literals;
    if (!test_support::ffmpeg_available()) GTEST_SKIP() << "no ffmpeg";
    if (!test_support::use_private_display()) GTEST_SKIP() << "no Xvfb";
    test_support::PrivateHome home;
    test_support::TempDir dir;
    const auto video = dir / "gravacao.mp4";
    ASSERT_TRUE(test_support::make_test_video(video, 4, 30, kW, kH, "-g 10"));

    std::optional<app::Clock::time_point> since;  // playing and counting from then on
    const test_support::Deadline run_limit(test_support::kRunLimit);
    int frames = 0;
    uint64_t first_serial = 0, last_serial = 0;
    uint32_t first_index = 0, last_index = 0;
    const auto end = qrv_main::run_window(
        test_support::window_options(),
        [&](const app::CreationContext& c, app::AppInputs in) -> util::Result<std::unique_ptr<app::FrameHandler>> {
            auto made = app::app_factory()(c, std::move(in));
            if (!made) return std::unexpected(made.error());
            auto* a = dynamic_cast<app::App*>(made->get());
            if (a == nullptr) return util::fail("not the application");
            a->startup.splash_active = false;
            a->startup.language_prompt.open = false;
            a->open_video_file(video, 0, 0);
            return std::make_unique<Bare>(std::move(*made), [&](app::App& a, app::FrameContext& f) {
                auto& bg = a.video.background;
                if (run_limit.passed()) {
                    ADD_FAILURE() << "the video did not play";
                    f.close();
                }
                if (!since) {
                    f.request_repaint_after(16ms);
                    if (!bg.active || !bg.picture.ready() || !bg.extractor || !bg.extractor->finished()) return;
                    if (!bg.player->is_playing()) {
                        bg.player->set_playing(true);
                        return;
                    }
                    if (bg.player->current_frame() < 5) return;  // playing for a few pictures
                    since = f.now();
                    first_serial = bg.picture.picture().serial;
                    first_index = bg.player->current_frame();
                    return;
                }
                ++frames;
                last_serial = bg.picture.picture().serial;
                last_index = bg.player->current_frame();
                if (f.now() - *since >= 1500ms) {
                    bg.player->set_playing(false);
                    f.close();
                }
            });
        },
        app::AppInputs{});
    EXPECT_EQ(end.kind, qrv_main::RunEndKind::Closed) << end.text;
    const auto pictures = int(last_serial - first_serial);
    EXPECT_GE(pictures, 20) << "the video played";
    EXPECT_GT(last_index, first_index);
    // One frame for each picture, and the one that ends the count; a stray window event may
    // bring its own.
    EXPECT_LE(frames, pictures + 4) << pictures << " pictures";
}

}  // namespace
