// Steps 1 to 6 of the frame: the first frame's icons, the splash, the main window's size after
// it, the native window, the window state a restart handed over, and pulling the window to the
// front when the start asked for it.

#include "app/frame/main_window.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "app/app.hpp"
#include "util/saturate.hpp"

namespace app {

namespace {

int to_screen(float points, float pixels_per_point) {
    const float d = pixels_per_point > 0.5f ? pixels_per_point : 1.0f;
    return util::saturating_cast<int>(points * d);
}

void set_outer_position(GLFWwindow* w, ImVec2 pos, float ppp) {
    // GLFW places the content area; the frame's left and top edges come before it.
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(w, &left, &top, &right, &bottom);
    glfwSetWindowPos(w, to_screen(pos.x, ppp) + left, to_screen(pos.y, ppp) + top);
}

// The window's restored rectangle (its frame included, in screen pixels), then its show state:
// maximised or minimised as it was, else normal.
void apply_placement(GLFWwindow* w, const WindowPlacementSnapshot& p) {
    constexpr uint32_t kShowMinimized = 2, kShowMaximized = 3, kShowMinNoActive = 7;
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(w, &left, &top, &right, &bottom);
    const int64_t width = int64_t{p.normal_right} - p.normal_left - left - right;
    const int64_t height = int64_t{p.normal_bottom} - p.normal_top - top - bottom;
    if (width > 0 && height > 0) {
        glfwSetWindowPos(w, p.normal_left + left, p.normal_top + top);
        glfwSetWindowSize(w, static_cast<int>(std::min<int64_t>(width, 1'000'000)),
                          static_cast<int>(std::min<int64_t>(height, 1'000'000)));
    }
    if (p.show_cmd == kShowMaximized) glfwMaximizeWindow(w);
    if (p.show_cmd == kShowMinimized || p.show_cmd == kShowMinNoActive) glfwIconifyWindow(w);
}

}  // namespace

void set_window_inner_size(GLFWwindow* w, ImVec2 size, float ppp) {
    glfwSetWindowSize(w, std::max(1, to_screen(size.x, ppp)), std::max(1, to_screen(size.y, ppp)));
}

void set_window_content_position(GLFWwindow* w, ImVec2 pos, float ppp) {
    glfwSetWindowPos(w, to_screen(pos.x, ppp), to_screen(pos.y, ppp));
}

ImVec2 splash_inner_size(ImVec2 image_px) {
    return {std::max(image_px.x + 128.0f, 960.0f), std::max(image_px.y + 128.0f, 240.0f)};
}

WindowRect main_window_rect(const WorkArea& wa) {
    const ImVec2 size{wa.width * 0.7f, wa.height * 0.7f};
    return {{wa.x + (wa.width - size.x) * 0.5f, wa.y + (wa.height - size.y) * 0.5f}, size};
}

// A start with the splash rasterises the toolbar icons on a worker meanwhile; the frames upload
// them into the toolbar's cache once they are ready. Without the splash the toolbar shows in the
// first frame and makes its icons itself.
void App::first_frame_setup(Frame& f) {
    if (startup.icon_rasters.is_running()) {
        (void)adopt_icon_rasters(startup.icon_rasters, toolbar.context.icons, toolbar.context.upload,
                                 toolbar.context.atlas.get());
    }
    if (startup.first_frame_done) return;
    startup.first_frame_done = true;
    if (f.ctx.window() == nullptr || !startup.splash_active) return;  // no GL context, or no time to win
    startup.icon_rasters = start_icon_raster(ImGui::GetIO().DisplayFramebufferScale.x);
}

void App::run_splash(Frame& f) {
    if (!startup.splash_started) startup.splash_started = f.ctx.now();
    GLFWwindow* w = f.ctx.window();
    const float ppp = f.input.screen.pixels_per_point;
    if (startup.splash_phase == SplashPhase::Unsized) {
        show_splash(f);
        if (w != nullptr && !startup.splash_texture && !startup.splash_unavailable) {
            f.ctx.request_repaint();  // the window is sized to the picture once it is decoded
            return;
        }
        if (w != nullptr && startup.splash_texture) {  // without a picture the window keeps its size
            const ImVec2 size = splash_inner_size({static_cast<float>(startup.splash_texture->width()),
                                                   static_cast<float>(startup.splash_texture->height())});
            set_window_inner_size(w, size, ppp);
            if (const auto wa = f.input.screen.work_area()) {
                set_outer_position(w, {wa->x + (wa->width - size.x) * 0.5f, wa->y + (wa->height - size.y) * 0.5f}, ppp);
            }
        }
        startup.splash_phase = SplashPhase::Timed;
    } else {
        const float elapsed =
            std::max(0.0f, std::chrono::duration<float>(f.ctx.now() - *startup.splash_started).count());
        if (elapsed < kSplashSeconds) {
            show_splash(f);
            // A still picture: the next frame is due when its time is up (a worker that
            // finishes meanwhile wakes the loop itself). Drawing it continuously cost a second
            // of CPU at every start on a software renderer.
            f.ctx.request_repaint_after_seconds(kSplashSeconds - elapsed);
            return;
        }
        startup.splash_active = false;
        startup.splash_texture.reset();
        if (w != nullptr) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
        startup.splash_phase = SplashPhase::Ended;
    }
    f.ctx.request_repaint();
}

void App::size_main_window(Frame& f) {
    if (startup.splash_phase != SplashPhase::Ended) return;
    const auto wa = f.input.screen.work_area();
    if (!wa) {
        f.ctx.request_repaint();
        return;
    }
    if (GLFWwindow* w = f.ctx.window()) {
        const WindowRect r = main_window_rect(*wa);
        const float ppp = f.input.screen.pixels_per_point;
        set_window_inner_size(w, r.size, ppp);
        set_outer_position(w, r.position, ppp);
    }
    startup.splash_phase = SplashPhase::Unsized;
    toolbar.fit_toolbar_once = true;  // the toolbar widens the window once to its full row
}

// The GLFW window stands for the native handle. Nothing is hooked: removing the maximise box
// while the system moves or sizes the window works around a behaviour of another platform's
// move loop; under X11 the window manager moves and sizes the window.
void App::take_window_handle(Frame& f) {
    if (startup.window_handle == nullptr) startup.window_handle = f.ctx.window();
}

void App::apply_pending_window_state(Frame& f) {
    GLFWwindow* w = f.ctx.window();
    if (startup.pending_decorations) {
        if (w != nullptr) glfwSetWindowAttrib(w, GLFW_DECORATED, GLFW_TRUE);
        startup.pending_decorations = false;
    }
    if (startup.pending_placement) {
        if (w == nullptr) {
            f.ctx.request_repaint();  // applied once the window exists
        } else {
            apply_placement(w, *startup.pending_placement);
            startup.pending_placement.reset();
            startup.pending_maximize = false;
        }
    }
    if (startup.pending_maximize) {
        if (w != nullptr) glfwMaximizeWindow(w);
        startup.pending_maximize = false;
    }
}

// Asks the window manager to raise and focus the window, one attempt per frame; when every
// attempt has failed, asks for the user's attention instead (the taskbar entry flashes).
void App::bring_to_front(Frame& f) {
    if (startup.focus_attempts == 0) return;
    GLFWwindow* w = startup.window_handle;
    if (w != nullptr) {
        if (glfwGetWindowAttrib(w, GLFW_FOCUSED) == GLFW_TRUE) {
            startup.focus_attempts = 0;
            return;
        }
        if (glfwGetWindowAttrib(w, GLFW_ICONIFIED) == GLFW_TRUE) glfwRestoreWindow(w);
        glfwFocusWindow(w);
        if (glfwGetWindowAttrib(w, GLFW_FOCUSED) == GLFW_TRUE) {
            startup.focus_attempts = 0;
            return;
        }
    }
    --startup.focus_attempts;
    if (startup.focus_attempts == 0 && w != nullptr) glfwRequestWindowAttention(w);
    f.ctx.request_repaint();
}

}  // namespace app
