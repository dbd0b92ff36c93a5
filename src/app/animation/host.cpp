// Hosting the animation windows, part of the dialog step: the engine animation window and the
// valve-timing simulator with its help window, each in its own dialog window while open; and the
// floating engine view following the drawing's engine configuration.

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app.hpp"
#include "i18n/messages.hpp"
#include "resources/embedded.hpp"
#include "ui/widgets/viewport_keys.hpp"
#include "util/background_job.hpp"

namespace app {

namespace {

// At most one animation frame per refresh of the main window's monitor.
double refresh_seconds(GLFWwindow* window) {
    // GLFW names a monitor only for a full-screen window, so an ordinary window, like a null one,
    // takes the primary monitor's rate.
    GLFWmonitor* monitor = window != nullptr ? glfwGetWindowMonitor(window) : nullptr;
    if (monitor == nullptr) monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    // The fallback of 60 covers no monitor, no video mode and a reported rate of 0, which would
    // otherwise divide by zero below. At 60 Hz the result is about 0.0167 s, at 144 Hz about
    // 0.0069 s.
    const int hz = mode != nullptr && mode->refreshRate > 0 ? mode->refreshRate : 60;
    return 1.0 / hz;
}

std::span<const uint8_t> badge_font() {
    const auto font = resources::get_asset("fonts/DejaVuSans.ttf");
    // A missing font asset gives an empty span instead of an error, so the render settings are
    // still filled in.
    return font ? font->contents : std::span<const uint8_t>{};
}

}  // namespace

void App::host_animation_windows(Frame& f) {
    // Runs ahead of the open checks, so the configuration is followed even while both animation
    // windows are closed.
    dialogs.engine_animation->follow(dialogs.applied_engine_config, canvas.drawing_state.transducer_cylinder);
    DialogPlacements& p = dialogs.placements;

    ui::EngineAnimationState& engine = dialogs.animations.engine;
    if (engine.open) {
        ui::EngineAnimationEnv env;
        env.work_area = f.input.screen.work_area();
        env.now = f.ctx.now();
        env.input_time = f.input.time;
        env.pixels_per_point = f.input.screen.pixels_per_point;
        // Holds the frame by reference, so it must not be called once this frame has ended. The
        // repaint callback in the render settings below captures nothing and has no such limit.
        env.repaint_after = [&f](double s) { f.ctx.request_repaint_after_seconds(s); };
        env.update_texture = ui::gl_update_texture;
        env.render = {badge_font(), refresh_seconds(f.ctx.window()), [] { util::request_repaint(); }};
        env.gui_drawn = ui::native_anim::anim_gui_env_flag();
        // The body borrows env, a local of this block, so it has to run before the block ends.
        show_dialog_window({ui::engine_animation_dialog::kViewportId, i18n::messages::tr_display("engine-animation"),
                            ui::engine_animation_dialog::inner_size(engine)},
                           f.input.screen, p, engine.open,
                           [&](DialogWindowFrame& w) { ui::engine_animation_dialog::show_viewport(w, engine, env); });
    }

    ui::WavesDialogState& waves = dialogs.animations.waves;
    const resources::TextureUploader upload = resources::upload_texture;
    if (waves.open) {
        show_dialog_window({ui::waves_animation_dialog::kViewportId, i18n::messages::tr_display("waves-animation"),
                            ui::waves_animation_dialog::kInnerSize},
                           f.input.screen, p, waves.open, [&](DialogWindowFrame& w) {
            const bool escape = viewport_key_pressed(ImGuiKey_Escape);
            // Only Escape and the close request are passed here; the help window below also takes
            // Enter.
            const ui::DialogKeys keys{.escape = escape, .close_requested = w.close_requested()};
            ui::waves_animation_dialog::show_viewport(w, waves, keys, upload);
        });
    }
    // The open flag is tested again after the simulator's body has run, so a simulator closed in
    // this frame takes its help window with it at once. Help is not shown without the simulator.
    if (waves.open && waves.help_open) {
        show_dialog_window({ui::waves_animation_dialog::kHelpViewportId, i18n::messages::tr_display("help"),
                            ui::waves_animation_dialog::kHelpInnerSize},
                           f.input.screen, p, waves.help_open, [&](DialogWindowFrame& w) {
            const bool escape = viewport_key_pressed(ImGuiKey_Escape);
            const bool enter = viewport_key_pressed(ImGuiKey_Enter);
            ui::waves_animation_dialog::waves_help_body(
                waves, ui::DialogKeys{.escape = escape, .enter = enter, .close_requested = w.close_requested()});
        });
    }
}

}  // namespace app
