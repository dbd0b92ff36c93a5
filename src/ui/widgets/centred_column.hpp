#pragma once
// A column of rows centred horizontally in the window's content area, laid out top to bottom.
// ImGui lays out from the left; each row is placed by its width before it is drawn. The column
// remembers the extent of its rows, so a dialog can fit its window to them.

#include <string_view>

#include <imgui.h>

namespace ui {

class CentredColumn {
public:
    CentredColumn();

    // Vertical space of `points`.
    void space(float points);
    // Places the cursor for a row `width` points wide; draw the row right after.
    void place(float width);

    // Rows of one item each.
    void text(std::string_view text, float scale = 1.0f);
    void text_colored(std::string_view text, ImVec4 color, float scale = 1.0f);
    void text_weak_small(std::string_view text);
    [[nodiscard]] bool button(std::string_view label);
    // A text that looks and acts like a link: true when clicked.
    [[nodiscard]] bool hyperlink(std::string_view text);
    void separator(float spacing);

    // The rows' bounding size so far, in points.
    [[nodiscard]] ImVec2 extent() const;

private:
    void note(float width);

    ImVec2 origin_;        // content start, screen coordinates
    float max_width_ = 0;  // widest row
};

}  // namespace ui
