/*
 * Pins the table of preset firing orders in the two views it is handed out in, a map from cylinder
 * count to texts and a flat list, and then the lookup by count and text. The views are checked
 * against each other by size, so a preset added to the table also changes the numbers expected
 * here.
 */
#include "elements/firing_orders.hpp"

#include <gtest/gtest.h>

namespace elements::engine_template {
namespace {

TEST(FiringOrders, MapKeepsTableOrderPerCount) {
    const auto map = firing_order_preset_map();
    std::vector<uint32_t> keys;
    for (const auto& [count, texts] : map) keys.push_back(count);
    EXPECT_EQ(keys, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 8}));
    // Seven cylinders have no preset, so the key is missing altogether and is not mapped to an
    // empty list.
    EXPECT_FALSE(map.contains(7));
    EXPECT_EQ(map.at(6), (std::vector<std::string>{"1, 2, 3, 4, 5, 6", "1, 5, 3, 6, 2, 4", "1, 6, 5, 2, 3, 4"}));
    EXPECT_EQ(map.at(8), (std::vector<std::string>{"1, 5, 4, 2, 6, 3, 7, 8", "1, 5, 6, 3, 4, 2, 7, 8"}));

    const auto presets = firing_order_presets();
    ASSERT_EQ(presets.size(), 13u);
    EXPECT_EQ(presets.front(), (FiringOrderPreset{"1", 1}));
    EXPECT_EQ(presets.back(), (FiringOrderPreset{"1, 5, 6, 3, 4, 2, 7, 8", 8}));
    // A text dropped from or doubled in just one view makes the two totals differ.
    size_t total = 0;
    for (const auto& [count, texts] : map) total += texts.size();
    EXPECT_EQ(total, presets.size());
}

TEST(FiringOrders, LookupMatchesCountAndTextExactly) {
    struct Case {
        uint32_t cylinders;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {4, "1, 3, 4, 2", true},
        {4, "1,3,4,2", false},
        {4, " 1, 3, 4, 2", false},
        {3, "1, 3, 4, 2", false},
        {7, "1, 2, 3, 4, 5, 6, 7", false},
        {1, "1", true},
        {8, "1, 5, 6, 3, 4, 2, 7, 8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = find_firing_order_preset(c.cylinders, c.text);
        // This has to stop the test on a mismatch, because the optional is dereferenced below.
        ASSERT_EQ(found.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(*found, (EngineConfiguration{c.cylinders, c.text}));
        }
    }
}

}  // namespace
}  // namespace elements::engine_template
