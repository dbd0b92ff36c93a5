// The platform-independent parts of the REC bar and the border: texts, hit test, placement
// and dash geometry.

#include <algorithm>

#include <fmt/format.h>

#include "screen-recorder/src/recording_border.hpp"
#include "screen-recorder/src/recording_overlay.hpp"

namespace util::recording_overlay {

// Both divisions truncate: 3725 seconds show as 62:05, and 299 tenths as 29fps.
std::string rec_text(uint32_t elapsed, uint32_t tenths) {
    return fmt::format("REC {:02}:{:02}  {}fps \u00b7 ESC", elapsed / 60, elapsed % 60, tenths / 10);
}

bool hits_stop_square(int32_t x, int32_t y) { return x >= 4 && x <= 28 && y >= 4 && y <= 28; }

namespace {

// Right and bottom are exclusive, so boxes that merely share an edge do not overlap. The 64-bit
// fields let region offsets and sizes be added without 32-bit overflow.
struct Box {
    int64_t left, top, right, bottom;
    [[nodiscard]] bool overlaps(const Box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

}  // namespace

Position bar_position(int32_t bar_width, uint32_t monitor_width, uint32_t monitor_height,
                      const screen_recorder::CaptureRegion& region, bool capturable_bar) {
    constexpr int64_t kBorder = 4;  // the dashed border's thickness
    constexpr int64_t kGap = 4;
    const int64_t mw = monitor_width, mh = monitor_height, bw = bar_width;
    // A 250-wide bar on a 1920-wide monitor starts at x = 835. The lower bound of 0 keeps the left
    // edge visible when the bar is wider than the monitor.
    const Position top_centre{static_cast<int32_t>(std::max<int64_t>(0, (mw - bw) / 2)), kTop};
    if (capturable_bar) return top_centre;

    const Box keep_clear{int64_t{region.x} - kBorder, int64_t{region.y} - kBorder,
                         int64_t{region.x} + region.width + kBorder, int64_t{region.y} + region.height + kBorder};
    const auto fits = [&](int64_t x, int64_t y) {
        const Box bar{x, y, x + bw, y + kHeight};
        return x >= 0 && y >= 0 && bar.right <= mw && bar.bottom <= mh && !bar.overlaps(keep_clear);
    };
    const int64_t centre_x = top_centre.x;
    // Order is preference. For a 400 × 300 region at (800, 0) on a 1920 × 1080 monitor, the
    // centred bar overlaps, the place above has y = -40, and the place below, y = 308, is taken.
    const Position candidates[] = {
        top_centre,
        {static_cast<int32_t>(centre_x), static_cast<int32_t>(keep_clear.top - kGap - kHeight)},
        {static_cast<int32_t>(centre_x), static_cast<int32_t>(keep_clear.bottom + kGap)},
        {static_cast<int32_t>(keep_clear.right + kGap), kTop},
        {static_cast<int32_t>(keep_clear.left - kGap - bw), kTop},
    };
    for (const Position& p : candidates) {
        if (fits(p.x, p.y)) return p;
    }
    return top_centre;
}

}  // namespace util::recording_overlay

namespace util::recording_border {

std::vector<Rect> dashes(int32_t x, int32_t y, int32_t width, int32_t height) {
    constexpr int64_t kDash = 10, kPeriod = 17, kThick = 4;
    const int64_t right = int64_t{x} + width, bottom = int64_t{y} + height;
    std::vector<Rect> out;
    const auto add = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
        out.push_back(Rect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)});
    };
    // Dashes start every 17 px and the last is cut at the edge: a width of 20 gives 0..10 and
    // 17..20. The strips lie outside the region, and none extends past the region's own span,
    // which keeps the corners open.
    for (int64_t d = x; d < right; d += kPeriod) add(d, y - kThick, std::min(d + kDash, right), y);
    for (int64_t d = x; d < right; d += kPeriod) add(d, bottom, std::min(d + kDash, right), bottom + kThick);
    for (int64_t d = y; d < bottom; d += kPeriod) add(x - kThick, d, x, std::min(d + kDash, bottom));
    for (int64_t d = y; d < bottom; d += kPeriod) add(right, d, right + kThick, std::min(d + kDash, bottom));
    return out;
}

}  // namespace util::recording_border
