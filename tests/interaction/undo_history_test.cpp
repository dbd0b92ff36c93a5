/*
 * Drives an UndoHistory the way an editor would and checks both the live drawing and the two
 * queues. The caller owns the drawing: it pushes a snapshot before each change, and undo or redo
 * then overwrite that drawing in place, moving the state they leave to the opposite queue. A push
 * has to come before the edit, since whatever is pushed is what undo brings back. Stored snapshots
 * are read by turning them back into drawings and comparing by value.
 */
#include "interaction/undo_history.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace interaction {
namespace {

// Drawings told apart by one number, plus an arrow list to check that snapshots share nothing.
elements::DrawingState drawing(int32_t n) {
    elements::DrawingState d;
    d.degree_offset_360 = n;
    // The number goes into a list element too, so comparing two drawings also covers the restored
    // arrows.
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
    // The pushes store drawings 0 to 30, one more than fits, so drawing 0 drops out and drawing 1
    // becomes the oldest.
    make_changes(h, current, 31);
    ASSERT_EQ(h.undo_stack().size(), 30u);
    EXPECT_EQ(h.undo_stack().front().to_drawing().degree_offset_360, 1);  // the first push's snapshot is gone
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(h.undo(current));
    EXPECT_EQ(current, drawing(1));
    EXPECT_FALSE(h.undo(current));
    // An undo that returns false must leave the drawing as it was.
    EXPECT_EQ(current, drawing(1));
    // Each undo put the state it left here: drawings 31 down to 2.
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
    // From undo queue 0, 1, 2 and current 3, two undos lead to drawing 1, with only drawing 0 left
    // to undo and 3 and 2 to redo.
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
    // The drawing is still number 2 here, so it is the push itself that empties the redo queue,
    // not a difference in content.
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
    EXPECT_EQ(h.undo_stack().back().to_drawing(), drawing(1));
    ASSERT_TRUE(h.undo(current));
    EXPECT_EQ(current, drawing(1));
    // Undo stored the drawing as it stood at that moment, with the edited arrow and the added one.
    EXPECT_EQ(h.redo_stack().back().to_drawing().arrows.size(), 2u);
}

TEST(UndoHistory, BothQueuesTogetherStayWithinTheBound) {
    UndoHistory h;
    elements::DrawingState current = drawing(0);
    for (int32_t i = 1; i <= 40; ++i) {
        h.push_undo(current);
        current = drawing(i);
        // Two undos and a redo move one snapshot net to the redo queue: at i = 7 the queues go
        // from 7 and 0 to 6 and 1. At i = 35 this happens with the undo queue already full, giving
        // 29 and 1.
        if (i % 7 == 0) {
            ASSERT_TRUE(h.undo(current));
            ASSERT_TRUE(h.undo(current));
            ASSERT_TRUE(h.redo(current));
        }
        EXPECT_LE(h.undo_stack().size() + h.redo_stack().size(), UndoHistory::kCapacity);
    }
}

// A drawing of many elements, each list told apart element by element.
elements::DrawingState many(int n) {
    elements::DrawingState d;
    for (int i = 0; i < n; ++i) {
        d.arrows.push_back(elements::Arrow{.x1 = i});
        elements::TextBox b;
        b.text = "box " + std::to_string(i);
        d.text_boxes.push_back(b);
        d.circles.push_back(elements::Circle{.x = i});
        d.intermediate_vertical_markers.push_back(elements::Marker{.coordinate = i});
    }
    return d;
}

// Every kind of change to the element lists survives undo and redo exactly, in any position, and
// a snapshot copies only the elements the change touched.
TEST(UndoHistory, ChangesOfEveryKindRoundTripAndShareTheRest) {
    using Edit = void (*)(elements::DrawingState&);
    // The edits use fixed positions up to 5, so the starting drawing needs more elements than
    // that. Each edit runs twice per round and must also be valid on its own result.
    const std::vector<std::pair<const char*, Edit>> edits = {
        {"change one", [](elements::DrawingState& d) { d.text_boxes[4].text = "edited"; }},
        {"change first", [](elements::DrawingState& d) { d.arrows[0].x2 = 5; }},
        {"change last", [](elements::DrawingState& d) { d.circles.back().width = 7; }},
        {"insert middle", [](elements::DrawingState& d) { d.arrows.insert(d.arrows.begin() + 3, elements::Arrow{.y1 = 1}); }},
        {"remove middle", [](elements::DrawingState& d) { d.text_boxes.erase(d.text_boxes.begin() + 5); }},
        {"append", [](elements::DrawingState& d) { d.intermediate_vertical_markers.push_back({}); }},
        {"clear", [](elements::DrawingState& d) { d.circles.clear(); }},
        {"duplicate", [](elements::DrawingState& d) { d.arrows.push_back(d.arrows.back()); }},
        {"other field", [](elements::DrawingState& d) { d.degree_offset_360 = 3; }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        UndoHistory h;
        elements::DrawingState current = many(10);
        h.push_undo(current);  // the first snapshot copies everything
        elements::DrawingState before = current;
        edit(current);
        const elements::DrawingState after = current;
        h.push_undo(current);
        EXPECT_EQ(current, after);  // taking a snapshot leaves the drawing alone

        // Unchanged elements are the very objects of the earlier snapshot.
        const auto& older = h.undo_stack()[0];
        const auto& newer = h.undo_stack()[1];
        // Handles must be equal exactly when the values are: only "change first" makes both sides
        // false.
        EXPECT_EQ(newer.arrows().front() == older.arrows().front(), before.arrows.front() == after.arrows.front());
        // After "remove middle" the last box has moved from index 9 to 8 and must still be the
        // shared object.
        EXPECT_EQ(newer.text_boxes().back() == older.text_boxes().back(),
                  before.text_boxes.back() == after.text_boxes.back());

        // For edits such as "clear" this changes nothing, yet the undo below must still succeed
        // and use up one snapshot.
        edit(current);  // a second change after the snapshot
        ASSERT_TRUE(h.undo(current));
        EXPECT_EQ(current, after);
        ASSERT_TRUE(h.undo(current));
        EXPECT_EQ(current, before);
        ASSERT_TRUE(h.redo(current));
        EXPECT_EQ(current, after);
        // Redo put the state it left back on the undo queue, so the step can be undone again.
        EXPECT_EQ(h.undo_stack().back().to_drawing(), before);
    }
}

}  // namespace
}  // namespace interaction
