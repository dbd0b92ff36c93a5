/*
 * Lists the embedded SVG icons one at a time and requests each from the icon cache at the current
 * framebuffer scale.
 */
#include "ui/toolbar/icon_names.hpp"

#include <imgui.h>

#include "resources/embedded.hpp"

namespace ui::toolbar {

std::optional<std::string> SvgIconNames::next() {
    const auto assets = resources::embedded_assets();
    while (position_ < assets.size()) {
        // The position moves past a file before it is tested, so a match is not returned twice;
        // "icons/quadric.svg" loses its six-character prefix.
        const std::string_view path = assets[position_++].path;
        if (path.starts_with("icons/") && path.ends_with(".svg")) return std::string(path.substr(6));
    }
    return std::nullopt;
}

void preload_icons(ToolbarContext& ctx) {
    const double ppp = ImGui::GetIO().DisplayFramebufferScale.x;
    auto names = svg_icon_names();
    while (auto name = names.next()) (void)resources::icon_texture(ctx.icons, *name, ppp, ctx.upload, ctx.atlas.get());
}

}  // namespace ui::toolbar
