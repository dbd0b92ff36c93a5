// Placing, highlighting and dragging template and reluctor-wheel markers, the 360° offset,
// label nudges, the engine-animation marker and the offset flash.

#include <gtest/gtest.h>

#include <limits>

#include "canvas_driver.hpp"
#include "i18n/messages.hpp"
#include "settings/store.hpp"

namespace interaction {
namespace {

using namespace interaction::testing;
using elements::Orientation;
using elements::ReluctorWheelMarker;

// Checks how pointer and key input, fed through a CanvasDriver, changes the markers of a drawing.
// A test puts markers straight into the drawing, takes one in hand by hovering or by setting the
// interaction state, then drags, clicks or presses a key and reads back coordinates, label
// offsets, the active tool and the flash. Order matters: the move before a drag or key press is
// what takes the marker under the pointer in hand. The driver is new for each test, but the
// settings are changed through a free function and outlive it, so the fixture switches update_gif
// on before each test.
class MarkerTools : public ::testing::Test {
protected:
    void SetUp() override {
        settings::update([](settings::Settings& s) { s.update_gif = true; });
    }

    // 0° at 100 and 720° at 900: the 360° point is at 500 plus the offset; the list holds a
    // 180° marker and the 360° marker.
    void cycle() {
        auto& dr = d.drawing();
        dr.vertical_marker_zero_degrees = marker(100);
        dr.vertical_marker_720_degrees = marker(900);
        dr.intermediate_vertical_marker_list = std::vector{marker(0, Orientation::Vertical, 180),
                                                           marker(0, Orientation::Vertical, 360)};
        // The list markers are created at coordinate 0 and get their real place here, worked out
        // from the end markers, so this call has to come after both ends and the list are set.
        dr.reposition_vertical_markers();
    }

    CanvasDriver d;
};

// The offset is the drop position minus the midpoint of the end markers: (100 + 900) / 2 = 500, so
// a drop at 501 gives 1 and a drop back at 500 gives 0.
TEST_F(MarkerTools, Dragging360MarkerSetsTheOffsetFromTheMidpoint) {
    cycle();
    ASSERT_EQ((*d.drawing().intermediate_vertical_marker_list)[1].coordinate, 500);
    d.move(500, 400);
    ASSERT_EQ(d.state().active_marker.kind, MarkerKind::Offset360);
    d.drag(500, 400, 501, 420);
    EXPECT_EQ(d.drawing().degree_offset_360, 1);
    EXPECT_EQ((*d.drawing().intermediate_vertical_marker_list)[1].coordinate, 501);
    ASSERT_TRUE(d.canvas.offset_flash_started);
    // The driver's clock has already run on past the release, so the expected start is worked back
    // from its present time.
    EXPECT_NEAR(*d.canvas.offset_flash_started, d.time - 1.0 - 0.016, 1e-9);  // the release frame

    d.move(501, 400);
    d.drag(501, 400, 500, 300);
    EXPECT_EQ(d.drawing().degree_offset_360, 0);
    EXPECT_FALSE(d.canvas.offset_flash_started);  // a drag ending at offset 0 flashes nothing
}

// With neither end marker set there is no midpoint, and the base is 0: the offset becomes the drop
// position itself, 250, not the distance of 210 that the marker was dragged.
TEST_F(MarkerTools, Offset360WithoutEndMarkersMeasuresFromZero) {
    d.drawing().intermediate_vertical_marker_list = std::vector{marker(40, Orientation::Vertical, 360)};
    d.move(40, 300);
    d.drag(40, 300, 250, 300);
    EXPECT_EQ(d.drawing().degree_offset_360, 250);
}

TEST_F(MarkerTools, AFixedAngleListMarkerIsNotDragged) {
    cycle();
    // Read back from the layout, so the test does not depend on how the 180° position is computed.
    const int32_t at180 = (*d.drawing().intermediate_vertical_marker_list)[0].coordinate;
    d.move(static_cast<float>(at180), 300);
    EXPECT_EQ(d.state().active_marker.kind, MarkerKind::ListMarker);
    EXPECT_TRUE((*d.drawing().intermediate_vertical_marker_list)[0].highlighted);
    // The marker can be hovered and highlighted, but the drag leaves its coordinate alone and
    // records no undo step.
    d.drag(static_cast<float>(at180), 300, static_cast<float>(at180 + 60), 300);
    EXPECT_EQ((*d.drawing().intermediate_vertical_marker_list)[0].coordinate, at180);
    EXPECT_FALSE(d.canvas.can_undo());
}

// The row keeps its vertical distance from the pointer during the drag, while the tooth takes the
// pointer's x directly. Without the grab offset the row would jump from 600 to 550 as soon as the
// drag starts.
TEST_F(MarkerTools, FirstToothDragMovesTheRowWithoutAJump) {
    auto& dr = d.drawing();
    dr.reluctor_wheel_first_tooth = ReluctorWheelMarker{200, false, 0};
    dr.reluctor_wheel_last_tooth = ReluctorWheelMarker{800, false, 0};
    dr.intermediate_reluctor_wheel_markers = {ReluctorWheelMarker{500, false, 0}};
    dr.reluctor_wheel_marker_y = 600;
    d.move(203, 550);
    // Index 0 stands for the first tooth. The pointer is 3 beside it and 50 above the row's y, and
    // still picks it.
    ASSERT_EQ(d.state().reluctor_marker, 0u);
    d.press(203, 550);
    d.move(210, 550);  // drag starts: the grab offset is 550 - 600
    EXPECT_EQ(d.tool(), ActiveTool::DragReluctorMarker);
    EXPECT_EQ(dr.reluctor_wheel_marker_y, 600);
    // The grab offset is -50, so the row goes to 580 + 50 = 630. The x becomes 260, not 257: the 3
    // between the pointer and the tooth at the press is not kept.
    d.move(260, 580);
    d.release(260, 580);
    EXPECT_EQ(dr.reluctor_wheel_first_tooth->x, 260);
    EXPECT_EQ(dr.reluctor_wheel_marker_y, 630);
    EXPECT_EQ(d.tool(), ActiveTool::None);
}

TEST_F(MarkerTools, IntermediateReluctorDragChangesOnlyItsX) {
    auto& dr = d.drawing();
    dr.intermediate_reluctor_wheel_markers = {ReluctorWheelMarker{500, false, 0}};
    dr.reluctor_wheel_marker_y = 600;
    d.move(500, 300);
    // Intermediate markers count from 2, even when neither end tooth exists, as here.
    ASSERT_EQ(d.state().reluctor_marker, 2u);
    d.drag(500, 300, 540, 100);
    EXPECT_EQ(dr.intermediate_reluctor_wheel_markers[0].x, 540);
    EXPECT_EQ(dr.reluctor_wheel_marker_y, 600);
}

// One key press moves a label by 3. A reluctor label stays within -40 to 9, while a horizontal
// marker's label is bounded only by its integer type.
TEST_F(MarkerTools, LabelNudgeClampsReluctorLabelsOnly) {
    auto& dr = d.drawing();
    dr.intermediate_horizontal_markers.push_back(marker(300, Orientation::Horizontal));
    // One step of 3 from here would pass the largest int32_t, so the addition has to saturate
    // instead of wrapping round to a negative offset.
    dr.intermediate_horizontal_markers[0].label_offset = std::numeric_limits<int32_t>::max() - 1;
    dr.intermediate_reluctor_wheel_markers = {ReluctorWheelMarker{500, false, 8}};
    // Both in hand, as a toolbar entry can leave them; a selected state keeps them (hover in
    // None would take only one).
    d.canvas.active_tool = ActiveTool::ArrowSelected;
    d.state().active_marker = {MarkerKind::IntermediateHorizontal, 0};
    d.state().reluctor_marker = 2;
    // The one key press moves both labels: 8 + 3 = 11 is held at 9, and the horizontal one stops
    // at the type's maximum.
    d.key(Key::ArrowDown);
    EXPECT_EQ(dr.intermediate_reluctor_wheel_markers[0].label_offset, 9);
    EXPECT_EQ(dr.intermediate_horizontal_markers[0].label_offset, std::numeric_limits<int32_t>::max());
    // Twenty steps make 60. The reluctor label would reach 9 - 60 = -51 and stops at -40; the
    // horizontal one takes the full 60.
    for (int i = 0; i < 20; ++i) d.key(Key::ArrowUp);
    EXPECT_EQ(dr.intermediate_reluctor_wheel_markers[0].label_offset, -40);
    EXPECT_EQ(dr.intermediate_horizontal_markers[0].label_offset, std::numeric_limits<int32_t>::max() - 60);
}

// Left and Right have two uses: they nudge the label of a horizontal marker, or step the frame
// when a video is the background, and the video comes first.
TEST_F(MarkerTools, SideArrowsNudgeOnlyHorizontalMarkersAndStepAVideoInstead) {
    auto& dr = d.drawing();
    dr.vertical_marker_zero_degrees = marker(300);
    dr.horizontal_marker_atmospheric_pressure = marker(200, Orientation::Horizontal);
    d.move(300, 500);  // the vertical marker in hand
    d.key(Key::ArrowRight);
    EXPECT_EQ(dr.vertical_marker_zero_degrees->label_offset, 0);
    d.key(Key::ArrowDown);
    EXPECT_EQ(dr.vertical_marker_zero_degrees->label_offset, 3);

    d.move(600, 200);  // the horizontal marker in hand
    d.key(Key::ArrowRight);
    EXPECT_EQ(dr.horizontal_marker_atmospheric_pressure->label_offset, 3);

    d.env.video_background_active = true;
    d.env.video_player = VideoPlayerFrames{5, 10};
    // The marker is still in hand, yet its label stays at 3 and the key asks for frame 5 + 1 = 6
    // instead.
    const auto out = d.key(Key::ArrowRight);
    EXPECT_EQ(dr.horizontal_marker_atmospheric_pressure->label_offset, 3);
    EXPECT_EQ(out.seek_video_frame, 6u);
    // Frames run from 0 to 9 here, so at either end no seek is requested, rather than one that
    // wraps round or repeats the same frame.
    d.env.video_player = VideoPlayerFrames{0, 10};
    EXPECT_FALSE(d.key(Key::ArrowLeft).seek_video_frame);
    d.env.video_player = VideoPlayerFrames{9, 10};
    EXPECT_FALSE(d.key(Key::ArrowRight).seek_video_frame);
}

// While a marker is being placed it follows plain pointer moves with no button held, and the
// animation marker goes along with it. The click sets the final position, then clears the tool,
// the hint and the animation marker.
TEST_F(MarkerTools, PlacedMarkerFollowsThePointerUntilAClickFixesIt) {
    cycle();
    auto& dr = d.drawing();
    dr.intermediate_vertical_markers.push_back(marker(400));
    dr.intermediate_vertical_markers[0].highlighted = true;
    // A nonzero offset lets the closing click start the flash; with an offset of 0 a finished drag
    // shows none.
    dr.degree_offset_360 = 5;
    d.canvas.active_tool = ActiveTool::PlaceMarker;
    d.state().active_marker = {MarkerKind::IntermediateVertical, 0};
    d.canvas.set_hint("click-to-fix-marker");
    d.move(250, 100);
    EXPECT_EQ(dr.intermediate_vertical_markers[0].coordinate, 250);
    ASSERT_TRUE(dr.animation_marker);
    EXPECT_EQ(dr.animation_marker->coordinate, 250);
    EXPECT_EQ(d.last.cursor, CursorShape::Crosshair);
    d.click(260, 100);
    EXPECT_EQ(dr.intermediate_vertical_markers[0].coordinate, 260);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    EXPECT_FALSE(dr.animation_marker);
    EXPECT_TRUE(d.canvas.status_hint.empty());
    EXPECT_TRUE(d.canvas.offset_flash_started);
}

TEST_F(MarkerTools, AnimationMarkerFollowsADragOnlyWithTheSetting) {
    auto& dr = d.drawing();
    dr.intermediate_vertical_markers.push_back(marker(400));
    for (const bool on : {true, false}) {
        settings::update([&](settings::Settings& s) { s.update_gif = on; });
        // Read again on each pass, because the first drag has moved the marker away from 400.
        const float x = static_cast<float>(dr.intermediate_vertical_markers[0].coordinate);
        d.move(x, 300);
        d.press(x, 300);
        // The move with the button held starts the drag, and the animation marker has to be
        // checked before the release, which removes it.
        d.move(x + 30, 300);
        EXPECT_EQ(dr.animation_marker.has_value(), on) << on;
        d.release(x + 30, 300);
        EXPECT_FALSE(dr.animation_marker) << on;  // every drag end clears it
        // Keeps the second pass's press well apart in time from the first one's.
        d.time += 1.0;
    }
}

// No first tooth is set, so index 0 refers to an empty optional. Placement must cope with that:
// the row height still follows the pointer, and the click still ends the placement.
TEST_F(MarkerTools, ReluctorPlacementSetsTheRowEvenWithoutATooth) {
    auto& dr = d.drawing();
    d.canvas.active_tool = ActiveTool::PlaceReluctorMarker;
    d.state().reluctor_marker = 0;
    d.move(300, 420);
    EXPECT_EQ(dr.reluctor_wheel_marker_y, 420);
    d.click(300, 430);
    EXPECT_EQ(d.tool(), ActiveTool::None);
    EXPECT_FALSE(d.state().reluctor_marker);
    EXPECT_FALSE(d.canvas.offset_flash_started);
}

// A placement is also ended by dragging the marker and dropping it (the reluctor-wheel dialog
// asks to "drag and drop" the first tooth); a later click then moves nothing, and Escape leaves
// a placement that is still going on.
TEST_F(MarkerTools, DroppingADraggedMarkerEndsThePlacement) {
    struct Case {
        ActiveTool tool;
        bool escape;  // leave with Escape instead of dragging
    };
    for (const Case c : {Case{ActiveTool::PlaceReluctorMarker, false}, Case{ActiveTool::PlaceMarker, false},
                         Case{ActiveTool::PlaceReluctorMarker, true}, Case{ActiveTool::PlaceMarker, true}}) {
        // A new driver for each case keeps the tool, the hint and the markers of one case out of
        // the next; the fixture's own driver is not used.
        CanvasDriver dd;
        auto& dr = dd.drawing();
        dr.reluctor_wheel_first_tooth = ReluctorWheelMarker{100, true, 0};
        dr.reluctor_wheel_last_tooth = ReluctorWheelMarker{800, true, 0};
        dr.reluctor_wheel_marker_y = 700;
        dr.intermediate_vertical_markers.push_back(marker(400));
        dd.canvas.active_tool = c.tool;
        if (c.tool == ActiveTool::PlaceReluctorMarker) {
            dd.state().reluctor_marker = 0;
        } else {
            dd.state().active_marker = {MarkerKind::IntermediateVertical, 0};
        }
        dd.canvas.set_hint("drag-and-drop-marker");
        const auto placed = [&] {
            return c.tool == ActiveTool::PlaceReluctorMarker ? dr.reluctor_wheel_first_tooth->x
                                                             : dr.intermediate_vertical_markers[0].coordinate;
        };
        // The placement has already carried the marker to 300, so the press of the following drag
        // lands on it and picks it up.
        dd.move(300, 500);
        if (c.escape) {
            dd.key(Key::Escape);
        } else {
            dd.drag(300, 500, 350, 520);
        }
        // Escape ends the placement but does not put the marker back at 100 or 400: it stays at
        // 300, where the pointer last took it. A drag leaves it at the drop position, 350.
        const int32_t at = c.escape ? 300 : 350;
        EXPECT_EQ(placed(), at) << static_cast<int>(c.tool);
        EXPECT_EQ(dd.tool(), ActiveTool::None) << static_cast<int>(c.tool);
        EXPECT_TRUE(dd.canvas.status_hint.empty());
        // If the placement were still active, this click would carry the marker to 600.
        dd.click(600, 300);
        EXPECT_EQ(placed(), at) << static_cast<int>(c.tool);
    }
}

TEST_F(MarkerTools, HoverInNoneLeavesOnlyTheMarkerUnderThePointerHighlighted) {
    auto& dr = d.drawing();
    dr.vertical_marker_zero_degrees = marker(100);
    dr.horizontal_marker_zero_oscilloscope = marker(300, Orientation::Horizontal);
    // This flag and the text box's are set by hand as leftovers from an earlier hover; the next
    // move has to clear both, although the pointer is near neither.
    dr.horizontal_marker_zero_oscilloscope->highlighted = true;
    dr.text_boxes.push_back(text_box(600, 600, 100));
    dr.text_boxes[0].highlighted = true;
    // Two units beside the marker is still close enough to count as hovering it.
    d.move(102, 500);
    EXPECT_TRUE(dr.vertical_marker_zero_degrees->highlighted);
    EXPECT_FALSE(dr.horizontal_marker_zero_oscilloscope->highlighted);
    EXPECT_FALSE(dr.text_boxes[0].highlighted);
    EXPECT_EQ(d.last.cursor, CursorShape::PointingHand);
    d.move(700, 700);
    EXPECT_FALSE(dr.vertical_marker_zero_degrees->highlighted);
    EXPECT_EQ(d.state().active_marker.kind, MarkerKind::None);
}

}  // namespace
}  // namespace interaction
