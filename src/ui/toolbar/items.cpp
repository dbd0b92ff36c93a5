/*
 * Turns a table of items into a row of buttons; a click sets the item's flag through its member
 * pointer, and no flag is cleared here.
 */
#include "ui/toolbar/items.hpp"

#include <string>

#include "ui/toolbar/draw_helpers.hpp"
#include "ui/toolbar/icon_button.hpp"

namespace ui::toolbar {

void add_items(ToolbarContext& ctx, ToolbarActions& actions, std::span<const ToolbarItem> items) {
    for (const ToolbarItem& item : items) {
        const std::string tooltip = text(item.tooltip_id);
        if (icon_button(ctx, item.icon, tooltip).clicked) actions.*item.flag = true;
    }
}

}  // namespace ui::toolbar
