// The animations group's items: the running engine and the valve-timing simulator.

#include <array>

#include "ui/toolbar/items.hpp"

namespace ui::toolbar {

namespace {

using A = ToolbarActions;

constexpr std::array<ToolbarItem, 2> kAnimationItems{{
    {"engine-animation", "engine-icon.svg", &A::engine_animation},
    {"waves-animation", "waves-icon.svg", &A::waves_animation},
}};

}  // namespace

void toolbar_animation_items(ToolbarContext& ctx, ToolbarActions& actions) {
    add_items(ctx, actions, kAnimationItems);
}

}  // namespace ui::toolbar
