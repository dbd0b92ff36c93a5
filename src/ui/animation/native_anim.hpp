#pragma once
// The engine animation's own renderer: a thread that advances the crank angle from the wall
// clock (or holds the manual angle), fetches the strip for that angle from its GifReader,
// scales it up to the reserved rectangle when that is larger, draws the cylinder badges into it
// and hands the finished frame to the UI thread, which uploads it as a texture and draws it in
// the rectangle the animation area reserved. The animation so runs at its own pace whatever the
// GUI's frame rate is, and the UI thread only places it and copies a few values per frame.
//
// Three parties share two blocks, each behind its own mutex and never both held at once:
//   - the UI thread writes the speed, the manual angle and the manual flag into AnimControl and
//     the target size into AnimFrameBuffer, and takes each new frame;
//   - the render thread writes the current angle and renders into AnimFrameBuffer;
//   - destroy sets stop and joins the thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "ui/animation/badges.hpp"
#include "ui/animation/scale.hpp"
#include "util/gif_reader.hpp"

namespace ui::native_anim {

struct AnimControl {
    std::mutex mutex;
    double speed = 0.0;          // rpm, from the UI
    double manual_angle = 0.0;   // degrees, from the UI
    double current_angle = 0.0;  // degrees, the angle of the last pass (render thread)
    bool manual = false;
    bool stop = false;
};

struct AnimFrameBuffer {
    std::mutex mutex;
    std::vector<uint8_t> pixels = std::vector<uint8_t>{0, 0, 0, 255};  // source size, opaque RGBA
    BadgeCache badges;
    int32_t target_width = 1, target_height = 1;  // the reserved rectangle in pixels (UI)
    int32_t source_width = 0, source_height = 0;  // size of `pixels`
    bool valid = false;  // a frame has been rendered
    bool dirty = false;  // the target size changed: render even if the frame index did not
    double frame_angle = 0.0;     // the crank angle the pixels show
    uint64_t generation = 0;      // counts rendered frames
    uint64_t taken_generation = 0;  // the last generation the UI took
};

// Set by the animation window while one of its widgets is pressed or dragged or a popup is
// open; read by the render thread.
[[nodiscard]] std::atomic<bool>& anim_ui_busy();

// A rectangle in the window's pixels.
struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct RenderOptions {
    std::span<const uint8_t> font;                 // DejaVu Sans for the badge numbers
    double min_frame_seconds = 1.0 / 60.0;         // at most one frame per display refresh
    std::function<void()> frame_ready;             // wakes the UI for a new frame
};

class NativeAnimWindow {
public:
    NativeAnimWindow() = default;
    NativeAnimWindow(const NativeAnimWindow&) = delete;
    NativeAnimWindow& operator=(const NativeAnimWindow&) = delete;
    ~NativeAnimWindow();

    std::shared_ptr<AnimFrameBuffer> frame_buffer;
    std::shared_ptr<AnimControl> control;
    PixelRect placed;   // the last rectangle given; 0 × 0 at creation
    bool shown = true;  // drawn in the reserved rectangle

    std::thread render_thread;
};

// Starts the renderer with its own reader at `speed` rpm; nothing when its thread cannot start.
[[nodiscard]] std::unique_ptr<NativeAnimWindow> anim_child_window_create(double speed,
                                                                         util::gif_reader::GifReader reader,
                                                                         RenderOptions options);

// Stops the render thread and waits for it to end (within one pass); the handle is dead after.
// Safe to call more than once.
void destroy_anim_child(NativeAnimWindow& w);

// Places the animation: a new rectangle is stored and a new size becomes the frame buffer's
// target, marked dirty so that the next pass renders at that size.
void place(NativeAnimWindow& w, PixelRect r);

// Writes the UI's settings for the next pass.
void set_control(NativeAnimWindow& w, double speed, double manual_angle, bool manual);
// The angle of the render thread's last pass.
[[nodiscard]] double current_angle(NativeAnimWindow& w);

// True when QUORVALEN_ANIM_GUI is set (an empty value counts) to valid UTF-8: the window then
// draws the frames itself. Read once per process.
[[nodiscard]] bool anim_gui_env_flag();

// What the render thread keeps between passes.
class Renderer {
public:
    Renderer(util::gif_reader::GifReader reader, std::span<const uint8_t> font)
        : reader_(std::move(reader)), font_(font) {}

    // One pass: advances the angle by `dt` seconds (or takes the manual angle) and writes it
    // back, then renders when the frame index or the target size changed, the UI took the
    // previous frame and `may_render` allows it (pacing). True when a frame was rendered.
    bool pass(AnimControl& control, AnimFrameBuffer& fb, double dt, bool may_render);

    [[nodiscard]] const util::gif_reader::GifReader& reader() const { return reader_; }

private:
    util::gif_reader::GifReader reader_;
    std::span<const uint8_t> font_;
    std::optional<uint32_t> last_index_;
    BilinearScaler scaler_;
};

}  // namespace ui::native_anim
