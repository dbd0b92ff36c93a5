/*
 * Checks the choices offered for a cylinder count and a sync cylinder, and the functions that
 * store a pick. Two helpers reduce a list to plain numbers, one giving all values and one the
 * marked ones.
 */
#include "elements/cylinder_choices.hpp"

#include <gtest/gtest.h>

namespace elements {
namespace {

std::vector<uint32_t> values(const std::vector<CylinderChoice>& list) {
    std::vector<uint32_t> out;
    for (const auto& c : list) out.push_back(c.value);
    return out;
}

// Returns a list, so that no mark and several marks both show in a comparison.
std::vector<uint32_t> selected(const std::vector<CylinderChoice>& list) {
    std::vector<uint32_t> out;
    for (const auto& c : list) {
        if (c.selected) out.push_back(c.value);
    }
    return out;
}

TEST(CylinderChoices, CountListOffersSevenCountsWithoutSeven) {
    const auto list = cylinder_count_list(4);
    EXPECT_EQ(values(list), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 8}));
    EXPECT_EQ(list[6].label, "8");
    EXPECT_EQ(selected(list), (std::vector<uint32_t>{4}));
    // Neither 7 nor 12 is offered, so nothing is marked.
    EXPECT_TRUE(selected(cylinder_count_list(7)).empty());
    EXPECT_TRUE(selected(cylinder_count_list(12)).empty());
}

TEST(CylinderChoices, SyncListRunsFromOneToTheCount) {
    struct Case {
        uint32_t count;
        int32_t sync;
        std::vector<uint32_t> values;
        std::vector<uint32_t> selected;
    };
    // With a count of 4, sync values of 0, 9 and -1 match no entry and mark nothing; a count of 0
    // gives an empty list.
    const Case cases[] = {
        {2, 1, {1, 2}, {1}},
        {4, 3, {1, 2, 3, 4}, {3}},
        {4, 0, {1, 2, 3, 4}, {}},
        {4, 9, {1, 2, 3, 4}, {}},
        {4, -1, {1, 2, 3, 4}, {}},
        {0, 1, {}, {}},
        {12, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto list = sync_cylinder_list(c.count, c.sync);
        EXPECT_EQ(values(list), c.values);
        EXPECT_EQ(selected(list), c.selected);
    }
    EXPECT_EQ(sync_cylinder_list(12, 1)[11].label, "12");
}

TEST(CylinderChoices, PickingTheSelectedEntryChangesNothing) {
    uint32_t count = 4;
    // The result tells whether the number changed, so picking 4 again gives false.
    EXPECT_FALSE(pick_cylinder_count(count, 4));
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(pick_cylinder_count(count, 6));
    EXPECT_EQ(count, 6u);

    int32_t sync = 3;
    EXPECT_FALSE(pick_sync_cylinder(sync, 3));
    EXPECT_TRUE(pick_sync_cylinder(sync, 1));
    EXPECT_EQ(sync, 1);
    sync = -1;
    // -1 matches no entry, so a pick from that state counts as a change.
    EXPECT_TRUE(pick_sync_cylinder(sync, 2));
    EXPECT_EQ(sync, 2);
}

}  // namespace
}  // namespace elements
