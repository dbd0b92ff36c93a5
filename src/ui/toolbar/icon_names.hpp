#pragma once
// The embedded toolbar icons, so that the first toolbar frame rasterises every one of them
// before the row needs it.

#include <cstddef>
#include <optional>
#include <string>

#include "ui/toolbar/toolbar_state.hpp"

namespace ui::toolbar {

// Walks the embedded files in path order and yields the name below "icons/" of each SVG there
// ("quadric.svg"); other files, PNG icons among them, are skipped.
class SvgIconNames {
public:
    [[nodiscard]] std::optional<std::string> next();

private:
    size_t position_ = 0;
};

[[nodiscard]] inline SvgIconNames svg_icon_names() { return {}; }

// Asks the icon cache for every embedded SVG icon.
void preload_icons(ToolbarContext& ctx);

}  // namespace ui::toolbar
