// Dragging the painted company logo: its position lives in the settings and snaps to the
// canvas's left edge and to the user-name stamp, and it never covers the application logo.

#include <cmath>
#include <cstdlib>

#include "interaction/element_tools.hpp"
#include "settings/store.hpp"
#include "util/saturate.hpp"

namespace interaction::element_tools {

namespace {

// Rounded half away from zero, saturating.
int32_t round_i32(float v) { return util::saturating_cast<int32_t>(std::round(v)); }

}  // namespace

void drag_logo(CanvasState& c, PointF d) {
    const auto& rects = c.painted_rects;
    int32_t nx = round_i32(d.x - c.canvas_input.logo_grab_offset.x);
    const int32_t ny = round_i32(d.y - c.canvas_input.logo_grab_offset.y);
    const int32_t snap_x = util::saturating_cast<int32_t>(c.canvas_rect.min.x + 10.0f);
    std::optional<int32_t> snap_y;
    if (rects.company_logo) {
        const float w = rects.company_logo->max.x - rects.company_logo->min.x;
        const float h = rects.company_logo->max.y - rects.company_logo->min.y;
        if (rects.app_logo) {
            // The logo never covers the application logo: it is pushed right of it.
            const RectF& a = *rects.app_logo;
            const bool overlap_x = static_cast<float>(nx) <= a.max.x && static_cast<float>(nx) + w >= a.min.x;
            const bool overlap_y = static_cast<float>(ny) <= a.max.y && static_cast<float>(ny) + h >= a.min.y;
            if (overlap_x && overlap_y) nx = round_i32(a.max.x);
        }
        if (rects.user_name_stamp) snap_y = round_i32(rects.user_name_stamp->max.y - h);  // bottoms aligned
    }
    const auto near = [](int32_t v, int32_t guide) { return std::abs(int64_t{v} - guide) < kLogoSnapDistance; };
    const int32_t x = near(nx, snap_x) ? snap_x : nx;
    const int32_t y = snap_y && near(ny, *snap_y) ? *snap_y : ny;
    settings::update([&](settings::Settings& s) {
        s.logo_position_x = x;
        s.logo_position_y = y;
    });
}

}  // namespace interaction::element_tools
