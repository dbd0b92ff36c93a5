#pragma once
// The item buttons of the markers, drawing and animations groups. Each group's function adds its
// buttons one after another in the current row and turns a click into the button's flag; the
// same function serves the group inline and inside its popup when it is folded.

#include <span>

#include "ui/toolbar/toolbar_actions.hpp"
#include "ui/toolbar/toolbar_state.hpp"

namespace ui::toolbar {

struct ToolbarItem {
    const char* tooltip_id;
    const char* icon;
    bool ToolbarActions::*flag;
};

// Adds one icon button per item, in order.
void add_items(ToolbarContext& ctx, ToolbarActions& actions, std::span<const ToolbarItem> items);

void toolbar_marker_items(ToolbarContext& ctx, ToolbarActions& actions);
void toolbar_draw_items(ToolbarContext& ctx, ToolbarActions& actions);
void toolbar_animation_items(ToolbarContext& ctx, ToolbarActions& actions);

}  // namespace ui::toolbar
