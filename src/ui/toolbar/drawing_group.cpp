// The drawing group's items: text, arrow and circle.

#include <array>

#include "ui/toolbar/items.hpp"

namespace ui::toolbar {

namespace {

using A = ToolbarActions;

constexpr std::array<ToolbarItem, 3> kDrawItems{{
    {"insert-text", "text.svg", &A::insert_text},
    {"insert-arrow", "arrow.svg", &A::insert_arrow},
    {"insert-circle", "circle.svg", &A::insert_circle},
}};

}  // namespace

void toolbar_draw_items(ToolbarContext& ctx, ToolbarActions& actions) { add_items(ctx, actions, kDrawItems); }

}  // namespace ui::toolbar
