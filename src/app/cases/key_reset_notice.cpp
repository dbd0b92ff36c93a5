/*
 * Chooses, measures and draws the notice about case data that can no longer be opened. A caller
 * turns the storage mode into a body id, adds up the height from text it has measured, and draws
 * the contents into the current ImGui window. Drawing goes top to bottom in one group, with a font
 * scale of its own for title, body and button, and returns the scale to 1 at the end.
 */
#include "app/cases/key_reset_notice.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "i18n/messages.hpp"

namespace app {

namespace {

constexpr float kMargin = 22.0f;
constexpr float kTitleSize = 17.0f;
constexpr float kBodySize = 14.0f;
constexpr float kButtonSize = 15.0f;
const ImVec2 kButton{160.0f, 32.0f};

// Moves the cursor so that an item `item` wide sits in the middle of `width`.
void centred_x(float item, float width) {
    // A 160 wide button in a 496 wide column moves right by 168; an item as wide as the column or
    // wider stays at the left edge.
    if (width > item) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - item) * 0.5f);
}

}  // namespace

std::string_view key_reset_body_id(std::optional<settings::CaseStorageMode> mode) {
    // An empty mode compares unequal to LocalOnly and so gets the cloud text.
    return mode == settings::CaseStorageMode::LocalOnly ? "cases-key-reset-body-local" : "cases-key-reset-body-cloud";
}

float key_reset_height(float title_height, float body_height, float item_spacing) {
    // Five items stacked in a column (title, gap, body, gap, button) have four item spacings
    // between them.
    return title_height + body_height + 142.0f + 4.0f * item_spacing;
}

void key_reset_notice(std::string_view body_id, bool& open) {
    using i18n::messages::tr_display;
    // Read before any scaling: GetFontSize includes the window scale, so reading it again later
    // would compound the factors.
    const float base = ImGui::GetFontSize();
    ImGui::SetCursorPos({ImGui::GetCursorPosX() + kMargin, ImGui::GetCursorPosY() + kMargin});
    ImGui::BeginGroup();
    // The cursor already stands past the left margin, so only the right one is taken off: 540
    // available at the start leaves 518 here and a column of 496.
    const float width = ImGui::GetContentRegionAvail().x - kMargin;

    const std::string title = tr_display("cases-key-reset-title");
    ImGui::SetWindowFontScale(kTitleSize / base);
    const float title_width = std::min(width, ImGui::CalcTextSize(title.c_str(), nullptr, false, width).x);
    // Taken before centring moves the cursor, so that the title wraps at the column's right edge
    // and not beyond it.
    const float left = ImGui::GetCursorPosX();
    centred_x(title_width, width);
    ImGui::PushTextWrapPos(left + width);
    ImGui::TextUnformatted(title.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy({0, 12});

    ImGui::SetWindowFontScale(kBodySize / base);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(tr_display(body_id).c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy({0, 20});

    ImGui::SetWindowFontScale(kButtonSize / base);
    centred_x(kButton.x, width);
    if (ImGui::Button(tr_display("cases-key-reset-ok").c_str(), kButton)) open = false;
    ImGui::SetWindowFontScale(1.0f);
    ImGui::EndGroup();
}

}  // namespace app
