/*
 * Turns the overlay's argument list into an OverlayArgs and derives the bar's rate, left edge and
 * closing time. The three required flags are looked up before any value is interpreted, so a
 * missing one ends parsing early; after that nothing fails, because unusable numbers fall back.
 * The arithmetic helpers clamp or saturate.
 */
#include "main/overlay_args.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "util/parse_int.hpp"
#include "util/saturate.hpp"

namespace qrv_main {

namespace {

// The limit is tested in 64 bits so that callers can narrow the result without wrapping: "--fps
// 4294967296" is rejected and becomes 60, not 0.
std::optional<uint64_t> parse_unsigned(std::string_view s, uint64_t max) {
    if (s.starts_with('+')) s.remove_prefix(1);
    auto v = util::parse_digits(s);
    if (!v || *v > max) return std::nullopt;
    return v;
}

// Position decides the field, so an empty part still uses up its place: "10,,30" gives {10, 0, 30,
// 0}.
OverlayRegion parse_region(std::string_view text) {
    int32_t parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        parts[i] = util::parse_i32(part).value_or(0);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return OverlayRegion{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace

util::Result<OverlayArgs> parse_overlay_args(Args args) {
    OverlayArgs out;
    auto region = flag_value(args, "--region");
    if (!region) return util::fail("missing --region");
    auto stop = flag_value(args, "--stop-flag");
    if (!stop) return util::fail("missing --stop-flag");
    auto done = flag_value(args, "--done-flag");
    if (!done) return util::fail("missing --done-flag");
    out.region = parse_region(*region);
    out.stop_flag = std::move(*stop);
    out.done_flag = std::move(*done);

    if (auto v = flag_value(args, "--max-seconds")) {
        out.max_seconds = parse_unsigned(*v, std::numeric_limits<uint64_t>::max()).value_or(60);
    }
    if (auto v = flag_value(args, "--fps")) {
        out.fps = static_cast<uint32_t>(parse_unsigned(*v, std::numeric_limits<uint32_t>::max()).value_or(60));
    }
    if (auto v = flag_value(args, "--monitor-w")) out.monitor_w = util::parse_i32(*v).value_or(1920);
    out.ready_flag = flag_value(args, "--ready-flag");
    if (auto v = flag_value(args, "--recorder-pid")) {
        // An unusable number leaves the pid unset, so no process is watched by mistake.
        if (auto pid = parse_unsigned(*v, std::numeric_limits<uint32_t>::max())) {
            out.recorder_pid = static_cast<uint32_t>(*pid);
        }
    }
    return out;
}

uint32_t overlay_fps_tenths(uint32_t fps) {
    const float tenths = static_cast<float>(fps) * 10.0f;
    return util::saturating_cast<uint32_t>(tenths);
}

int32_t overlay_left_edge(int32_t monitor_w, int32_t width) {
    // Subtracting in 64 bits cannot overflow. 1920 and 340 give 790; 200 and 340 give -70, which
    // becomes 0.
    const int64_t left = (static_cast<int64_t>(monitor_w) - width) / 2;
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

std::chrono::seconds overlay_stop_now_after(uint64_t max_seconds) {
    using Rep = std::chrono::seconds::rep;
    constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<Rep>::max());
    // Compares before adding, since the sum itself could wrap; 60 gives 70.
    const uint64_t total = max_seconds > kMax - 10 ? kMax : max_seconds + 10;
    return std::chrono::seconds(static_cast<Rep>(total));
}

}  // namespace qrv_main
