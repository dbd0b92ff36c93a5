// The edit group: undo, redo, remove an element and clear the drawing.

#include <string>

#include "ui/toolbar/draw_helpers.hpp"
#include "ui/toolbar/group_button.hpp"
#include "ui/toolbar/groups.hpp"
#include "ui/toolbar/layout.hpp"

namespace ui::toolbar {

namespace {

void edit_buttons(ToolbarContext& ctx, ToolbarActions& a, bool undo_enabled, bool redo_enabled) {
    if (icon_button_enabled(ctx, "undo.svg", text("undo"), undo_enabled).clicked) a.undo = true;
    if (icon_button_enabled(ctx, "redo.svg", text("redo"), redo_enabled).clicked) a.redo = true;
    if (icon_button(ctx, "delete.svg", text("remove-element")).clicked) a.remove_element = true;
    if (icon_button(ctx, "trash.svg", text("clear")).clicked) a.clear = true;
}

}  // namespace

void toolbar_edit_group(ToolbarContext& ctx, ToolbarActions& actions, bool groups_enabled, bool toolbar_enabled,
                        bool undo_available, bool redo_available, unsigned fold_level) {
    ImGui::BeginDisabled(!groups_enabled);
    const bool undo_enabled = undo_available && toolbar_enabled;
    const bool redo_enabled = redo_available && toolbar_enabled;
    if (!edit_group_folded(fold_level)) {
        edit_buttons(ctx, actions, undo_enabled, redo_enabled);
    } else {
        const std::string tooltip = text("toolbar-group-edit");
        const GroupButtonResponse b = group_button(ctx, "edit", "undo.svg", tooltip);
        // Undo can be clicked several times in a row: only a click outside closes this popup.
        show_group_popup(ctx, b.popup, b.button.min, b.button.max, PopupClosing::ClickOutside,
                         [&] { edit_buttons(ctx, actions, undo_enabled, redo_enabled); });
    }
    ImGui::EndDisabled();
}

}  // namespace ui::toolbar
