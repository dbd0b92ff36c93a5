/*
 * Converts pointer positions and stored integer fields into floats for hit testing, and pointer
 * positions back into element coordinates. The functions keep no state and change none of their
 * arguments, so they can be called in any order.
 */
#include "interaction/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "util/saturate.hpp"
#include "util/utf8.hpp"

namespace interaction {

// The scale has to be non-zero.
PointF screen_to_drawing(PointF screen, PointF origin, float scale) {
    return {(screen.x - origin.x) / scale, (screen.y - origin.y) / scale};
}

int32_t to_drawing_coord(float v) { return util::saturating_cast<int32_t>(v); }

float distance(PointF a, PointF b) { return std::hypot(b.x - a.x, b.y - a.y); }

float distance_to_segment(PointF p, PointF a, PointF b) {
    if (a == b) {
        return distance(p, a);
    }
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float len2 = abx * abx + aby * aby;
    float t = ((p.x - a.x) * abx + (p.y - a.y) * aby) / len2;
    // Two ends that differ very slightly can still square to a len2 of 0, and 0 / 0 then lands
    // here.
    if (!(t > 0.0f)) {  // also NaN
        t = 0.0f;
    } else if (t > 1.0f) {
        t = 1.0f;
    }
    return distance(p, {a.x + t * abx, a.y + t * aby});
}

CircleBox circle_box(const elements::Circle& c) {
    const float w = static_cast<float>(c.width);
    const float h = static_cast<float>(c.height);
    // A circle with x 100 and width -40 gives left 60 and width 40.
    return {static_cast<float>(c.x) + std::min(w, 0.0f), static_cast<float>(c.y) + std::min(h, 0.0f), std::fabs(w),
            std::fabs(h)};
}

float text_box_height(const elements::TextBox& box) {
    if (box.layout_height > 0.0f) {
        return box.layout_height;
    }
    const float size = static_cast<float>(box.font_size);
    if (box.font_size == 0) {
        return 0.0f;  // every line is 0 high; avoids dividing by 0 below
    }
    // With font size 20 and line width 120 this is 10 characters; 25 characters then take 3 lines,
    // 72 high.
    const float per_line = std::max(static_cast<float>(box.line_width) / (size * 0.6f), 1.0f);
    float lines = 0.0f;
    std::string_view rest = box.text;
    while (true) {
        const size_t nl = rest.find('\n');
        const std::string_view piece = rest.substr(0, nl);
        const float chars = static_cast<float>(util::utf8::char_count(piece));
        lines += std::max(std::ceil(chars / per_line), 1.0f);
        if (nl == std::string_view::npos) {
            break;
        }
        // Text ending in a line break leaves an empty piece, which counts as one more line.
        rest.remove_prefix(nl + 1);
    }
    return lines * size * 1.2f;
}

}  // namespace interaction
