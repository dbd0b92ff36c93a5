/*
 * Centres rows by measuring each one, moving the cursor and then drawing, so `place` must come
 * directly before its item. Along the way it keeps the widest row, which together with the
 * cursor's distance from the starting point gives the extent. Create it in the target window, in
 * the frame that draws the rows, since the constructor reads the cursor there.
 */
#include "ui/widgets/centred_column.hpp"

#include <algorithm>
#include <string>

namespace ui {

namespace {

// At the window's current font scale.
float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

}  // namespace

CentredColumn::CentredColumn() : origin_(ImGui::GetCursorScreenPos()) {}

// The dummy item brings its own item spacing; it is taken out so the gap grows by `points`.
void CentredColumn::space(float points) {
    ImGui::Dummy({0.0f, std::max(0.0f, points - ImGui::GetStyle().ItemSpacing.y)});
}

void CentredColumn::place(float width) {
    const float avail = ImGui::GetContentRegionAvail().x;
    // A row of 100 in 400 available points moves right by 150; one wider than the space stays at
    // the left.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - width) * 0.5f));
    note(width);
}

void CentredColumn::note(float width) { max_width_ = std::max(max_width_, width); }

void CentredColumn::text(std::string_view text, float scale) {
    // Set before measuring, or the text would be centred by its unscaled width.
    ImGui::SetWindowFontScale(scale);
    place(text_width(text));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::SetWindowFontScale(1.0f);
}

void CentredColumn::text_colored(std::string_view text, ImVec4 color, float scale) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    this->text(text, scale);
    ImGui::PopStyleColor();
}

void CentredColumn::text_weak_small(std::string_view text) {
    text_colored(text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled], 0.85f);
}

bool CentredColumn::button(std::string_view label) {
    // ImGui needs a terminated string, which a view does not promise.
    const std::string l(label);
    place(text_width(label) + ImGui::GetStyle().FramePadding.x * 2.0f);
    return ImGui::Button(l.c_str());
}

bool CentredColumn::hyperlink(std::string_view text) {
    place(text_width(text));
    const ImVec4 link{0.35f, 0.62f, 0.95f, 1.0f};
    ImGui::PushStyleColor(ImGuiCol_Text, link);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    // The underline and hand appear only under the mouse, and the early return also keeps clicks
    // elsewhere from counting.
    if (!ImGui::IsItemHovered()) return false;
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine({min.x, max.y}, max, ImGui::GetColorU32(link));
    return ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

void CentredColumn::separator(float spacing) {
    space(spacing);
    ImGui::Separator();
    space(spacing);
}

ImVec2 CentredColumn::extent() const {
    // The height runs to the cursor, so it includes the spacing after the last row.
    return {max_width_, ImGui::GetCursorScreenPos().y - origin_.y};
}

}  // namespace ui
