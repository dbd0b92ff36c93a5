#pragma once
// Folded toolbar groups: the group button that stands in for a whole group on a narrow window
// (an icon button with a small downward triangle) and the popup below it that holds the group's
// buttons in one row. The open popup is kept in ToolbarContext::popups, one at a time, by an id
// derived from the group's id source alone, so it is recognised wherever the button lands.

#include <functional>
#include <string_view>

#include <imgui.h>

#include "ui/toolbar/icon_button.hpp"
#include "ui/toolbar/toolbar_state.hpp"

namespace ui::toolbar {

// The popup id of a group: a hash of `id_source` alone, not of the enclosing scope.
[[nodiscard]] ImGuiID popup_id(std::string_view id_source);

struct GroupButtonResponse {
    ButtonResponse button;
    ImGuiID popup = 0;
};

// The group's icon button with its triangle. A click toggles the group's popup before this
// returns: it closes it when it is the open popup, else opens it in place of any other.
GroupButtonResponse group_button(ToolbarContext& ctx, std::string_view id_source, std::string_view icon,
                                 std::string_view tooltip);

// Opens `popup` in place of any other when it is not open, else closes it.
void toggle_popup(PopupMemory& memory, ImGuiID popup);

// What closes an open popup, besides Escape and a second click on its button.
enum class PopupClosing {
    AnyClick,      // any click once it has been shown for a frame, its own buttons included
    ClickOutside,  // a click outside it once it has been shown for a frame
};

// When `popup` is the open popup, shows it below the anchor rectangle (top-left on the anchor's
// bottom-left corner, at least as wide as the anchor, above everything else) with `content`
// laid out in one row with an item spacing of 2, then closes it by `closing`.
void show_group_popup(ToolbarContext& ctx, ImGuiID popup, ImVec2 anchor_min, ImVec2 anchor_max, PopupClosing closing,
                      const std::function<void()>& content);

}  // namespace ui::toolbar
