#include "app/app.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/app_create.hpp"
#include "app/frame/icon_preload.hpp"
#include "app/frame/interface_style.hpp"
#include "app/frame/screen_info.hpp"
#include "app/video/picture_format.hpp"
#include "interaction/imgui_input_adapter.hpp"
#include "interaction/window_input_queue.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "settings/storage_mode.hpp"
#include "settings/store.hpp"
#include "ui/widgets/viewport_keys.hpp"
#include "util/gpu_adapter_info.hpp"

namespace app {

App::App(const AppInputs& inputs)
    : background_alpha(static_cast<float>(100 - std::min<int>(inputs.background_transparency_perc, 100)) / 100.0f) {
    canvas.canvas_locked = inputs.locked;
    shell.locked_window = inputs.locked;
    capture.strip_collapsed = settings::read([](const settings::Settings& s) { return s.strip_collapsed; });
    shell.debug_title = inputs.debug;
    bind_settings_dialog(inputs.debug);
    // The browser's label and resolution forms open only on a problem the storage mode admits.
    open_case_dialog.may_edit_problem = [this](const std::string& problem_id) { return may_edit_problem(problem_id); };
    // Whether cloud storage lacks an account to send with depends on the mode: the toolbar's
    // figures follow a mode another window saved as soon as a decision here takes it.
    settings::on_case_storage_mode_taken(cases::sync::start_outbox_scan);
    capture.cases = app_case_target(*this);
}

void App::update(FrameContext& frame) {
    FrameInput input;
    std::vector<interaction::WindowInputEvent> events;
    if (interaction::WindowInputQueue* queue = frame.input_queue()) {
        // The dialogs' Escape and Enter also see a key pressed and released since the last frame.
        note_window_key_presses(queue->take_new_key_presses());
        events = queue->take_frame();
        if (!queue->empty()) frame.request_repaint();  // keys made after a click come next frame
    }
    // The window taking the keyboard back: another window may have changed the open case.
    if (std::ranges::any_of(events, [](const interaction::WindowInputEvent& e) {
            return e.kind == interaction::WindowInputEvent::Kind::Focus && e.action == 1;
        })) {
        follow_store();
    }
    input.canvas = interaction::imgui_input::read_frame({}, events);
    input.time = input.canvas.time;
    input.delta = frame.delta_seconds();
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 size = io.DisplaySize;
    input.viewport_size = {size.x, size.y};
    input.screen = read_screen_info(frame.window(), io.DisplayFramebufferScale.x, size);
    input.window_minimized = window_iconified(frame.window());
    run_frame(frame, input);
    cursor_presenter.apply(canvas_output.cursor, frame.window());
    if (canvas_output.clipboard_text) interaction::imgui_input::set_clipboard_text(*canvas_output.clipboard_text);
}

namespace {

// Nothing counts as hovered in this frame, so no tooltip opens over the canvas. A screen copy
// shows the frame before it; a tooltip of the button that asked for the copy would be in it.
void hide_hover() {
    ImGuiContext& g = *GImGui;
    g.HoveredWindow = nullptr;
    g.HoveredWindowUnderMovingWindow = nullptr;
}

// Framebuffer pixels per window unit, as the toolkit's GLFW backend will report it.
double framebuffer_scale(GLFWwindow* window) {
    int w = 0, h = 0, fb_w = 0, fb_h = 0;
    glfwGetWindowSize(window, &w, &h);
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    return w > 0 ? static_cast<double>(fb_w) / w : 1.0;
}

}  // namespace

void App::run_frame(FrameContext& ctx, const FrameInput& input) {
    if (screen_grab_pending() && ImGui::GetCurrentContext() != nullptr) hide_hover();
    canvas_output = {};
    shell.panels.reset(input.viewport_size);
    Frame f{ctx, input};
    run_frame_steps(*this, f);
}

std::array<float, 4> App::clear_color() const {
    float alpha = background_alpha;
    if (startup.splash_active) {
        alpha = 0.0f;
    } else if (video.background.active) {
        alpha = 0.01f;
    }
    return {0.0f, 0.0f, 0.0f, alpha};
}

AppFactory app_factory() {
    return [](const CreationContext& creation, AppInputs inputs) -> util::Result<std::unique_ptr<FrameHandler>> {
        if (!creation.gl_renderer.empty()) {
            util::set_gpu_adapter_info(fmt::format("Gl / {} / {}", creation.gl_renderer, creation.gl_version));
        }
        auto app = App::create(std::move(inputs), StartupServices::system());
        if (!app) return std::unexpected(std::move(app).error());
        (*app)->video.software_renderer = software_renderer(creation.gl_renderer);
        // The toolbar's icons share the font texture, which the window builds after this.
        if (creation.window != nullptr && ImGui::GetCurrentContext() != nullptr) {
            (*app)->toolbar.context.atlas =
                reserve_icon_atlas(*ImGui::GetIO().Fonts, framebuffer_scale(creation.window));
        }
        apply_interface_style(ImGui::GetStyle());
        return std::unique_ptr<FrameHandler>(std::move(*app));
    };
}

}  // namespace app
