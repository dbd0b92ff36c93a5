/*
 * Lays out dialog bodies with ImGui and sizes their windows to the result. Grid rows go between
 * begin_grid and end_grid, each started by grid_label. Once the body is measured,
 * fit_window_to_content resizes the current window and keeps the fitted size in that window's
 * state storage, where later frames compare against it.
 */
#include "ui/widgets/dialog_layout.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/widgets/dialog_viewport.hpp"

namespace ui {

bool begin_grid(const char* id) {
    // Cell padding applies on both sides of a cell: 5 + 5 between columns, 3 + 3 between rows.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 3.0f));
    const bool shown = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX);
    ImGui::PopStyleVar();
    return shown;
}

void end_grid() { ImGui::EndTable(); }

void grid_label(const char* text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::TableNextColumn();
}

void fit_window_to_content(ImVec2 content, ImVec2 extra, bool fit) {
    // The size last fitted to, in the window's own storage.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID fitted = ImGui::GetID("##fitted");
    const ImGuiID fitted_w = ImGui::GetID("##fitted-w");
    const ImGuiID fitted_h = ImGui::GetID("##fitted-h");
    // Counts only after a first fit: until then a call with `fit` false does nothing. After
    // fitting 300 x 120, a content of 300 x 140 fits again; a change of `extra` alone does not.
    const bool changed = storage->GetBool(fitted) &&
                         (storage->GetFloat(fitted_w) != content.x || storage->GetFloat(fitted_h) != content.y);
    if (!fit && !changed) return;
    storage->SetBool(fitted, true);
    storage->SetFloat(fitted_w, content.x);
    storage->SetFloat(fitted_h, content.y);
    app::resize_window_about_centre(app::dialog_outer_size(ImVec2(content.x + extra.x, content.y + extra.y)));
}

void spinner(float radius) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float thickness = radius * 0.25f;
    ImGui::Dummy(ImVec2(radius * 2.0f, radius * 2.0f));
    const ImVec2 centre(pos.x + radius, pos.y + radius);
    const float start = static_cast<float>(std::fmod(ImGui::GetTime() * 6.0, 2.0 * std::numbers::pi));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathClear();
    // For radius 8 the stroke is 2 wide and runs along radius 7, so its outer edge ends at 8,
    // within the reserved square.
    dl->PathArcTo(centre, radius - thickness * 0.5f, start, start + std::numbers::pi_v<float> * 1.5f, 24);
    dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, thickness);
}

void framed_content(const char* id, ImVec2 margin, const std::function<void()>& body) {
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    // The child already starts inside the window's own padding, so only the remainder is added:
    // margin 20 with padding 8 gives 12, and a margin below the padding adds 0.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        {std::max(0.0f, margin.x - pad.x), std::max(0.0f, margin.y - pad.y)});
    ImGui::BeginChild(id, {0.0f, 0.0f}, false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoBackground |
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Popped before `body` runs, so that child windows inside it get the normal padding.
    ImGui::PopStyleVar();
    body();
    ImGui::EndChild();
}

float font_scale_for(float points) { return points / ImGui::GetFont()->FontSize; }

}  // namespace ui
