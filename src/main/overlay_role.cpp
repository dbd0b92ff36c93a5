/*
 * Runs the overlay from its arguments to its exit code in one loop. Each pass pumps window events,
 * shows the preparing message or the REC bar, tests the ending conditions and sleeps. `started`
 * divides the two phases: it is set once, when no ready flag was asked for or the flag has
 * appeared, and only then do the border, the elapsed time and stop input come into play. A stop
 * request does not end the loop; it raises the stop flag, and the overlay stays until the done
 * flag or another ending condition.
 */
#include "main/overlay_role.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

#include "main/entry.hpp"
#include "main/recording_flags.hpp"
#include "screen-recorder/src/recording_overlay.hpp"

namespace qrv_main {

namespace {

// Truncates to whole seconds, so 1.9 s shows as 1; negative durations become 0 and long ones stop
// at the 32-bit maximum.
uint32_t whole_seconds(OverlayHost::Clock::duration d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
    if (s <= 0) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(s, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

int run_overlay_role(Args raw_args, OverlayHost& host) {
    auto parsed = parse_overlay_args(raw_args);
    if (!parsed) {
        std::fprintf(stderr, "[overlay] %s\n", parsed.error().c_str());
        return kExitUsage;
    }
    const OverlayArgs& args = *parsed;
    std::unique_ptr<ProcessWatch> recorder;
    // The watch may be null even when a pid was given; the done flag and the time limits then
    // remain to end the loop.
    if (args.recorder_pid) recorder = host.watch_process(*args.recorder_pid);

    const OverlaySettings settings = host.load_settings();
    const uint32_t tenths = overlay_fps_tenths(args.fps);
    // Negative sizes are raised to 0 first, because converting -1 to unsigned would give
    // 4294967295.
    const screen_recorder::CaptureRegion region{args.region.x, args.region.y,
                                                static_cast<uint32_t>(std::max(args.region.w, 0)),
                                                static_cast<uint32_t>(std::max(args.region.h, 0))};
    // The bar stays out of the recorded region and its border unless it may be recorded.
    const auto bar = util::recording_overlay::bar_position(
        kOverlayBarWidth, static_cast<uint32_t>(std::max(args.monitor_w, 0)), host.monitor_height(), region,
        settings.capturable);
    const int32_t message_x = overlay_left_edge(args.monitor_w, kOverlayMessageWidth);
    const auto stop_now = overlay_stop_now_after(args.max_seconds);

    (void)host.take_stop_click();
    bool escape_up = !host.escape_down();
    const auto began = host.now();
    std::optional<OverlayHost::Clock::time_point> started;
    bool preparing = false;
    std::unique_ptr<BorderHandle> border;

    for (;;) {
        host.pump_events();
        bool recording_pass = true;
        if (!started) {
            if (args.ready_flag && !flag_set(*args.ready_flag)) {
                host.show_message(settings.preparing_text, message_x);
                preparing = true;
                recording_pass = false;
            } else {
                started = host.now();
                border = host.start_border(args.region.x, args.region.y, args.region.w, args.region.h);
                escape_up = !host.escape_down();
                (void)host.take_stop_click();  // a click while preparing does not count
            }
        }
        if (recording_pass) {
            const auto since_start = host.now() - *started;
            host.show_rec(bar.x, bar.y, whole_seconds(since_start), tenths);
            const bool escape = host.escape_down();
            const bool clicked = host.take_stop_click();
            bool stop = clicked;
            if (escape_up) {
                stop = stop || escape;
            } else {
                // Escape held since the recording started does not stop it; once released, it does.
                escape_up = !escape;
            }
            if (stop) (void)raise_flag(args.stop_flag);
            // Counts from `started`, not from `began`, so time spent preparing is left out. With
            // max_seconds 60 the loop ends once more than 70 s have passed.
            if (since_start > stop_now) break;
            preparing = false;
        }
        // Tested in both phases: when the recorder fails to start, it raises the done flag without
        // ever raising the ready flag.
        if (flag_set(args.done_flag) || (recorder && recorder->ended())) break;
        if (preparing) {
            if (host.now() - began > kOverlayPreparingLimit) break;
            host.sleep(kOverlayPreparingPace);
        } else {
            host.sleep(kOverlayRecordingPace);
        }
    }
    // Still null if the loop ended while preparing; reset() then does nothing.
    border.reset();
    host.close_bar();
    return kExitOk;
}

}  // namespace qrv_main
