/*
 * Draws a small borderless window in the middle of the canvas with a spinner above a label. The
 * window function places and styles the box, the next one groups the body, and the last one lays
 * out the two items. Nothing is kept between calls, so the overlay is visible just in the frames
 * that call it.
 */
#include "app/cases/loading_overlay.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "i18n/messages.hpp"
#include "ui/widgets/dialog_layout.hpp"

namespace app {

namespace {

constexpr float kSpinnerSize = 28.0f;
constexpr float kLabelSize = 14.0f;

}  // namespace

void show_case_loading_overlay(const interaction::RectF& canvas) {
    // The pivot of 0.5, 0.5 puts the window's own centre on this point, so it stays centred when a
    // longer translation widens the auto-sized box.
    ImGui::SetNextWindowPos({(canvas.min.x + canvas.max.x) * 0.5f, (canvas.min.y + canvas.max.y) * 0.5f},
                            ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(20, 20, 20, 235));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {24.0f, 18.0f});
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    // End is due even when Begin returns false, so it stands outside the condition; the style pops
    // then balance the two pushes.
    if (ImGui::Begin("##case_loading_overlay", nullptr, kFlags)) open_case_loading_overlay();
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

void open_case_loading_overlay() {
    ImGui::BeginGroup();
    open_case_loading_content();
    ImGui::EndGroup();
}

void open_case_loading_content() {
    const std::string label = i18n::messages::tr_display("open-case-loading");
    ImGui::SetWindowFontScale(kLabelSize / ImGui::GetFontSize());
    const float label_w = ImGui::CalcTextSize(label.c_str()).x;
    // The wider item sets the column and the other is centred in it: with a label 100 wide the
    // spinner moves right by 36 and the label by 0.
    const float width = std::max(label_w, kSpinnerSize);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - kSpinnerSize) * 0.5f);
    ui::spinner(kSpinnerSize * 0.5f);
    // The clamp keeps the height from going negative when the style's item spacing exceeds 8.
    ImGui::Dummy({0.0f, std::max(0.0f, 8.0f - ImGui::GetStyle().ItemSpacing.y)});
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - label_w) * 0.5f);
    // The "%s" keeps a percent sign in a translation from being read as a format.
    ImGui::TextColored({1, 1, 1, 1}, "%s", label.c_str());
    ImGui::SetWindowFontScale(1.0f);
}

}  // namespace app
