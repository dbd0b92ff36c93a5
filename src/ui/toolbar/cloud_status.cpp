/*
 * Turns a snapshot of the sync counters into the look of the save button. cloud_status condenses
 * the counters into one CloudStatus, from which save_case_tooltip builds the text and
 * cloud_overlay the shapes, so the two agree when given the same status. The shapes carry screen
 * coordinates and unfaded colours. paint_cloud_overlay then draws them in list order, later ones
 * over earlier ones, and is the only step that touches a draw list.
 */
#include "ui/toolbar/cloud_status.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include "cases/api/failure_marker.hpp"
#include "ui/toolbar/draw_helpers.hpp"

namespace ui::toolbar {

using interaction::PointF;

CloudStatus cloud_status(const cases::sync::SyncCountsSnapshot& s, uint64_t now_ms) {
    CloudStatus st;
    st.busy = s.media_jobs_in_flight != 0 || s.media_drain_running;
    if (s.media_upload_bytes_total != 0) {
        // The test above keeps a total of 0 from being divided by; progress then stays 0, which
        // cloud_overlay takes as unknown. 30 of 120 bytes give 0.25, and a sent count above the
        // total is held at 1 so that the pie never passes a full turn.
        st.progress = std::min(1.0f, static_cast<float>(s.media_upload_bytes_sent) /
                                         static_cast<float>(s.media_upload_bytes_total));
    }
    st.no_account = s.no_account;
    // Without an account nothing goes out: the badge takes the look of work that cannot leave.
    st.offline = s.no_account || cases::api::recently_unreachable(s.last_network_failure_ms, now_ms);
    // Left at 0 while busy, so the tooltip names no waiting changes during an upload, even without
    // an account. Refused edits are reported either way.
    if (!st.busy) st.pending = s.pending_changes;
    st.rejected = s.rejected_edits;
    return st;
}

std::string save_case_tooltip(bool case_open, const std::optional<std::string>& usage, const CloudStatus& st) {
    std::string t = text(case_open ? "save-case-update-tooltip" : "save-case-tooltip");
    if (usage) {
        t += '\n';
        t += text("storage-usage-tooltip", {{"usage", *usage}});
    }
    // Tested before offline, because cloud_status sets offline for a missing account too; the
    // other way round the tooltip would blame the network.
    if (st.no_account) {
        t += '\n';
        t += text("cloud-no-account");
        if (st.pending > 0) {
            t += '\n';
            t += text("cloud-no-account-pending-tooltip", {{"count", st.pending}});
        }
    } else if (!st.busy && st.pending > 0) {
        t += '\n';
        t += text(st.offline ? "cloud-offline-pending-tooltip" : "cloud-syncing-pending-tooltip",
                  {{"count", st.pending}});
    }
    if (st.rejected > 0) {
        t += '\n';
        t += text("cloud-edits-rejected-tooltip", {{"count", st.rejected}});
    }
    return t;
}

std::string badge_text(uint32_t pending) { return pending >= 10 ? "9+" : std::to_string(pending); }

namespace {

OverlayShape disc(PointF c, float r, util::Rgba8 col) {
    OverlayShape s;
    s.kind = OverlayShape::Kind::Disc;
    s.centre = c;
    s.radius = r;
    s.colour = col;
    return s;
}

OverlayShape ring(PointF c, float r, float width, util::Rgba8 col) {
    OverlayShape s = disc(c, r, col);
    s.kind = OverlayShape::Kind::Ring;
    s.width = width;
    return s;
}

// Screen y grows downward, so a growing angle runs clockwise, with 0 at 3 o'clock.
PointF on_circle(PointF c, float r, double angle) {
    return {c.x + r * static_cast<float>(std::cos(angle)), c.y + r * static_cast<float>(std::sin(angle))};
}

// A sector from 12 o'clock clockwise over `progress` of the circle: the centre, then n + 1 points
// on the circle, n = max(1, ceil(64 progress)).
OverlayShape pie(PointF c, float r, float progress) {
    OverlayShape s;
    s.kind = OverlayShape::Kind::Polygon;
    s.colour = {120, 180, 235, 150};
    const int n = std::max(1, static_cast<int>(std::ceil(64.0f * progress)));
    s.points.push_back(c);
    for (int i = 0; i <= n; ++i) {
        // For progress 0.25, n is 16 and the angle goes from -90 to 0 degrees in steps of 5.625:
        // 17 points on the circle, 18 with the centre. The centre has to stay first, since the
        // fill fans out from it.
        const double deg = -90.0 + (static_cast<double>(i) / n) * 360.0 * progress;
        s.points.push_back(on_circle(c, r, deg * std::numbers::pi / 180.0));
    }
    return s;
}

// An arc of 0.7 pi, or 126 degrees, in 24 segments. Its start advances 3.2 radians per second,
// about one turn in two seconds, and depends on `time` alone, so no state is kept between frames.
OverlayShape spinner(PointF c, float r, double time) {
    OverlayShape s;
    s.kind = OverlayShape::Kind::Polyline;
    s.width = 2.5f;
    s.colour = {140, 190, 240, 210};
    for (int i = 0; i <= 24; ++i) {
        const double angle = 3.2 * time + i * (0.7 * std::numbers::pi / 24.0);
        s.points.push_back(on_circle(c, 0.78f * r, angle));
    }
    return s;
}

}  // namespace

std::vector<OverlayShape> cloud_overlay(const interaction::RectF& b, const CloudStatus& st, double time) {
    std::vector<OverlayShape> out;
    const float w = b.max.x - b.min.x;
    const float h = b.max.y - b.min.y;
    // Half the shorter side plus 1, so the disc reaches slightly past the button: 32 by 28 gives a
    // radius of 15.
    const float r = std::min(w, h) / 2.0f + 1.0f;
    const PointF c{(b.min.x + b.max.x) / 2.0f, (b.min.y + b.max.y) / 2.0f};
    if (st.busy) {
        out.push_back(disc(c, r, {15, 18, 22, 90}));
        // The shade goes below and the ring above, so that the ring covers the edge of the pie.
        out.push_back(st.progress > 0.0f ? pie(c, r, st.progress) : spinner(c, r, time));
        out.push_back(ring(c, r, 1.5f, {200, 222, 245, 200}));
        return out;
    }
    if (st.pending == 0) return out;
    if (st.offline) out.push_back(disc(c, r, {15, 18, 22, 110}));
    // The badge hangs over the top right corner: with a radius of 7.5 it reaches 4.5 past the
    // right edge and 1.5 above the top.
    const PointF badge{b.max.x - 3.0f, b.min.y + 6.0f};
    out.push_back(disc(badge, 7.5f, st.offline ? util::Rgba8{210, 150, 40, 255} : util::Rgba8{70, 130, 200, 255}));
    out.push_back(ring(badge, 7.5f, 1.0f, st.offline ? util::Rgba8{30, 24, 12, 255} : util::Rgba8{12, 22, 34, 255}));
    OverlayShape label;
    label.kind = OverlayShape::Kind::Text;
    label.centre = badge;
    label.text = badge_text(st.pending);
    label.font_size = 9.0f;
    label.colour = st.offline ? util::Rgba8{20, 16, 8, 255} : util::Rgba8{240, 246, 252, 255};
    out.push_back(std::move(label));
    return out;
}

void paint_cloud_overlay(const std::vector<OverlayShape>& shapes) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (const OverlayShape& s : shapes) {
        // Draw list calls ignore the style's opacity, so it is applied here for each shape.
        const ImU32 col = faded(rgba(s.colour.r, s.colour.g, s.colour.b, s.colour.a));
        const ImVec2 c{s.centre.x, s.centre.y};
        switch (s.kind) {
            case OverlayShape::Kind::Disc: dl->AddCircleFilled(c, s.radius, col, 48); break;
            case OverlayShape::Kind::Ring: dl->AddCircle(c, s.radius, col, 48, s.width); break;
            case OverlayShape::Kind::Polygon: {
                // The sector is concave past half a turn. Without anti-aliasing the fill is a
                // fan from the first point, the centre, which covers any sector exactly.
                const ImDrawListFlags saved = dl->Flags;
                dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
                for (const PointF& p : s.points) dl->PathLineTo({p.x, p.y});
                // Filling also empties the path, as PathStroke does below, so the next shape
                // starts with no leftover points.
                dl->PathFillConvex(col);
                dl->Flags = saved;
                break;
            }
            case OverlayShape::Kind::Polyline:
                for (const PointF& p : s.points) dl->PathLineTo({p.x, p.y});
                dl->PathStroke(col, ImDrawFlags_None, s.width);
                break;
            case OverlayShape::Kind::Text: {
                ImFont* font = ImGui::GetFont();
                // Measured at the label's own size, not the current font size, so that half the
                // extent centres it correctly.
                const ImVec2 size = font->CalcTextSizeA(s.font_size, FLT_MAX, 0.0f, s.text.c_str());
                dl->AddText(font, s.font_size, ImVec2(c.x - size.x / 2.0f, c.y - size.y / 2.0f), col, s.text.c_str());
                break;
            }
        }
    }
}

}  // namespace ui::toolbar
