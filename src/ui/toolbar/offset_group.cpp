// The About button and the 360° offset group at the end of the groups row.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "ui/toolbar/draw_helpers.hpp"
#include "ui/toolbar/groups.hpp"
#include "ui/toolbar/icon_button.hpp"

namespace ui::toolbar {

namespace {

constexpr float kOffsetBoxWidth = 58.0f;
constexpr int32_t kOffsetLimit = 999;

void set_offset(elements::DrawingState& d, int32_t value) {
    d.degree_offset_360 = value;
    d.reposition_vertical_markers();
}

// The offset moved by `step` and kept within ±999 (a drawing read from a file may hold any value).
int32_t stepped(int32_t offset, int32_t step) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{offset} + step, -kOffsetLimit, kOffsetLimit));
}

// Hover texts of this group show only while it is enabled.
void enabled_hover_text(const std::string& t) {
    if (!scope_disabled()) hover_text(t);
}

// A small text button of `height` at the cursor; true when clicked.
bool small_button(const char* label, float width, float height) {
    return ImGui::Button(label, ImVec2(width, height));
}

}  // namespace

void toolbar_about_button(ToolbarContext& ctx, bool groups_enabled, bool& about) {
    ImGui::BeginDisabled(!groups_enabled);
    if (icon_button(ctx, "about_us.svg", text("about")).clicked) about = true;
    ImGui::EndDisabled();
}

void toolbar_offset_group(ToolbarContext& ctx, bool groups_enabled, elements::DrawingState& d, bool flash_on) {
    ImGui::BeginDisabled(!groups_enabled);
    const float h = button_height(ctx);
    const float h10 = 10.0f;  // row heights of the font at 10 and 11 points
    const float h11 = 11.0f;
    const float row_h = std::max(h11, 14.0f);
    const float pad = std::round(std::max(0.0f, (h - h10 - row_h) * 0.5f) * 32.0f) / 32.0f;
    const std::string group_text = text("toolbar-group-offset");
    const std::string reset_text = group_text + "\n" + text("toolbar-offset-reset-hint");

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(kOffsetBoxWidth, h));  // the box is exactly 58 wide and a button high
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, 0.0f));

    {
        ScopedFontSize font(10.0f);
        const float w = ImGui::CalcTextSize("360°").x + 4.0f;
        ImGui::SetCursorScreenPos(ImVec2(origin.x + (kOffsetBoxWidth - w) * 0.5f, origin.y + pad));
        if (flash_on) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 0, 0, 255));
        const bool reset = small_button("360°", w, h10);
        if (flash_on) ImGui::PopStyleColor();
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        enabled_hover_text(reset_text);
        if (reset && d.degree_offset_360 != 0) set_offset(d, 0);
    }
    {
        ScopedFontSize font(11.0f);
        const float bw = ImGui::CalcTextSize("<").x + 4.0f;
        const float dw = kOffsetBoxWidth - 2.0f * bw - 4.0f;
        const float y = origin.y + pad + h10;
        ImGui::SetCursorScreenPos(ImVec2(origin.x, y));
        if (small_button("<", bw, row_h)) set_offset(d, stepped(d.degree_offset_360, -1));
        enabled_hover_text(group_text);
        ImGui::SameLine();
        int value = d.degree_offset_360;
        ImGui::SetNextItemWidth(dw);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, (row_h - ImGui::GetFontSize()) * 0.5f));
        if (ImGui::DragInt("##offset_360", &value, 1.0f, -kOffsetLimit, kOffsetLimit, "%d",
                           ImGuiSliderFlags_AlwaysClamp) &&
            value != d.degree_offset_360) {
            set_offset(d, value);
        }
        ImGui::PopStyleVar();
        enabled_hover_text(group_text);
        ImGui::SameLine();
        if (small_button(">", bw, row_h)) set_offset(d, stepped(d.degree_offset_360, 1));
        enabled_hover_text(group_text);
    }
    ImGui::PopStyleVar(2);
    ImGui::EndGroup();
    ImGui::SameLine();
    ImGui::EndDisabled();
}

}  // namespace ui::toolbar
