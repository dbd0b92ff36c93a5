#pragma once
// The toolbar's buttons: every one is a square picture of one size (ToolbarContext::icon_side)
// drawn from an embedded icon, with its tooltip while enabled and the read-only hint while
// disabled; a missing icon gives a "?" button in its place. Each button is placed to the right
// of the previous one in the current row.

#include <string_view>

#include <imgui.h>

#include "interaction/canvas_state.hpp"
#include "ui/toolbar/toolbar_state.hpp"

namespace ui::toolbar {

struct ButtonResponse {
    bool clicked = false;
    bool hovered = false;
    ImVec2 min;  // the button's rectangle, screen points
    ImVec2 max;
};

// A button enabled as the current scope is. `disabled_hover`, when not empty, is shown besides
// the read-only hint while the button is disabled.
ButtonResponse icon_button(ToolbarContext& ctx, std::string_view icon, std::string_view tooltip,
                           std::string_view disabled_hover = {});

// The same with its own enabled flag (inside an enabled scope; a disabled scope wins).
ButtonResponse icon_button_enabled(ToolbarContext& ctx, std::string_view icon, std::string_view tooltip, bool enabled,
                                   std::string_view disabled_hover = {});

// The read-only lock at the right end of the toolbar, never disabled: shown selected while the
// canvas is locked, a click switches the lock (locking first leaves the active tool). Returns the
// button's width.
float lock_toggle(ToolbarContext& ctx, interaction::CanvasState& canvas);

// The height of a toolbar icon button: the icon and the button's vertical padding.
[[nodiscard]] float button_height(const ToolbarContext& ctx);

}  // namespace ui::toolbar
