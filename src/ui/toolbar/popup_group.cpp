// The first part of the groups row: markers, the pressure-waveform overlays button (never
// folded), drawing and animations.

#include <string>

#include "ui/toolbar/draw_helpers.hpp"
#include "ui/toolbar/group_button.hpp"
#include "ui/toolbar/groups.hpp"
#include "ui/toolbar/items.hpp"
#include "ui/toolbar/layout.hpp"

namespace ui::toolbar {

namespace {

// What a group needs in order to fold: an ID, the look of its single button, and the function that
// fills the popup. That function is the one used inline, so both forms offer the same items.
struct FoldedGroup {
    const char* id_source;
    const char* icon;
    const char* tooltip_id;
    void (*items)(ToolbarContext&, ToolbarActions&);
};

constexpr FoldedGroup kMarkers{"markers", "p_vert.svg", "toolbar-group-markers", toolbar_marker_items};
constexpr FoldedGroup kDrawing{"draw", "text.svg", "toolbar-group-draw", toolbar_draw_items};
constexpr FoldedGroup kAnimations{"anim", "engine-icon.svg", "toolbar-group-animations", toolbar_animation_items};

// Draws the group's button first, because the popup is placed by that button's rectangle. The
// lambda captures by reference and must not be kept beyond this call.
void folded(ToolbarContext& ctx, ToolbarActions& actions, const FoldedGroup& g) {
    const std::string tooltip = text(g.tooltip_id);
    const GroupButtonResponse b = group_button(ctx, g.id_source, g.icon, tooltip);
    show_group_popup(ctx, b.popup, b.button.min, b.button.max, PopupClosing::AnyClick,
                     [&] { g.items(ctx, actions); });
}

}  // namespace

// One disabled scope covers both forms of each group. Groups fold from the right: level 3 folds
// only the animations here, level 4 the drawing group too, and level 5 all three.
void toolbar_popup_group(ToolbarContext& ctx, ToolbarActions& actions, bool groups_enabled, unsigned fold_level) {
    ImGui::BeginDisabled(!groups_enabled);
    if (markers_folded(fold_level)) {
        folded(ctx, actions, kMarkers);
    } else {
        toolbar_marker_items(ctx, actions);
    }
    if (icon_button(ctx, "quadric.svg", text("pressure-waveform-overlays")).clicked) {
        actions.pressure_waveform_overlays = true;
    }
    if (drawing_folded(fold_level)) {
        folded(ctx, actions, kDrawing);
    } else {
        toolbar_draw_items(ctx, actions);
    }
    if (animations_folded(fold_level)) {
        folded(ctx, actions, kAnimations);
    } else {
        toolbar_animation_items(ctx, actions);
    }
    ImGui::EndDisabled();
}

}  // namespace ui::toolbar
