// The start-up splash: the embedded picture, centred in the window and slightly translucent
// over the desktop, for the splash's three seconds (the timing is run_splash's). The picture is
// decoded on a worker; the splash shows from the frame that finds it ready. Without a usable
// picture the splash shows nothing and its three seconds run all the same.

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.hpp"
#include "resources/embedded.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

// The GUI's point grid: coordinates are rounded to 1/32 of a point.
float to_grid(float v) { return std::round(v * 32.0f) / 32.0f; }

util::Result<resources::RgbaImage> decode_splash() {
    const auto file = resources::get_asset("splash.png");
    if (!file) return util::fail("splash.png is not among the resources");
    return util::context(resources::decode_image(file->contents, resources::kEmbeddedPngRules), "splash.png");
}

void give_up_splash(StartupState& startup, const std::string& why) {
    util::logger("app::splash").warn("splash picture unavailable: {}", why);
    startup.splash_unavailable = true;
}

// The splash texture once its picture is decoded: the worker "splash-decode" decodes it, the
// frame that finds it done uploads it. A picture that cannot be had is logged and given up.
bool splash_texture_ready(StartupState& startup) {
    if (startup.splash_texture) return true;
    if (startup.splash_unavailable) return false;
    if (!startup.splash_decoding.is_running()) {
        SplashSource source = startup.splash_source ? startup.splash_source : SplashSource(decode_splash);
        startup.splash_decoding = SplashDecodeJob::start("splash-decode", std::move(source));
    }
    auto image = startup.splash_decoding.poll();
    if (!image) return false;
    if (!*image) {
        give_up_splash(startup, image->error());
        return false;
    }
    auto texture = resources::upload_texture("splash", **image);
    if (!texture) {
        give_up_splash(startup, "the texture could not be made");
        return false;
    }
    startup.splash_texture = std::move(*texture);
    return true;
}

}  // namespace

void App::show_splash(Frame& f) {
    if (f.ctx.window() == nullptr) return;  // no GL context to make the texture in
    if (!splash_texture_ready(startup)) return;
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
