/*
 * Places, identifies and draws the parts of small floating toolbars. A caller opens an area with
 * begin_toolbar_area, adds the swatches, picker and separators, and then calls end_toolbar_area in
 * either case, because ImGui's Begin needs its End even after returning false. The placement and
 * stepping helpers make no ImGui calls and depend on their arguments alone. No state is kept here:
 * an area's last size is read back from ImGui under its identity string.
 */
#include "ui/edit_toolbars/shared.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace ui {

canvas::Vec2 toolbar_position(canvas::Vec2 anchor, float rise, const canvas::CanvasTransform& view) {
    const canvas::Vec2 p = view.map(anchor);
    return {p.x, std::max(p.y - rise, 0.0f)};
}

canvas::Vec2 keep_inside_window(canvas::Vec2 pos, canvas::Vec2 size, canvas::Vec2 window) {
    // The inner max keeps the upper bound at 0 or more, since std::clamp needs low <= high. With x
    // 900, width 300 and window width 1000 the result is 700; with width 1200 it is 0.
    return {std::clamp(pos.x, 0.0f, std::max(window.x - size.x, 0.0f)),
            std::clamp(pos.y, 0.0f, std::max(window.y - size.y, 0.0f))};
}

std::string toolbar_id(std::string_view name, size_t index, uint32_t selection_generation) {
    return fmt::format("##{}-{}-{}", name, index, selection_generation);
}

std::optional<double> stepper_change(double shown, const StepperInput& in, StepperRange range, double epsilon) {
    double working = shown;
    // A later line overrides an earlier one, so plus wins over a drag and a drag over minus. A
    // step at the limit gives the shown value back: 50 + 1 with max 50 stays 50 and counts as no
    // change.
    if (in.minus) working = std::max(shown - range.step, range.min);
    if (in.dragged) working = *in.dragged;
    if (in.plus) working = std::min(shown + range.step, range.max);
    const bool changed = std::fabs(working - shown) > epsilon || in.dragged.has_value();
    if (!changed) return std::nullopt;
    return std::clamp(working, range.min, range.max);
}

std::optional<util::Rgba8> edit_toolbar_palette(util::Rgba8 current) {
    std::optional<util::Rgba8> chosen;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < kPresetColors.size(); ++i) {
        const util::Rgba8 c = kPresetColors[i];
        if (i > 0) ImGui::SameLine(0.0f, 2.0f);
        // The swatches share one label, so the pushed index keeps their ImGui identities apart.
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::InvisibleButton("##swatch", ImVec2(16, 16))) chosen = c;
        ImGui::PopID();
        const ImVec2 a = ImGui::GetItemRectMin();
        const ImVec2 b = ImGui::GetItemRectMax();
        dl->AddRectFilled(a, b, IM_COL32(c.r, c.g, c.b, c.a), 2.0f);
        if (c == current) dl->AddRect(a, b, IM_COL32(255, 255, 255, 255), 2.0f, 0, 2.0f);
        else dl->AddRect(a, b, IM_COL32(160, 160, 160, 255), 2.0f, 0, 1.0f);
    }
    return chosen;
}

std::optional<util::Rgba8> color_edit_button(const char* id, util::Rgba8 current) {
    float rgba[4] = {current.r / 255.0f, current.g / 255.0f, current.b / 255.0f, current.a / 255.0f};
    if (!ImGui::ColorEdit4(id, rgba, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                         ImGuiColorEditFlags_AlphaBar)) {
        return std::nullopt;
    }
    // Adding 0.5 rounds to the nearest byte instead of cutting off: 0.5 gives 127.5 + 0.5 = 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return util::Rgba8{byte(rgba[0]), byte(rgba[1]), byte(rgba[2]), byte(rgba[3])};
}

void row_separator() {
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine(0.0f, 6.0f);
}

bool begin_toolbar_area(const std::string& id, canvas::Vec2 pos) {
    // A new area is measured in a hidden first frame, so the size is known before it shows.
    canvas::Vec2 size;
    if (const ImGuiWindow* last = ImGui::FindWindowByName(id.c_str())) size = {last->Size.x, last->Size.y};
    const ImVec2 window = ImGui::GetMainViewport()->Size;
    const canvas::Vec2 at = keep_inside_window(pos, size, {window.x, window.y});
    ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    return ImGui::Begin(id.c_str(), nullptr, flags);
}

bool end_toolbar_area() {
    // Asked before End, while the area is still the current window. The two Allow flags keep it
    // hovered during a drag on a control or while a popup is open.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                                ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                                ImGuiHoveredFlags_AllowWhenBlockedByPopup);
    ImGui::End();
    return hovered;
}

}  // namespace ui
