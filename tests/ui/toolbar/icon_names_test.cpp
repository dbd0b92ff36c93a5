// The walk over the embedded icons that the first toolbar frame rasterises: SVG files of the
// icons folder only, by their name below it, in path order.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/toolbar/icon_names.hpp"

namespace ui::toolbar {
namespace {

TEST(SvgIconNames, YieldsEverySvgIconAndNothingElse) {
    std::vector<std::string> names;
    auto it = svg_icon_names();
    while (auto n = it.next()) names.push_back(*n);
    EXPECT_FALSE(it.next());  // stays at the end

    EXPECT_EQ(names.size(), 31u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const auto& n : names) {
        EXPECT_TRUE(n.ends_with(".svg")) << n;
        EXPECT_EQ(n.find('/'), std::string::npos) << n;
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "quadric.svg"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "arrow.svg"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "logo.png"), names.end());
}

}  // namespace
}  // namespace ui::toolbar
