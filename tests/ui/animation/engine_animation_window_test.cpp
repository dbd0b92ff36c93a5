// The engine animation window without a renderer: loading (and a load that dies), playing and
// pausing, the hosted render thread's frames and the angle read back from them, and closing.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "support/deadline.hpp"
#include "ui/animation/engine_animation_dialog.hpp"
#include "ui/headless_imgui.hpp"
#include "util/engine_frames.hpp"

namespace {

using namespace ui;
namespace dlg = ui::engine_animation_dialog;

int write_out(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::vector<uint8_t>*>(gif->UserData)->insert(
        static_cast<std::vector<uint8_t>*>(gif->UserData)->end(), data, data + n);
    return n;
}

// A 720-frame GIF of 60 × 40 whose frame i is filled with palette index i % 256 (red i % 256).
std::vector<uint8_t> small_engine_gif() {
    std::vector<uint8_t> out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, write_out, &err);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i) colours[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), 0, 0};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, 60, 40, 8, 0, map);
    GifFreeMapObject(map);
    std::vector<GifPixelType> row(60);
    for (int f = 0; f < 720; ++f) {
        EGifPutImageDesc(gif, 0, 0, 60, 40, false, nullptr);
        std::fill(row.begin(), row.end(), static_cast<GifPixelType>(f % 256));
        for (int y = 0; y < 40; ++y) EGifPutLine(gif, row.data(), 60);
    }
    EGifCloseFile(gif, &err);
    return out;
}

class EngineAnimationWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::vector<uint8_t> gif = small_engine_gif();
        util::gif_reader::install_engine_gif_source(
            {[](std::string_view) -> std::optional<std::span<const uint8_t>> { return std::span<const uint8_t>(gif); },
             util::gif_reader::EngineFrameCache(std::nullopt, "test")});
    }

    ui_testing::HeadlessImGui imgui;
    EngineAnimationState s;
    EngineAnimationEnv env;
    int texture_updates = 0;
    std::optional<uint8_t> native_shown;  // red of cylinder 1's cell in the last native frame taken
    int repaints = 0;
    double time = 0.0;

    EngineAnimationWindow() {
        env.work_area = app::WorkArea{0, 0, 1280, 800};
        env.repaint_after = [this](double) { ++repaints; };
        env.update_texture = [this](std::optional<resources::TextureHandle>& t, const std::string& name, uint32_t w,
                                    uint32_t h, std::span<const uint8_t> rgba) {
            EXPECT_EQ(rgba.size(), static_cast<size_t>(w) * h * 4);
            ++texture_updates;
            if (name == "engine_anim_native") native_shown = rgba[(2 * static_cast<size_t>(w) + 50) * 4];
            t = resources::TextureHandle(77, w, h, name, {});
            return true;
        };
        env.render.min_frame_seconds = 0.0;
    }
    ~EngineAnimationWindow() override { dlg::close(s); }

    void frame(bool escape = false) {
        env.now = std::chrono::steady_clock::now();
        env.input_time = time;
        imgui.frame([&] {
            app::DialogWindowFrame w(false);
            if (escape) ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = true;
            dlg::show_viewport(w, s, env);
        });
        ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = false;
    }
    // Frames until the load has answered (the worker runs on its own thread).
    void until_loaded() {
        for (const test_support::Deadline patience; !patience.passed() && s.load_receiver;) {
            frame();
            if (s.load_receiver) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(s.load_receiver);
    }
};

TEST_F(EngineAnimationWindow, OpensPlayingLoadsFitsAndHostsTheRenderThread) {
    s.speed_rpm = 60;
    dlg::open(s);
    EXPECT_TRUE(s.open);
    EXPECT_FALSE(s.manual);
    EXPECT_EQ(s.firing_order_choices.front(), "1, 3, 4, 2");
    until_loaded();
    ASSERT_TRUE(s.reader);
    EXPECT_EQ(s.reader->cylinders(), 4u);
    EXPECT_EQ(s.fit_passes, 1) << "the arrival frame was the first fitting frame";
    frame();
    EXPECT_EQ(s.fit_passes, 0);
    ASSERT_TRUE(s.fitted_size);
    EXPECT_GE(s.fitted_size->x, 240.0f + 16.0f) << "four cells of 60 points and the margin";
    EXPECT_FALSE(s.native_window) << "fitting frames are drawn by the window";

    // Hosted from now on: the render thread draws, the window takes its frames and reads the
    // crank angle of the frame it took.
    for (const test_support::Deadline patience; !patience.passed() && !s.native_texture;) {
        time += 0.016;
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(s.native_window);
    ASSERT_TRUE(s.native_texture);
    ASSERT_TRUE(native_shown);
    EXPECT_GT(s.angle, 0.0);
    EXPECT_EQ(s.reader->base_index(static_cast<int32_t>(s.angle)) % 256, *native_shown)
        << "the angle read back is the one of the frame on the screen";

    // Pause: the manual angle starts at the angle shown, and the render thread holds it.
    s.manual = true;
    s.manual_angle = 250;
    frame();
    EXPECT_TRUE(test_support::wait_until([&] { return ui::native_anim::current_angle(*s.native_window) == 250.0; }))
        << "the render thread's next pass takes the manual angle";
    frame();
    EXPECT_EQ(ui::native_anim::current_angle(*s.native_window), 250.0);

    frame(true);  // Escape
    EXPECT_FALSE(s.open);
    EXPECT_FALSE(s.native_window) << "destroyed, its thread joined";
    EXPECT_FALSE(s.reader);
}

TEST_F(EngineAnimationWindow, WindowDrawnClockAdvancesFromTheSecondFrame) {
    dlg::open(s);
    until_loaded();
    s.fit_passes = 0;
    s.native_window.reset();
    s.speed_rpm = 30;  // 180° per second
    s.last_frame_time.reset();
    s.angle = 0;
    // Drive the clock step without hosting: the window draws while no render thread exists.
    time = 10.0;
    env.gui_drawn = true;
    frame();
    EXPECT_EQ(s.angle, 0.0) << "the first frame only records the time";
    time = 10.5;
    frame();
    EXPECT_DOUBLE_EQ(s.angle, 90.0);
    EXPECT_TRUE(s.frame_texture);
    EXPECT_EQ(s.uploaded_frame, s.reader->base_index(90));
    const int uploads = texture_updates;
    frame();  // same time, same frame: no new upload
    EXPECT_EQ(texture_updates, uploads);
}

TEST_F(EngineAnimationWindow, LoadThatEndsWithoutAResultIsAFailure) {
    s.open = true;
    auto [tx, rx] = util::make_channel<LoadMessage>();
    s.load_receiver = std::move(rx);
    frame();
    EXPECT_TRUE(s.load_receiver) << "still loading while the worker lives";
    { auto gone = std::move(tx); }  // the worker dies without sending
    frame();
    EXPECT_FALSE(s.load_receiver);
    EXPECT_FALSE(s.reader);
    EXPECT_EQ(s.fit_passes, 0);
}

TEST_F(EngineAnimationWindow, PlayPauseCarryTheAngle) {
    s.manual = false;
    s.angle = 123.7;
    s.last_frame_time = 5.0;
    dlg::toggle_play(s);
    EXPECT_TRUE(s.manual);
    EXPECT_EQ(s.manual_angle, 123.7);
    EXPECT_EQ(dlg::angle_label(s.displayed_angle()), "123°");
    s.manual_angle = 300;
    dlg::toggle_play(s);
    EXPECT_FALSE(s.manual);
    EXPECT_EQ(s.angle, 300);
    EXPECT_FALSE(s.last_frame_time) << "the next frame only records the time";
    EXPECT_EQ(dlg::angle_label(std::nan("")), "0°");
    EXPECT_EQ(dlg::angle_label(-0.5), "0°");
}

TEST_F(EngineAnimationWindow, NoLoadWithoutAFiringOrder) {
    s.firing_order_choices.clear();
    s.firing_order_index = 0;
    dlg::start_animation_worker(s);
    EXPECT_FALSE(s.load_receiver) << "no firing order selected: no load";
}

}  // namespace
