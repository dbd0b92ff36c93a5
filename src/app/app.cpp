#include "app/app.hpp"

#include <imgui.h>

#include "app/app_create.hpp"
#include "interaction/imgui_input_adapter.hpp"
#include "util/logging.hpp"

namespace app {

App::App(const AppInputs& inputs)
    : background_alpha(static_cast<float>(100 - std::min<int>(inputs.background_transparency_perc, 100)) / 100.0f) {
    canvas.canvas_locked = inputs.locked;
}

void App::update(FrameContext& frame) {
    FrameInput input;
    input.canvas = interaction::imgui_input::read_frame({});
    input.time = input.canvas.time;
    input.delta = frame.delta_seconds();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    input.viewport_size = {size.x, size.y};
    run_frame(frame, input);
    if (canvas_output.cursor) interaction::imgui_input::apply_cursor(*canvas_output.cursor);
    if (canvas_output.clipboard_text) interaction::imgui_input::set_clipboard_text(*canvas_output.clipboard_text);
}

void App::run_frame(FrameContext& ctx, const FrameInput& input) {
    canvas_output = {};
    Frame f{ctx, input};
    run_frame_steps(*this, f);
}

std::array<float, 4> App::clear_color() const {
    float alpha = background_alpha;
    if (startup.splash_active) {
        alpha = 0.0f;
    } else if (video.background_active) {
        alpha = 0.01f;
    }
    return {0.0f, 0.0f, 0.0f, alpha};
}

AppFactory app_factory() {
    return [](const CreationContext&, AppInputs inputs) -> util::Result<std::unique_ptr<FrameHandler>> {
        // The canvas faces are baked into the toolkit's atlas here: the painter draws with them.
        auto services = StartupServices::system();
        services.build_font_faces = false;
        auto app = App::create(std::move(inputs), services);
        if (!app) return std::unexpected(std::move(app).error());
        if (auto fonts = (*app)->load_canvas_fonts(); !fonts) {
            // The canvas can still take input; it only stays unpainted.
            util::logger("app").warn("canvas fonts: {}", fonts.error());
        }
        return std::unique_ptr<FrameHandler>(std::move(*app));
    };
}

}  // namespace app
