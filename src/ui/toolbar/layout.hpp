#pragma once
// The main toolbar's size rules as plain functions of their inputs, so that they are tested
// without a GUI context: the icon size, how far the row folds on a narrow window and the widths
// it needs, which groups are folded at a level, and whether the row may be used at all.
// Every length is in points.

#include <cstdint>
#include <optional>

#include "interaction/active_tool.hpp"
#include "interaction/geometry.hpp"

namespace ui::toolbar {

// Side of a toolbar icon: 30, or 20 on a monitor narrower than 1366 physical pixels. Without a
// monitor size (some platforms report none) 30.
[[nodiscard]] float icon_size(std::optional<interaction::PointF> monitor_size, float pixels_per_point);

// Horizontal distance from one icon button to the next: the icon, the button's padding on both
// sides and the row's item spacing of 2.
[[nodiscard]] float button_pitch(float icon_side, float frame_padding_x);

struct FoldLayout {
    unsigned fold_level = 0;  // 0 shows every group inline, 5 folds all five foldable groups
    float narrowest = 0.0f;   // width of the row with every group folded (from x 0)
    float full = 0.0f;        // width with none folded
};

// The fold level for a row whose available width is `available` and whose left edge is at
// `left`, with buttons `pitch` apart; `record_button` adds the record button. A non-finite
// width folds nothing.
[[nodiscard]] FoldLayout fold_layout(float available, float pitch, bool record_button, float left);

// The five foldable groups fold in this order as the level rises.
[[nodiscard]] constexpr bool edit_group_folded(unsigned level) { return level >= 1; }
[[nodiscard]] constexpr bool case_menu_folded(unsigned level) { return level >= 2; }
[[nodiscard]] constexpr bool animations_folded(unsigned level) { return level >= 3; }
[[nodiscard]] constexpr bool drawing_folded(unsigned level) { return level >= 4; }
[[nodiscard]] constexpr bool markers_folded(unsigned level) { return level >= 5; }

// A tool under which the toolbar stays usable: nothing in hand, or an element merely selected.
// Any request of the toolbar leaves such a selection first.
[[nodiscard]] bool is_selection_tool(interaction::ActiveTool t);

// The row may be used: no placement or drawing tool in hand, no blocking dialog open and the
// canvas not locked.
[[nodiscard]] bool toolbar_enabled(interaction::ActiveTool t, bool dialog_open, bool read_only);

// The offset group's flash after a marker placement moved the 360° marker.
struct OffsetFlash {
    bool on = false;        // "360°" drawn red in this frame
    bool finished = false;  // clear the start time
    bool repaint = false;   // run the next frame without waiting for input
};
[[nodiscard]] OffsetFlash offset_flash(std::optional<double> started, double now);

}  // namespace ui::toolbar
