/*
 * Maps crank angles to x positions and back, and keeps the cylinder markers in line with the end
 * markers. Both directions start from a VerticalFrame, computed afresh from the drawing on each
 * call, so a moved end marker or a changed offset counts the next time. Markers store their angle
 * as well as their position, which lets them be placed again from the angle.
 */
#include "elements/vertical_markers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "elements/drawing.hpp"
#include "util/saturate.hpp"

namespace elements {

namespace {

// Truncation toward zero into 64 bits, saturating; NaN gives 0.
int64_t trunc64(double v) { return util::saturating_cast<int64_t>(v); }

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

Marker cylinder_marker(int32_t degrees, int32_t coordinate) {
    Marker m;
    m.coordinate = coordinate;
    m.orientation = Orientation::Vertical;
    m.dashed = true;
    m.degrees = degrees;
    m.label_offset = 0;
    m.highlighted = false;
    return m;
}

}  // namespace

// With markers at 100 and 501 and no offset, the span 401 halves to 200, so x360 is 300 and the
// second half is 201 wide. The odd unit goes to the second half.
std::optional<VerticalFrame> vertical_frame(const DrawingState& d) {
    if (!d.vertical_marker_zero_degrees || !d.vertical_marker_720_degrees) {
        return std::nullopt;
    }
    VerticalFrame f;
    f.x0 = d.vertical_marker_zero_degrees->coordinate;
    f.x720 = d.vertical_marker_720_degrees->coordinate;
    const int64_t span = f.x720 - f.x0;  // within ±2^32: exact in 64 bits and in a double
    const int64_t half = trunc64(static_cast<double>(span) * 0.5);
    f.g = half + d.degree_offset_360;
    f.x360 = f.x0 + f.g;
    f.right = f.x720 - f.x360;
    return f;
}

int32_t angle_position(const VerticalFrame& f, int32_t degrees) {
    if (degrees == 0) return clamp32(f.x0);
    if (degrees == 360) return clamp32(f.x360);
    if (degrees == 720) return clamp32(f.x720);
    // The quotient first, then the product with the half's width, as the placement defines it.
    int64_t pos = 0;
    // In the frame 100, 300, 501, angle 540 gives 0.5 * 201, truncated to 100, and so x 400.
    // Angles below 0 extend the first half's scale: -90 gives x 50.
    if (degrees > 360) {
        const double q = (static_cast<double>(degrees) - 360.0) / 360.0;
        pos = util::saturating_add(f.x360, trunc64(q * static_cast<double>(f.right)));
    } else {
        const double q = static_cast<double>(degrees) / 360.0;
        pos = util::saturating_add(f.x0, trunc64(q * static_cast<double>(f.g)));
    }
    return clamp32(pos);
}

std::optional<int32_t> crank_angle_at(const VerticalFrame& f, int32_t x) {
    int64_t angle = 0;
    // The three fixed positions are tested before the division, so they give exact angles even
    // where a half has no width. When positions coincide, 360 wins over 0 and 720.
    if (x == f.x360) {
        angle = 360;
    } else if (x == f.x0) {
        angle = 0;
    } else if (x == f.x720) {
        angle = 720;
    } else {
        const bool left = x < f.x360;
        const int64_t lower = left ? f.x0 : f.x360;
        const int64_t upper = left ? f.x360 : f.x720;
        if (upper == lower) {
            return std::nullopt;  // that half of the cycle has no width
        }
        const double share = 360.0 * static_cast<double>(x - lower) / static_cast<double>(upper - lower);
        // The fraction is cut off, so a position need not return the angle it was made from: x 400
        // in the frame 100, 300, 501 gives 539, not 540.
        angle = util::saturating_cast<int32_t>(share + (left ? 0.0 : 360.0));
    }
    // The remainder keeps the sign of the angle, so a negative one is lifted by a full cycle. With
    // x0 at 100 and x360 at 300, x 0 gives -180 and then 540.
    int64_t m = angle % 720;
    if (m < 0) {
        m += 720;
    }
    return static_cast<int32_t>(m);
}

// Gives one marker fewer than there are cylinders, since angle 0 has its own end marker: four
// cylinders give 180, 360 and 540. With fewer than two cylinders, or without both end markers, the
// list is set but empty, and earlier markers are replaced in either case.
void DrawingState::place_cylinder_markers(uint32_t cylinders) {
    std::vector<Marker> list;
    if (cylinders >= 2) {
        const auto frame = vertical_frame(*this);
        const double step = 720.0 / cylinders;
        double h = step;
        if (frame) {
            list.reserve(cylinders - 1);
        }
        // The angle is accumulated step by step, then rounded half away from zero.
        for (uint32_t k = 1; k < cylinders; ++k) {
            const int32_t d = util::saturating_cast<int32_t>(std::round(h));
            if (frame) {
                list.push_back(cylinder_marker(d, angle_position(*frame, d)));
            }
            h += step;
        }
    }
    intermediate_vertical_marker_list = std::move(list);
}

void DrawingState::reposition_vertical_markers() {
    if (!intermediate_vertical_marker_list || intermediate_vertical_marker_list->empty()) {
        return;
    }
    const auto frame = vertical_frame(*this);
    if (!frame) {
        return;
    }
    for (auto& m : *intermediate_vertical_marker_list) {
        // Works from the stored angle rather than the old coordinate, so rounding does not add up
        // over repeated moves.
        m.coordinate = angle_position(*frame, m.degrees);
    }
}

// Gives nothing without an animation marker, without both end markers, or when the marker lies in
// a half of no width.
std::optional<int32_t> DrawingState::animation_crank_angle() const {
    if (!animation_marker) {
        return std::nullopt;
    }
    const auto frame = vertical_frame(*this);
    if (!frame) {
        return std::nullopt;
    }
    return crank_angle_at(*frame, animation_marker->coordinate);
}

}  // namespace elements
