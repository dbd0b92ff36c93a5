#pragma once
// The cloud status on the save-to-diagnostic button: while media jobs or the media drain run, a
// shade with a progress pie (or a spinner before the first byte count) and a ring; otherwise a
// badge with the number of changes still to send, amber while the network was lost less than two
// minutes ago or no cloud account is set up. The status and its shapes are plain values; paint_cloud_overlay only turns the
// shapes into draw calls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cases/api/failure_marker.hpp"
#include "cases/sync/sync_counts.hpp"
#include "interaction/geometry.hpp"
#include "util/rgba8.hpp"

namespace ui::toolbar {

// How long after a lost connection the badge shows the offline look.
inline constexpr uint64_t kOfflineWindowMs = cases::api::kUnreachableWindowMs;

struct CloudStatus {
    bool busy = false;       // media jobs in flight or the media drain running
    float progress = 0.0f;   // of the current upload, 0 to 1; 0 when none is known
    bool offline = false;    // a network failure less than kOfflineWindowMs ago
    uint32_t pending = 0;    // changes still to send; only counted when not busy
    uint32_t rejected = 0;   // edits the server refused, kept on this computer
    bool no_account = false; // cloud storage without a usable cloud account: nothing is sent
};

[[nodiscard]] CloudStatus cloud_status(const cases::sync::SyncCountsSnapshot& s, uint64_t now_ms);

// The save button's tooltip: what a click does, the storage line when known, that no cloud
// account is set up (then waiting changes are counted as kept here, not as offline), else when
// nothing uploads and changes wait, how many, and how many edits the server refused.
[[nodiscard]] std::string save_case_tooltip(bool case_open, const std::optional<std::string>& usage,
                                            const CloudStatus& status);

// "1" to "9", "9+" from 10 on.
[[nodiscard]] std::string badge_text(uint32_t pending);

struct OverlayShape {
    enum class Kind {
        Disc,      // filled circle at centre, radius
        Ring,      // circle outline at centre, radius, width
        Polygon,   // filled closed polygon through points (star-shaped around points[0])
        Polyline,  // open line through points, width
        Text,      // text centred at centre, font_size
    };
    Kind kind = Kind::Disc;
    interaction::PointF centre;
    float radius = 0.0f;
    float width = 0.0f;
    std::vector<interaction::PointF> points;
    std::string text;
    float font_size = 0.0f;
    util::Rgba8 colour;
};

// The shapes over a button with rectangle `button`, in painting order; `time` is the input time
// in seconds that turns the spinner.
[[nodiscard]] std::vector<OverlayShape> cloud_overlay(const interaction::RectF& button, const CloudStatus& status,
                                                      double time);

// Paints the shapes on the current window, faded with the scope.
void paint_cloud_overlay(const std::vector<OverlayShape>& shapes);

}  // namespace ui::toolbar
