#include "interaction/undo_history.hpp"

#include <gtest/gtest.h>

namespace interaction {
namespace {

// Drawings told apart by one number, plus an arrow list to check that snapshots share nothing.
elements::DrawingState drawing(int32_t n) {
    elements::DrawingState d;
    d.degree_offset_360 = n;
    d.arrows.push_back(elements::Arrow{.x1 = n});
    return d;
}

// Makes changes 1 to n from drawing 0, a snapshot before each: `current` ends as drawing(n).
void make_changes(UndoHistory& h, elements::DrawingState& current, int32_t n) {
    current = drawing(0);
    for (int32_t i = 1; i <= n; ++i) {
        h.push_undo(current);
        current = drawing(i);
    }
}

TEST(UndoHistory, KeepsTheThirtyNewestSnapshots) {
    UndoHistory h;
    elements::DrawingState current;
    make_changes(h, current, 31);
    ASSERT_EQ(h.undo_stack().size(), 30u);
    EXPECT_EQ(h.undo_stack().front().degree_offset_360, 1);  // the first push's snapshot is gone
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(h.undo(current));
    EXPECT_EQ(current, drawing(1));
    EXPECT_FALSE(h.undo(current));
    EXPECT_EQ(current, drawing(1));
    EXPECT_EQ(h.redo_stack().size(), 30u);
}

TEST(UndoHistory, EmptyQueuesChangeNothing) {
    UndoHistory h;
    elements::DrawingState current = drawing(5);
    EXPECT_FALSE(h.can_undo());
    EXPECT_FALSE(h.can_redo());
    EXPECT_FALSE(h.undo(current));
    EXPECT_FALSE(h.redo(current));
    EXPECT_EQ(current, drawing(5));
    EXPECT_TRUE(h.undo_stack().empty());
    EXPECT_TRUE(h.redo_stack().empty());
}

TEST(UndoHistory, UndoRedoRoundTripAndAPushEndsRedo) {
    UndoHistory h;
    elements::DrawingState current;
    make_changes(h, current, 3);
    ASSERT_TRUE(h.undo(current));
    ASSERT_TRUE(h.undo(current));
    EXPECT_EQ(current, drawing(1));
    EXPECT_EQ(h.undo_stack().size(), 1u);
    EXPECT_TRUE(h.can_redo());
    ASSERT_TRUE(h.redo(current));
    ASSERT_TRUE(h.redo(current));
    EXPECT_EQ(current, drawing(3));
    EXPECT_EQ(h.undo_stack().size(), 3u);
    EXPECT_FALSE(h.redo(current));

    ASSERT_TRUE(h.undo(current));
    h.push_undo(current);  // any new change
    EXPECT_FALSE(h.can_redo());
    EXPECT_FALSE(h.redo(current));
    EXPECT_EQ(current, drawing(2));
}

TEST(UndoHistory, SnapshotsShareNothingWithTheLiveDrawing) {
    UndoHistory h;
    elements::DrawingState current = drawing(1);
    h.push_undo(current);
    current.arrows[0].x1 = 99;
    current.arrows.push_back({});
    EXPECT_EQ(h.undo_stack().back(), drawing(1));
    ASSERT_TRUE(h.undo(current));
    EXPECT_EQ(current, drawing(1));
    EXPECT_EQ(h.redo_stack().back().arrows.size(), 2u);
}

TEST(UndoHistory, BothQueuesTogetherStayWithinTheBound) {
    UndoHistory h;
    elements::DrawingState current = drawing(0);
    for (int32_t i = 1; i <= 40; ++i) {
        h.push_undo(current);
        current = drawing(i);
        if (i % 7 == 0) {
            ASSERT_TRUE(h.undo(current));
            ASSERT_TRUE(h.undo(current));
            ASSERT_TRUE(h.redo(current));
        }
        EXPECT_LE(h.undo_stack().size() + h.redo_stack().size(), UndoHistory::kCapacity);
    }
}

}  // namespace
}  // namespace interaction
