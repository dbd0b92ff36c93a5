/*
 * Checks where the markers between the 0° and 720° end markers are placed and how a position is
 * turned back into a crank angle. The 360° position is the midpoint of the end markers plus an
 * offset, which splits the frame into two halves with their own scales. Placing builds the marker
 * list from a cylinder count; repositioning later recomputes only the coordinates of that list
 * from its stored angles. The last test runs the mapping in reverse for the animation marker.
 */
#include "elements/vertical_markers.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "elements/drawing.hpp"

namespace elements {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Builds a drawing with both end markers and an offset but no marker list; the tests call
// place_cylinder_markers to create one.
DrawingState frame(int32_t x0, int32_t x720, int32_t offset) {
    DrawingState d;
    d.vertical_marker_zero_degrees = Marker{x0, Orientation::Vertical, false, 0, 0, true};
    d.vertical_marker_720_degrees = Marker{x720, Orientation::Vertical, false, 0, 0, false};
    d.degree_offset_360 = offset;
    return d;
}

// Dereferences the optional list, so place_cylinder_markers must have run before this is called.
std::vector<int32_t> coordinates(const DrawingState& d) {
    std::vector<int32_t> out;
    for (const auto& m : *d.intermediate_vertical_marker_list) out.push_back(m.coordinate);
    return out;
}

std::vector<int32_t> angles(const DrawingState& d) {
    std::vector<int32_t> out;
    for (const auto& m : *d.intermediate_vertical_marker_list) out.push_back(m.degrees);
    return out;
}

TEST(VerticalMarkers, PresetCylinderCountsGiveTheirAngles) {
    struct Case {
        uint32_t n;
        std::vector<int32_t> angles;
    };
    // The 720° cycle is divided by n, which gives n-1 markers. For n = 7 the step is about
    // 102.857, and four steps make 411.43, hence 411; adding up a step already rounded to 103
    // would give 412. One cylinder gives a list that exists but is empty.
    const Case cases[] = {
        {1, {}},
        {2, {360}},
        {3, {240, 480}},
        {4, {180, 360, 540}},
        {5, {144, 288, 432, 576}},
        {6, {120, 240, 360, 480, 600}},
        {7, {103, 206, 309, 411, 514, 617}},  // accumulated steps: 411, not 412
        {8, {90, 180, 270, 360, 450, 540, 630}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        DrawingState d = frame(200, 800, 0);
        d.place_cylinder_markers(c.n);
        ASSERT_TRUE(d.intermediate_vertical_marker_list);
        EXPECT_EQ(angles(d), c.angles);
        for (const auto& m : *d.intermediate_vertical_marker_list) {
            EXPECT_EQ(m.orientation, Orientation::Vertical);
            EXPECT_TRUE(m.dashed);
            EXPECT_FALSE(m.highlighted);
            EXPECT_EQ(m.label_offset, 0);
        }
    }
}

TEST(VerticalMarkers, PositionsFollowTheFrame) {
    struct Case {
        const char* what;
        int32_t x0, x720, offset;
        std::vector<int32_t> four_cylinders;  // 180°, 360°, 540°
    };
    // With 200, 800 and offset 30 the 360° position is 500 + 30 = 530; 180° lies halfway to it at
    // 365 and 540° halfway from it at 665. For 0 and 7 the midpoint 3.5 is cut to 3 before an
    // offset is added. When the 360° position leaves the 32-bit range, 180° is still worked out
    // from the unclamped value, and only the result is limited.
    const Case cases[] = {
        {"plain", 200, 800, 0, {350, 500, 650}},
        {"offset after the truncated midpoint", 200, 800, 30, {365, 530, 665}},
        {"odd span truncates before the offset", 0, 7, 0, {1, 3, 5}},
        {"odd span with offset", 0, 7, 1, {2, 4, 5}},
        {"reversed frame truncates toward zero", 10, 3, 0, {9, 7, 5}},
        // Far-apart markers: the frame is computed in 64 bits, positions saturate.
        {"widest frame", kMin, kMax, 0, {-1073741825, -1, 1073741823}},
        {"360° position past the range", 0, kMax, kMax, {1610612735, kMax, kMax}},
        {"360° position below the range", 0, kMin, kMin, {-1610612736, kMin, kMin}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DrawingState d = frame(c.x0, c.x720, c.offset);
        d.place_cylinder_markers(4);
        EXPECT_EQ(coordinates(d), c.four_cylinders);
    }
}

TEST(VerticalMarkers, HalvesMeetAtThe360Position) {
    // The midpoint 500 plus 100 puts 360° at 600, so the left half spans 600 units and the right
    // half 400 for the same 360°.
    const auto f = vertical_frame(frame(0, 1000, 100));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->x360, 600);
    EXPECT_EQ(angle_position(*f, 0), 0);
    EXPECT_EQ(angle_position(*f, 359), 598);  // left half: 0 + T(359/360 * 600)
    EXPECT_EQ(angle_position(*f, 360), 600);
    EXPECT_EQ(angle_position(*f, 361), 601);  // right half: 600 + T(1/360 * 400)
    EXPECT_EQ(angle_position(*f, 720), 1000);
    EXPECT_EQ(angle_position(*f, -360), -600);  // not clamped
    // Angles beyond the frame continue with the scale of the nearer half: 600 + 720/360 * 400 =
    // 1400.
    EXPECT_EQ(angle_position(*f, 1080), 1400);
}

TEST(VerticalMarkers, MissingEndMarkerLeavesAnEmptyListAndRepositionAlone) {
    DrawingState d = frame(200, 800, 0);
    d.vertical_marker_720_degrees.reset();
    d.place_cylinder_markers(4);
    ASSERT_TRUE(d.intermediate_vertical_marker_list);
    EXPECT_TRUE(d.intermediate_vertical_marker_list->empty());
    d.vertical_marker_720_degrees = Marker{800, Orientation::Vertical, false, 0, 0, false};
    d.reposition_vertical_markers();
    EXPECT_TRUE(d.intermediate_vertical_marker_list->empty());  // not filled later

    DrawingState placed = frame(200, 800, 0);
    placed.place_cylinder_markers(4);
    placed.vertical_marker_zero_degrees.reset();
    // Had the markers been moved with this offset, they would stand at 375, 550 and 675; without
    // the 0° marker they must stay where they were.
    placed.degree_offset_360 = 50;
    placed.reposition_vertical_markers();
    EXPECT_EQ(coordinates(placed), (std::vector<int32_t>{350, 500, 650}));
}

TEST(VerticalMarkers, RepositionChangesOnlyCoordinates) {
    DrawingState d = frame(200, 800, 0);
    d.place_cylinder_markers(4);
    // This is a separate list from the one that placing fills, and repositioning must leave it
    // alone.
    d.intermediate_vertical_markers = {Marker{410, Orientation::Vertical, false, 0, 0, false}};
    (*d.intermediate_vertical_marker_list)[1].label_offset = 9;
    (*d.intermediate_vertical_marker_list)[1].highlighted = true;
    d.degree_offset_360 = 30;
    d.reposition_vertical_markers();
    EXPECT_EQ(coordinates(d), (std::vector<int32_t>{365, 530, 665}));
    EXPECT_EQ(angles(d), (std::vector<int32_t>{180, 360, 540}));
    EXPECT_EQ((*d.intermediate_vertical_marker_list)[1].label_offset, 9);
    EXPECT_TRUE((*d.intermediate_vertical_marker_list)[1].highlighted);
    EXPECT_EQ(d.intermediate_vertical_markers[0].coordinate, 410);

    // Placing again drops the old list and its changes.
    d.place_cylinder_markers(2);
    EXPECT_EQ(angles(d), (std::vector<int32_t>{360}));
    EXPECT_EQ((*d.intermediate_vertical_marker_list)[0].label_offset, 0);
}

TEST(VerticalMarkers, CrankAngleOfTheAnimationMarker) {
    struct Case {
        const char* what;
        int32_t x0, x720, offset, x;
        std::optional<int32_t> angle;
    };
    // Position 351 gives 151/300 * 360 = 181.2, cut to 181. Position 50 gives -180, which wraps to
    // 540, and 720 itself wraps to 0. With offset 300 the 360° position falls on the 720° marker:
    // 800 still counts as the left half and gives 360, while 900 would need the right half, which
    // has no width.
    const Case cases[] = {
        {"at the 0° marker", 200, 800, 0, 200, 0},
        {"at the 360° position", 200, 800, 30, 530, 360},
        {"at the 720° marker", 200, 800, 0, 800, 0},
        {"left half", 200, 800, 0, 350, 180},
        {"left half truncates", 200, 800, 0, 351, 181},
        {"right half", 200, 800, 0, 650, 540},
        {"right half with offset", 200, 800, 30, 665, 540},
        {"left of the 0° marker wraps", 200, 800, 0, 50, 540},
        {"right of the 720° marker wraps", 200, 800, 0, 950, 180},
        // A half without width derives no angle instead of dividing by zero.
        {"empty left half", 200, 800, -300, 100, std::nullopt},
        {"empty right half", 200, 800, 300, 900, std::nullopt},
        {"empty right half, on its marker", 200, 800, 300, 800, 360},
        {"collapsed frame", 500, 500, 0, 400, std::nullopt},
        {"widest frame", kMin, kMax, 0, 0, 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DrawingState d = frame(c.x0, c.x720, c.offset);
        d.animation_marker = Marker{c.x, Orientation::Vertical, false, 0, 0, true};
        EXPECT_EQ(d.animation_crank_angle(), c.angle);
    }

    // No angle comes back either when an end marker is gone or when the animation marker itself is
    // not set.
    DrawingState no_end = frame(200, 800, 0);
    no_end.animation_marker = Marker{400, Orientation::Vertical, false, 0, 0, true};
    no_end.vertical_marker_zero_degrees.reset();
    EXPECT_EQ(no_end.animation_crank_angle(), std::nullopt);
    EXPECT_EQ(frame(200, 800, 0).animation_crank_angle(), std::nullopt);
}

}  // namespace
}  // namespace elements
