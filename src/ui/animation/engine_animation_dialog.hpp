#pragma once
// The engine animation window: one drawing per cylinder side by side, each shifted in its
// four-stroke cycle by the selected firing order, turning at a chosen speed or stopped at a
// crank angle set by hand. Opened from the toolbar's animations group; the dialog host shows it
// while `open` is set, with show_viewport as its body.
//
// The animation is a GifReader built on a worker for the chosen cylinder count and firing order.
// The window draws the frames itself while it fits its size to a new animation, and when
// QUORVALEN_ANIM_GUI is set; otherwise a render thread of its own (native_anim.hpp) draws them
// and the window only places it and reads the crank angle back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "interaction/geometry.hpp"
#include "resources/texture.hpp"
#include "ui/animation/native_anim.hpp"
#include "ui/animation/texture.hpp"
#include "ui/widgets/dialog_viewport.hpp"
#include "util/channel.hpp"
#include "util/gif_reader.hpp"

namespace ui {

using LoadMessage = std::optional<util::gif_reader::GifReader>;

struct EngineAnimationState {
    std::optional<double> last_frame_time;                   // input time of the last clock step
    std::optional<resources::TextureHandle> frame_texture;   // "engine_anim", window-drawn frames
    std::optional<uint32_t> uploaded_frame;                  // frame index in frame_texture
    std::optional<util::Receiver<LoadMessage>> load_receiver;
    std::optional<std::chrono::steady_clock::time_point> last_interaction;
    std::optional<util::gif_reader::GifReader> reader;
    double angle = 0.0;  // degrees while playing, [0, 720)
    double speed_rpm = 30.0;
    double manual_angle = 0.0;
    std::optional<ImVec2> fitted_size;     // inner size the window last fitted itself to
    std::optional<interaction::RectF> animation_rect;  // the reserved rectangle of the last hosted frame
    std::unique_ptr<native_anim::NativeAnimWindow> native_window;
    std::optional<resources::TextureHandle> native_texture;  // the render thread's last frame taken
    std::vector<std::string> firing_order_choices;
    bool open = false;
    uint32_t cylinders = 4;
    uint32_t firing_order_index = 0;
    bool manual = true;
    bool resize_pending = false;
    bool recentre_pending = false;
    uint8_t fit_passes = 0;

    // The crank angle the window shows: the manual angle while paused.
    [[nodiscard]] double displayed_angle() const { return manual ? manual_angle : angle; }
};

// What one frame of the window needs from outside.
struct EngineAnimationEnv {
    std::optional<app::WorkArea> work_area;  // none while the monitor size is unknown
    std::chrono::steady_clock::time_point now;
    double input_time = 0.0;   // the GUI's clock, seconds
    float pixels_per_point = 1.0f;
    std::function<void(double seconds)> repaint_after;  // 0: the next frame
    TextureUpdate update_texture;
    native_anim::RenderOptions render;  // for a new render thread
    bool gui_drawn = false;             // anim_gui_env_flag
};

namespace engine_animation_dialog {

inline constexpr uint64_t kViewportId = 0x5156'0000'0000'0a20ULL;
inline const ImVec2 kInnerSize{400.0f, 300.0f};

// The toolbar entry: open, playing from 0°, re-centred, the choices reloaded and a load started.
void open(EngineAnimationState& s);

// `firing_order_choices` from the preset map for `cylinders`; the first one selected.
void load_firing_order_choices(EngineAnimationState& s);

// Drops the current animation and starts loading the one for the selection on a worker. No load
// without a selected firing order.
void start_animation_worker(EngineAnimationState& s);

// The window's inner size for the dialog host: the fitted size, else 400 × 300.
[[nodiscard]] ImVec2 inner_size(const EngineAnimationState& s);

// One frame of the window (the dialog host's body).
void show_viewport(app::DialogWindowFrame& w, EngineAnimationState& s, const EngineAnimationEnv& env);

// The rows of controls, the separator and the animation area; `fitting` lays everything out at
// its natural size.
void show_contents(EngineAnimationState& s, const EngineAnimationEnv& env, bool fitting);

// The animation area (last section of the contents).
void show_animation_area(EngineAnimationState& s, const EngineAnimationEnv& env, bool fitting);

// The Play/Pause button: pausing keeps the angle as the manual angle; playing continues from the
// manual angle with a fresh clock.
void toggle_play(EngineAnimationState& s);
// The angle row's label: the angle truncated toward zero and "°" (not a number shows 0).
[[nodiscard]] std::string angle_label(double degrees);

// Closes the window: its animation, texture and render thread go.
void close(EngineAnimationState& s);

// The numbered markers over a strip of `cylinders` cells in `rect`, at opacity `alpha`.
void paint_cylinder_badges(ImDrawList& dl, const interaction::RectF& rect, uint32_t cylinders, uint8_t alpha);

}  // namespace engine_animation_dialog

}  // namespace ui
