// The markers group's items: the template's degree markers, horizontal markers and
// reluctor-wheel markers.

#include <array>

#include "ui/toolbar/items.hpp"

namespace ui::toolbar {

namespace {

using A = ToolbarActions;

// The order here is the order of the buttons, inline and in the popup alike. The count is tied to
// fold_layout: folding replaces these six buttons with one, which is why its button count drops
// from 14 to 9 at the last level. Adding or removing an entry means changing the counts there too.
constexpr std::array<ToolbarItem, 6> kMarkerItems{{
    {"insert-default-vertical-markers", "p_vert.svg", &A::insert_default_vertical_markers},
    {"insert-vertical-marker", "sec_vert.svg", &A::insert_vertical_marker},
    {"insert-default-horizontal-markers", "p_horiz.svg", &A::insert_default_horizontal_markers},
    {"insert-horizontal-marker", "sec_horiz.svg", &A::insert_horizontal_marker},
    {"insert-primary-reluctor-wheel-marker", "primary-reluctor-wheel-markers.svg",
     &A::insert_primary_reluctor_wheel_marker},
    {"insert-intermediate-reluctor-wheel-marker", "intermediate-reluctor-wheel-markers.svg",
     &A::insert_intermediate_reluctor_wheel_marker},
}};

}  // namespace

void toolbar_marker_items(ToolbarContext& ctx, ToolbarActions& actions) { add_items(ctx, actions, kMarkerItems); }

}  // namespace ui::toolbar
