#pragma once
// The seam between the window host (GLFW, OpenGL, the ImGui frame) and the application object.
// The host owns the window and the event loop; each frame it starts an ImGui frame, calls
// FrameHandler::update on the UI thread, renders and presents. Between frames it sleeps until
// input arrives, a worker asks for a repaint (util::request_repaint) or the next repaint
// deadline a handler asked for passes, so an idle program uses no CPU.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/view.hpp"
#include "app/frame/notices.hpp"
#include "app/recording/persisted_state.hpp"
#include "util/result.hpp"

struct GLFWwindow;
struct ImGuiContext;

namespace interaction {
class WindowInputQueue;
}

namespace app {

using Clock = std::chrono::steady_clock;

// What a handler sees of the host in one frame. Window commands (size, position, decorations,
// title) go straight to the GLFW window handle; this object carries what the host itself must
// know: timing, repaint requests and the close request.
class FrameContext {
public:
    FrameContext(GLFWwindow* window, Clock::time_point now, double delta_seconds, uint64_t frame_index,
                 bool close_requested, interaction::WindowInputQueue* input_queue = nullptr)
        : window_(window),
          now_(now),
          delta_(delta_seconds),
          frame_(frame_index),
          close_requested_(close_requested),
          input_queue_(input_queue) {}

    [[nodiscard]] GLFWwindow* window() const { return window_; }
    // The window's key, character and button events not yet taken by a frame; none without a
    // window.
    [[nodiscard]] interaction::WindowInputQueue* input_queue() const { return input_queue_; }
    // Start of this frame.
    [[nodiscard]] Clock::time_point now() const { return now_; }
    // Seconds since the previous frame (0 in the first).
    [[nodiscard]] double delta_seconds() const { return delta_; }
    // 0 in the first frame.
    [[nodiscard]] uint64_t frame_index() const { return frame_; }

    // Run another frame as soon as this one is presented (animations, the splash).
    void request_repaint() { request_repaint_at(now_); }
    // Run a frame no later than `delay` from now; the earliest request of a frame wins.
    void request_repaint_after(Clock::duration delay) { request_repaint_at(now_ + delay); }
    // The same for a delay in seconds computed from input times: a negative or NaN delay asks
    // for the next frame, and a delay is cut to an hour, so no value overflows the clock.
    void request_repaint_after_seconds(double seconds) {
        const double s = seconds > 0.0 ? std::min(seconds, 3600.0) : 0.0;
        request_repaint_after(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)));
    }
    void request_repaint_at(Clock::time_point when) {
        if (!repaint_at_ || when < *repaint_at_) repaint_at_ = when;
    }
    [[nodiscard]] std::optional<Clock::time_point> repaint_at() const { return repaint_at_; }

    // The user asked to close the main window (its close button or the window manager). The
    // window closes after this frame unless the handler cancels it, e.g. to ask first.
    [[nodiscard]] bool close_requested() const { return close_requested_; }
    void cancel_close() { close_requested_ = false; }
    // Closes the main window after this frame.
    void close() { close_requested_ = true; }

private:
    GLFWwindow* window_;
    Clock::time_point now_;
    double delta_;
    uint64_t frame_;
    bool close_requested_;
    interaction::WindowInputQueue* input_queue_;
    std::optional<Clock::time_point> repaint_at_;
};

// The application as the host drives it. Exceptions must not escape update(): the host treats
// one as a program error, reports it and ends the GUI run.
class FrameHandler {
public:
    virtual ~FrameHandler() = default;
    // Builds the UI of one frame between ImGui::NewFrame and ImGui::Render.
    virtual void update(FrameContext& frame) = 0;
    // After ImGui::Render and before the framebuffer is cleared: draws what lies under everything
    // else of this frame and returns the rectangle it filled with opaque pixels, which the host
    // then leaves out of the clear (pixels from the framebuffer's top left). Nothing when it drew
    // nothing.
    [[nodiscard]] virtual std::optional<PixelRectI> draw_first() { return std::nullopt; }
    // Colour the framebuffer is cleared to before the UI is drawn, RGBA 0..1 (not premultiplied;
    // the window has an alpha channel, so alpha below 1 shows the desktop where the compositor
    // supports it).
    [[nodiscard]] virtual std::array<float, 4> clear_color() const { return {0.09f, 0.09f, 0.1f, 1.0f}; }
};

// What the host hands the creator once the window, the OpenGL context and the ImGui context
// exist. The strings are those of glGetString(GL_RENDERER / GL_VERSION).
struct CreationContext {
    GLFWwindow* window = nullptr;
    ImGuiContext* imgui = nullptr;
    std::string gl_renderer;
    std::string gl_version;
};

// Inputs of the application's construction that come from the command line and the launch.
struct AppInputs {
    std::optional<PersistedState> restart_state;  // "--restore-state", or the recorder's resume
    std::optional<std::string> case_to_open;      // "--open-case-id"
    bool locked = false;                      // "--locked"
    bool debug = false;                       // "--debug"
    bool after_update = false;                // "--after-update": first start after an update
    uint8_t background_transparency_perc = 0;
    std::vector<PersistentNotice> notices;    // shown from the first frame on
    // The restart state's file once its content is in `restart_state`: deleted by the first full
    // frame (until then a relaunch with the software renderer may still read it).
    std::optional<std::filesystem::path> handover_file;
};

// Builds the application; called once, on the UI thread, after the window exists. An error is
// reported by the launch as a failed start; it is not a renderer failure.
using AppFactory =
    std::move_only_function<util::Result<std::unique_ptr<FrameHandler>>(const CreationContext&, AppInputs)>;

}  // namespace app
