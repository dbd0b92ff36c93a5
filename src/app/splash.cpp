// The start-up splash: the embedded picture, centred in the window and slightly translucent
// over the desktop, for the splash's three seconds (the timing is run_splash's).

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/app.hpp"
#include "resources/embedded.hpp"

namespace app {

namespace {

// The GUI's point grid: coordinates are rounded to 1/32 of a point.
float to_grid(float v) { return std::round(v * 32.0f) / 32.0f; }

resources::TextureHandle load_splash_texture() {
    const auto file = resources::get_asset("splash.png");
    // A build without its splash picture is broken; the frame's error report shows this.
    if (!file) throw std::runtime_error("splash.png must exist in resources");
    auto image = resources::decode_image(file->contents);
    if (!image) throw std::runtime_error("splash.png must be a valid image");
    auto texture = resources::upload_texture("splash", *image);
    if (!texture) throw std::runtime_error("splash.png could not be uploaded");
    return *texture;
}

}  // namespace

void App::show_splash(Frame& f) {
    if (f.ctx.window() == nullptr) return;  // no GL context to make the texture in
    if (!startup.splash_texture) startup.splash_texture = load_splash_texture();
    const resources::TextureHandle& tex = *startup.splash_texture;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 min{to_grid(vp->WorkPos.x), to_grid(vp->WorkPos.y)};
    const ImVec2 size{to_grid(vp->WorkSize.x), to_grid(vp->WorkSize.y)};
    const float w = static_cast<float>(tex.width());
    const float h = static_cast<float>(tex.height());
    float s = size.x / w;
    s = std::isnan(s) ? size.y / h : std::min(s, size.y / h);
    s = std::min(s, 1.0f);
    const ImVec2 shown{w * s, h * s};
    auto half = [](float v) { return std::isnan(v) ? 0.0f : std::max(v * 0.5f, 0.0f); };
    const ImVec2 top_left{min.x + half(size.x - shown.x), min.y + half(size.y - shown.y)};

    ImGui::SetNextWindowPos(top_left);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("##splash", nullptr, kFlags)) {
        ImGui::Image(tex.imgui_id(), shown, {0, 0}, {1, 1}, {1, 1, 1, 204.0f / 255.0f});
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

}  // namespace app
