/*
 * Drives the insertion of an engine into a drawing one frame at a time. The dialog yields a
 * configuration, run_engine_insertion_frame stores it in the drawing and starts a preparation, and
 * once that ends or times out it places the two end markers and the cylinder markers between them.
 * The dialog, insertion, drawing and history live in the fixture, so a call continues from what
 * the last one left. An insertion takes begin, accept and then frame, in that order;
 * ManualPreparation holds the waiting stage open, while NoEngineAnimation lets everything finish
 * in one frame.
 */
#include "ui/templates/engine_insertion.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace ui {
namespace {

using elements::DrawingState;
using elements::EngineConfiguration;
using elements::Marker;

// A preparation the test ends by hand.
class ManualPreparation final : public EngineAnimationPreparation {
public:
    void start(const EngineConfiguration& c, uint32_t tc) override {
        running_ = true;
        started.push_back({c, tc});
    }
    // Tells of the end once: a true answer clears both flags, and the next poll is false again. A
    // report made while nothing runs is kept and ends the next start at its first poll.
    bool poll_finished() override {
        if (!running_ || !report_) return false;
        running_ = report_ = false;
        return true;
    }
    bool running() const override { return running_; }
    void report() { report_ = true; }

    std::vector<std::pair<EngineConfiguration, uint32_t>> started;

private:
    bool running_ = false;
    bool report_ = false;
};

TEST(EngineInsertion, EndMarkersOfAFreshInsertion) {
    const Marker zero = default_zero_degree_marker();
    EXPECT_EQ(zero.coordinate, 200);
    EXPECT_EQ(zero.degrees, 0);
    EXPECT_EQ(zero.label_offset, 0);
    EXPECT_EQ(zero.orientation, elements::Orientation::Vertical);
    EXPECT_FALSE(zero.dashed || zero.highlighted);

    // The end marker stands at three quarters of the width, 1000 × 0.75 = 750. A width that has no
    // int32_t result must still give a defined one: NaN becomes 0 and 1e12 stops at the largest
    // value.
    const std::pair<float, int32_t> widths[] = {
        {1000.0f, 750},
        {1001.0f, 750},  // 750.75 truncated
        {-10.0f, -7},    // toward zero
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e12f, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& [w, x] : widths) {
        const Marker end = default_720_degree_marker(w);
        EXPECT_EQ(end.coordinate, x) << w;
        EXPECT_EQ(end.degrees, 0);
        EXPECT_FALSE(end.dashed || end.highlighted);
    }
}

TEST(EngineInsertion, TransducerCylinderOfAResult) {
    struct Case {
        uint32_t cylinders, chosen, stored;
    };
    // The chosen cylinder is clamped to 1 up to the number of cylinders: 0 becomes 1, and 9 of 4
    // becomes 4. With no cylinders the result is still 1, so the lower bound wins over the upper
    // one.
    const Case cases[] = {{4, 3, 3}, {4, 0, 1}, {4, 9, 4}, {1, 1, 1}, {0, 2, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(transducer_cylinder_for({{c.cylinders, ""}, c.chosen}), c.stored) << c.cylinders << " " << c.chosen;
    }
}

class EngineInsertionFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // A non-zero offset and a marker of the user's own, so that an insertion overwriting
        // either would show.
        drawing.degree_offset_360 = 30;
        drawing.intermediate_vertical_markers = {Marker{.coordinate = 420}};
    }
    CanvasFollowUp frame(EngineAnimationPreparation& anim, double now = 0.0) {
        const EngineInsertionStep step =
            run_engine_insertion_frame(dialog, insertion, drawing, history, current, anim, canvas, now);
        status = step.status;
        return step.follow_up;
    }
    // Opens the dialog, picks 4 cylinders "1, 3, 4, 2" with the transducer in cylinder 3, accepts.
    void choose_and_accept() {
        insertion.begin(dialog);
        dialog.transducer_cylinder = 3;
        // ASSERT_TRUE returns from the function it stands in, so this helper has to return void,
        // and a failure ends the helper but not the calling test.
        ASSERT_TRUE(engine_config_dialog::accept(dialog));
    }
    static std::vector<std::pair<int32_t, int32_t>> cylinder_markers(const DrawingState& d) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& m : d.intermediate_vertical_marker_list.value_or(std::vector<Marker>{})) {
            out.emplace_back(m.degrees, m.coordinate);
        }
        return out;
    }

    EngineConfigDialog dialog = EngineConfigDialog::initial();
    EngineInsertion insertion;
    DrawingState drawing = DrawingState::empty();
    interaction::UndoHistory history;
    std::optional<EngineConfiguration> current;
    interaction::RectF canvas{{0, 50}, {1000, 750}};
    std::optional<std::string> status;  // of the last frame
};

TEST_F(EngineInsertionFlow, WithoutAnimationTheMarkersComeInTheSameFrame) {
    NoEngineAnimation anim;
    choose_and_accept();
    EXPECT_EQ(frame(anim), CanvasFollowUp::PlaceZeroDegreeMarker);
    EXPECT_EQ(follow_up_hint(CanvasFollowUp::PlaceZeroDegreeMarker), "click-to-fix-marker");

    EXPECT_EQ(drawing.engine_config, (EngineConfiguration{4, "1, 3, 4, 2"}));
    EXPECT_EQ(current, drawing.engine_config);
    EXPECT_EQ(drawing.transducer_cylinder, 3u);
    ASSERT_TRUE(drawing.vertical_marker_zero_degrees && drawing.vertical_marker_720_degrees);
    EXPECT_EQ(drawing.vertical_marker_zero_degrees->coordinate, 200);
    EXPECT_TRUE(drawing.vertical_marker_zero_degrees->highlighted);
    EXPECT_EQ(drawing.vertical_marker_720_degrees->coordinate, 750);
    // Span 550, half 275, offset 30: 360° at 505; 180° = 200 + T(0.5 × 305), 540° = 505 + T(0.5 × 245).
    using Placed = std::vector<std::pair<int32_t, int32_t>>;  // degrees, coordinate
    // Four cylinders fire 720 / 4 = 180° apart, which leaves three markers between the ends. The
    // halves are cut, not rounded: 200 + 152.5 gives 352 and 505 + 122.5 gives 627.
    EXPECT_EQ(cylinder_markers(drawing), (Placed{{180, 352}, {360, 505}, {540, 627}}));
    // Left alone: the offset and the user's own markers.
    EXPECT_EQ(drawing.degree_offset_360, 30);
    EXPECT_EQ(drawing.intermediate_vertical_markers.size(), 1u);

    EXPECT_FALSE(dialog.open || dialog.loading || dialog.result);
    EXPECT_FALSE(insertion.pending);
}

TEST_F(EngineInsertionFlow, UndoTakesBackTheMarkersButKeepsTheNewConfiguration) {
    drawing.engine_config = EngineConfiguration{6, "1, 5, 3, 6, 2, 4"};
    drawing.transducer_cylinder = 5;
    drawing.vertical_marker_zero_degrees = Marker{.coordinate = 10};
    DrawingState expected = drawing.clone();
    expected.engine_config = EngineConfiguration{4, "1, 3, 4, 2"};
    expected.transducer_cylinder = 3;

    ManualPreparation anim;
    choose_and_accept();
    frame(anim);
    EXPECT_TRUE(history.undo_stack().empty());  // storing the configuration is no step of its own
    anim.report();
    frame(anim);
    EXPECT_EQ(history.undo_stack().size(), 1u);

    ASSERT_TRUE(history.undo(drawing));
    EXPECT_EQ(drawing, expected);
}

TEST_F(EngineInsertionFlow, StatusLineOnlyForAConfigurationConfirmedOutsideAnInsertion) {
    NoEngineAnimation anim;
    choose_and_accept();
    frame(anim);
    EXPECT_FALSE(status);  // the insertion shows its own hint

    // Opened without begin, so pending stays false: the frame stores the configuration and reports
    // it, but starts no placement.
    engine_config_dialog::open(dialog);  // no insertion pending
    engine_config_dialog::select_cylinders(dialog, 6);
    ASSERT_TRUE(engine_config_dialog::accept(dialog));
    EXPECT_EQ(frame(anim), CanvasFollowUp::None);
    EXPECT_EQ(status, "Engine: 6 cylinders, firing order 1, 2, 3, 4, 5, 6");
    EXPECT_EQ(drawing.engine_config, (EngineConfiguration{6, "1, 2, 3, 4, 5, 6"}));
}

TEST_F(EngineInsertionFlow, WaitsForThePreparationThenCompletes) {
    ManualPreparation anim;
    choose_and_accept();
    EXPECT_EQ(frame(anim, 1.0), CanvasFollowUp::None);
    ASSERT_EQ(anim.started.size(), 1u);
    EXPECT_EQ(anim.started[0].first, (EngineConfiguration{4, "1, 3, 4, 2"}));
    EXPECT_EQ(anim.started[0].second, 3u);
    EXPECT_TRUE(dialog.loading);
    EXPECT_FALSE(drawing.vertical_marker_zero_degrees);

    EXPECT_EQ(frame(anim, 2.0), CanvasFollowUp::None);
    anim.report();
    EXPECT_EQ(frame(anim, 3.0), CanvasFollowUp::PlaceZeroDegreeMarker);
    EXPECT_TRUE(drawing.vertical_marker_zero_degrees);
    EXPECT_FALSE(dialog.open || dialog.loading);
    EXPECT_EQ(history.undo_stack().size(), 1u);
}

TEST_F(EngineInsertionFlow, APreparationThatNeverReportsTimesOut) {
    ManualPreparation anim;
    choose_and_accept();
    frame(anim, 100.0);
    // The wait is counted from the frame that started the preparation, here 100.0, and the limit
    // itself counts as over: 0.1 before it the dialog still loads, exactly at it the markers are
    // placed as if the preparation had ended.
    EXPECT_EQ(frame(anim, 100.0 + kPreparationTimeout - 0.1), CanvasFollowUp::None);
    EXPECT_TRUE(dialog.loading);
    EXPECT_EQ(frame(anim, 100.0 + kPreparationTimeout), CanvasFollowUp::PlaceZeroDegreeMarker);
    EXPECT_FALSE(dialog.open || dialog.loading);
    EXPECT_TRUE(drawing.vertical_marker_720_degrees);
}

TEST_F(EngineInsertionFlow, ADialogClosedWhileWaitingPlacesNothingLater) {
    ManualPreparation anim;
    choose_and_accept();
    frame(anim, 1.0);
    dialog.open = false;  // e.g. closed with every other dialog
    EXPECT_EQ(frame(anim, 2.0), CanvasFollowUp::None);
    EXPECT_FALSE(insertion.pending);
    // The insertion was given up in the frame that saw the closed dialog. Neither the late report
    // nor a clock far ahead may revive it, since pending is already false.
    anim.report();
    EXPECT_EQ(frame(anim, 3.0), CanvasFollowUp::None);
    EXPECT_EQ(frame(anim, 100.0), CanvasFollowUp::None);
    EXPECT_FALSE(drawing.vertical_marker_zero_degrees);
    // The configuration stays stored.
    EXPECT_EQ(drawing.engine_config, (EngineConfiguration{4, "1, 3, 4, 2"}));
    EXPECT_TRUE(history.undo_stack().empty());
}

TEST_F(EngineInsertionFlow, CancelWhileChoosingChangesNothing) {
    ManualPreparation anim;
    const DrawingState before = drawing.clone();
    insertion.begin(dialog);
    frame(anim);
    engine_config_dialog::cancel(dialog);
    frame(anim);
    EXPECT_FALSE(insertion.pending);
    EXPECT_EQ(drawing, before);
    EXPECT_TRUE(history.undo_stack().empty());
    EXPECT_FALSE(current);
}

TEST_F(EngineInsertionFlow, AnEarlierPreparationEndingWhileChoosingDoesNotInsert) {
    ManualPreparation anim;
    anim.start(EngineConfiguration{2, "1, 2"}, 1);  // e.g. after a capture was loaded
    insertion.begin(dialog);
    // The insertion is pending, but its own preparation has not started. An end reported now
    // belongs to the earlier start, so pending alone must not be enough to place the markers.
    anim.report();
    EXPECT_EQ(frame(anim), CanvasFollowUp::None);
    EXPECT_TRUE(dialog.open);
    EXPECT_FALSE(dialog.loading);
    EXPECT_TRUE(insertion.pending);
    EXPECT_FALSE(drawing.vertical_marker_zero_degrees);
}

TEST_F(EngineInsertionFlow, ACanvasChangeWhileWaitingKeepsItsOwnUndoStep) {
    ManualPreparation anim;
    choose_and_accept();
    frame(anim);
    // The snapshot before the markers is taken when they are placed, not when the waiting begins.
    // The stack then holds the state before the arrow and above it the state with the arrow, so
    // one undo keeps the arrow.
    history.push_undo(drawing);  // the user draws an arrow meanwhile
    drawing.arrows.push_back({});
    const DrawingState with_arrow = drawing.clone();
    anim.report();
    frame(anim);
    ASSERT_TRUE(history.undo(drawing));
    EXPECT_EQ(drawing, with_arrow);  // only the markers went
}

TEST_F(EngineInsertionFlow, InsertingAgainReplacesEndMarkersAndList) {
    NoEngineAnimation anim;
    choose_and_accept();
    frame(anim);
    // Stands for a marker the user has moved and fixed; the second insertion must put it back at
    // its starting place.
    drawing.vertical_marker_zero_degrees->coordinate = 260;
    drawing.vertical_marker_zero_degrees->highlighted = false;

    insertion.begin(dialog);
    engine_config_dialog::select_cylinders(dialog, 6);
    ASSERT_TRUE(engine_config_dialog::accept(dialog));
    frame(anim);
    EXPECT_EQ(drawing.vertical_marker_zero_degrees->coordinate, 200);
    // Six cylinders fire 720 / 6 = 120° apart, which leaves five markers between the ends.
    EXPECT_EQ(drawing.intermediate_vertical_marker_list->size(), 5u);
    EXPECT_EQ(drawing.engine_config, (EngineConfiguration{6, "1, 2, 3, 4, 5, 6"}));
    EXPECT_EQ(drawing.transducer_cylinder, 1u);
    EXPECT_EQ(drawing.degree_offset_360, 30);
}

}  // namespace
}  // namespace ui
