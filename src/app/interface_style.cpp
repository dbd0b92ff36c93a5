#include "app/interface_style.hpp"

#include <imgui.h>

#include "resources/embedded.hpp"

namespace app {

namespace {

// Latin (with the extended blocks Portuguese, Spanish and Italian use), general punctuation
// (dashes, quotes, the ellipsis), the euro, arrows and the weather symbols (the cloud).
const ImWchar kRanges[] = {0x0020, 0x024F, 0x2010, 0x205E, 0x20AC, 0x20AC, 0x2190, 0x21FF, 0x2600, 0x26FF, 0};

}  // namespace

util::Status add_interface_font(ImFontAtlas& atlas) {
    const auto file = resources::get_asset("fonts/DejaVuSans.ttf");
    if (!file || file->contents.empty()) return util::fail("the interface font is not embedded");
    ImFontConfig config;
    // The bytes live in the program's read-only data for its whole run.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 2;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(file->contents.data()),
                                              static_cast<int>(file->contents.size()), kInterfaceFontSize, &config,
                                              kRanges);
    if (font == nullptr) return util::fail("the interface font could not be added");
    ImGui::GetIO().FontDefault = font;
    return {};
}

void apply_interface_style(ImGuiStyle& style) {
    style.Colors[ImGuiCol_WindowBg].w = 1.0f;
    style.Colors[ImGuiCol_PopupBg].w = 1.0f;
    style.WindowRounding = 4.0f;
    style.FrameRounding = 3.0f;
}

}  // namespace app
