/*
 * Turns the crank angle and renders frames on a separate thread, one short pass after another,
 * until stop is set. Each pass copies the settings out of AnimControl, writes the new angle back
 * and then renders only if there is something new to show and the UI has taken the previous frame.
 * That handshake rests on two counters: a render raises generation, and no further frame is made
 * until taken_generation has caught up. The UI-side functions only exchange values under the
 * mutexes, except destroy_anim_child, which waits for the thread.
 */
#include "ui/animation/native_anim.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "util/background_job.hpp"
#include "util/saturate.hpp"
#include "util/utf8.hpp"

namespace ui::native_anim {

namespace {

// The angle advances every pass, while rendering is held back separately by min_frame_seconds.
constexpr auto kPassSleep = std::chrono::milliseconds(4);

// The renderer is taken by value, so the reader belongs to this thread, and the shared pointers
// keep both blocks alive while it runs.
void run_native_anim(Renderer renderer, std::shared_ptr<AnimFrameBuffer> fb, std::shared_ptr<AnimControl> control,
                     double min_frame_seconds, std::function<void()> frame_ready) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    // Set an hour back so that pacing lets the first pass render.
    auto last_render = last - std::chrono::hours(1);
    for (;;) {
        {
            std::lock_guard lock(control->mutex);
            if (control->stop) break;
        }
        const auto now = Clock::now();
        // Measured from pass start to pass start, so rendering and sleeping time count towards the
        // turning.
        const double dt = now > last ? std::chrono::duration<double>(now - last).count() : 0.0;
        last = now;
        const bool may_render = std::chrono::duration<double>(now - last_render).count() >= min_frame_seconds;
        if (renderer.pass(*control, *fb, dt, may_render)) {
            last_render = now;
            // Called on the render thread, after pass() has released both mutexes.
            if (frame_ready) frame_ready();
        }
        std::this_thread::sleep_for(kPassSleep);
    }
}

}  // namespace

std::atomic<bool>& anim_ui_busy() {
    static std::atomic<bool> busy{false};
    return busy;
}

bool Renderer::pass(AnimControl& control, AnimFrameBuffer& fb, double dt, bool may_render) {
    double speed = 0, manual_angle = 0;
    bool manual = false;
    {
        // Copies the settings and lets go at once, so the UI is not held up while a frame renders.
        std::lock_guard lock(control.mutex);
        speed = control.speed;
        manual_angle = control.manual_angle;
        manual = control.manual;
    }
    double angle = 0;
    if (manual) {
        angle = manual_angle;
        std::lock_guard lock(control.mutex);
        // Storing the manual angle as the current one lets playing continue from it.
        control.current_angle = angle;
    } else {
        // At 600 rpm a step of 4 ms adds 600 × 6 × 0.004 = 14.4 degrees, so 710 wraps to 4.4.
        double current = 0;
        {
            std::lock_guard lock(control.mutex);
            current = control.current_angle;
        }
        // 360° per revolution / 60 s per minute.
        angle = std::fmod(speed * 6.0 * dt + current, 720.0);
        std::lock_guard lock(control.mutex);
        control.current_angle = angle;
    }
    const int32_t whole = util::saturating_cast<int32_t>(angle);
    const uint32_t index = reader_.base_index(whole);

    bool dirty = false, pending = false;
    {
        std::lock_guard lock(fb.mutex);
        dirty = fb.dirty;
        pending = fb.generation != fb.taken_generation;
    }
    // last_index_ is empty before the first render and then equals no index, so the first pass
    // goes on.
    if (index == last_index_ && !dirty) return false;
    // The UI has not shown the last frame yet, or the display cannot show another so soon:
    // try again at a later pass (the index stays unseen).
    if (pending || !may_render) return false;
    // Marked before rendering: if the steps below give up, the same index is tried again only once
    // the target is dirty. A pass that runs before place() ends this way, and place() then brings
    // the frame back.
    last_index_ = index;

    const auto image = util::gif_reader::frame_for_angle(reader_, whole);
    if (!image) return false;
    // Held to the end, so the UI cannot see a half-drawn frame, and a size change cannot slip in
    // between reading the target and clearing dirty.
    std::lock_guard lock(fb.mutex);
    const int32_t tw = fb.target_width, th = fb.target_height;
    const auto iw = static_cast<int32_t>(image->width), ih = static_cast<int32_t>(image->height);
    // The target starts at 1 × 1, so nothing is rendered until a real rectangle is placed.
    if (tw <= 1 || th <= 1 || iw <= 1 || ih <= 1) return false;
    // Only upscaling is done here; the GPU scales a larger frame down when it draws it.
    const bool keep = tw < iw || th < ih;
    // One smaller side is enough to keep the source size: an 800 × 200 strip stays as it is for a
    // 1200 × 150 target and is scaled up for 1200 × 300.
    const int32_t bw = keep ? iw : tw, bh = keep ? ih : th;
    const size_t bytes = static_cast<size_t>(bw) * bh * 4;
    if (fb.pixels.size() != bytes) fb.pixels.assign(bytes, 0);
    fb.source_width = bw;
    fb.source_height = bh;
    if (bw == iw && bh == ih) {
        copy_opaque(image->bytes.data(), fb.pixels.data(), static_cast<size_t>(iw) * ih);
    } else {
        scaler_.scale(image->bytes.data(), image->width, image->height, fb.pixels.data(), static_cast<uint32_t>(bw),
                      static_cast<uint32_t>(bh));
    }
    draw_badges(fb.pixels.data(), bw, bh, image->width, reader_.cylinders(), fb.badges, font_);
    fb.valid = true;
    fb.dirty = false;
    fb.frame_angle = angle;
    // Makes the frame count as pending until the UI has taken it.
    ++fb.generation;
    return true;
}

NativeAnimWindow::~NativeAnimWindow() { destroy_anim_child(*this); }

std::unique_ptr<NativeAnimWindow> anim_child_window_create(double speed, util::gif_reader::GifReader reader,
                                                           RenderOptions options) {
    auto w = std::make_unique<NativeAnimWindow>();
    w->frame_buffer = std::make_shared<AnimFrameBuffer>();
    w->control = std::make_shared<AnimControl>();
    // Needs no lock, as the thread does not exist yet.
    w->control->speed = speed;
    w->render_thread = util::spawn_named(
        "engine-anim-render",
        [renderer = Renderer(std::move(reader), options.font), fb = w->frame_buffer, control = w->control,
         min = options.min_frame_seconds, ready = std::move(options.frame_ready)]() mutable {
            run_native_anim(std::move(renderer), fb, control, min, ready);
        });
    // The handle is destroyed on this path too, which is harmless because there is no thread to
    // join.
    if (!w->render_thread.joinable()) return nullptr;
    return w;
}

void destroy_anim_child(NativeAnimWindow& w) {
    if (w.control) {
        // The lock ends with this block, before the join; held any longer, it would keep the loop
        // from reading stop and the join would never return.
        std::lock_guard lock(w.control->mutex);
        w.control->stop = true;
    }
    // Joined, so the thread never outlives the handle and its reader is gone when this returns.
    if (w.render_thread.joinable()) w.render_thread.join();
}

void place(NativeAnimWindow& w, PixelRect r) {
    if (r == w.placed) return;
    w.placed = r;
    std::lock_guard lock(w.frame_buffer->mutex);
    // A mere move leaves the frame valid, so only a new size marks it dirty.
    if (w.frame_buffer->target_width != r.width || w.frame_buffer->target_height != r.height) {
        w.frame_buffer->target_width = r.width;
        w.frame_buffer->target_height = r.height;
        w.frame_buffer->dirty = true;
    }
}

void set_control(NativeAnimWindow& w, double speed, double manual_angle, bool manual) {
    // One lock covers all three values, so a pass never mixes old and new settings.
    std::lock_guard lock(w.control->mutex);
    w.control->speed = speed;
    w.control->manual_angle = manual_angle;
    w.control->manual = manual;
}

double current_angle(NativeAnimWindow& w) {
    std::lock_guard lock(w.control->mutex);
    return w.control->current_angle;
}

bool anim_gui_env_flag() {
    static const bool flag = [] {
        const char* v = std::getenv("QUORVALEN_ANIM_GUI");
        return v != nullptr && util::utf8::is_valid(std::string_view(v));
    }();
    return flag;
}

}  // namespace ui::native_anim
