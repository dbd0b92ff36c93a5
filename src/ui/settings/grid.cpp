#include "ui/settings/grid.hpp"

#include <imgui.h>

#include <cmath>

#include "i18n/messages.hpp"

namespace ui::settings_grid {

namespace {

// The value column's widgets share one width, so the grid's columns stay put between frames.
constexpr float kWidgetWidth = 260.0f;
// Notes are drawn smaller than the labels.
constexpr float kNoteScale = 0.88f;

void wrapped(const std::string& text, float scale) {
    // The width still available in the window from here: the value column is as wide as its
    // widest cell, so the column's own width would hold every note at the minimum.
    const float available = ImGui::GetWindowContentRegionMax().x - ImGui::GetCursorPosX();
    const float width = note_width(available, ImGui::GetStyle().ItemSpacing.x);
    ImGui::BeginGroup();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::SetWindowFontScale(scale);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopStyleColor();
    // The scope takes the note's width even when its text is shorter.
    ImGui::Dummy(ImVec2(width, 0.0f));
    ImGui::EndGroup();
}

}  // namespace

bool begin(const char* id) {
    // Cell padding is applied on both sides of a cell: 5 + 5 between columns, 3 + 3 between rows.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5.0f, 3.0f));
    const bool shown = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX);
    ImGui::PopStyleVar();
    return shown;
}

void end() { ImGui::EndTable(); }

void label_row(std::string_view message_id) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(i18n::messages::tr_display(message_id).c_str());
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(kWidgetWidth);
}

void continuation_row() {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
}

void separator_row() {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Separator();
    ImGui::TableNextColumn();
    ImGui::Separator();
}

void checkbox(const char* id, bool& value) { ImGui::Checkbox(id, &value); }

std::string slider_with_suffix(std::string_view suffix) {
    std::string f = "%.0f";
    for (char c : suffix) {
        if (c == '%') f += '%';
        f += c;
    }
    return f;
}

bool int_slider(const char* id, double& v, double lo, double hi, std::string_view suffix) {
    const std::string format = slider_with_suffix(suffix);
    double shown = v;
    const bool changed = ImGui::SliderScalar(id, ImGuiDataType_Double, &shown, &lo, &hi, format.c_str(),
                                             ImGuiSliderFlags_AlwaysClamp);
    // Whole steps: the value under the pointer rounded to the nearest integer.
    v = std::clamp(std::round(shown), lo, hi);
    return changed;
}

float note_width(float available, float item_spacing) { return std::clamp(available - item_spacing, 200.0f, 520.0f); }

void note(std::string_view message_id) { wrapped(i18n::messages::tr_display(message_id), kNoteScale); }

void dim_wrapped_text(const std::string& text) { wrapped(text, 1.0f); }

}  // namespace ui::settings_grid
