#pragma once
// The REC bar of the overlay process: a small dark bar near the top of the primary monitor
// with a red stop square, the elapsed time and the frame rate ("REC mm:ss  30fps · ESC"), or a
// one-line message while the recorder is still preparing. It never takes the focus. Screen
// capture cannot leave a window out on X11, so the bar is placed outside the recorded region
// (bar_position).
//
// All calls belong on the overlay role's thread, which also calls pump_events() on every pass
// of its loop (the bar is repainted and clicks are seen there). One bar per process.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen-recorder/src/recorder.hpp"

namespace util::recording_overlay {

inline constexpr int32_t kRecWidth = 250;
inline constexpr int32_t kMessageWidth = 340;
inline constexpr int32_t kHeight = 32;
inline constexpr int32_t kTop = 8;

// Values shared with the overlay role.
inline std::atomic<bool> capturable{false};        // the bar may appear in recordings
inline std::atomic<uint32_t> elapsed_seconds{0};   // shown as mm:ss
inline std::atomic<uint32_t> fps_tenths{0};        // frames per second × 10
inline std::atomic<bool> message_mode{false};      // true: the bar shows the message text
inline std::atomic<bool> stop_clicked{false};      // set by a click on the red square

// Creates the bar on first use, then places it with its top-left corner at (x, y), shows it
// above other windows and repaints it (250 × 32, or 340 × 32 in message mode).
void show(int32_t x, int32_t y = kTop);
// Sets the message text (when it differs), switches to message mode and shows the bar.
void show_message(std::string_view text, int32_t x, int32_t y = kTop);
// Leaves message mode and destroys the bar; a later show() creates a new one.
void close();
// Handles the bar's pending window events: repaints and clicks on the red square.
void pump_events();

// "REC {mm}:{ss}  {fps}fps · ESC"; minutes are not capped at 99.
[[nodiscard]] std::string rec_text(uint32_t elapsed_seconds, uint32_t fps_tenths);
// Whether a click at bar coordinates (x, y) is on the red stop square (4..28 inclusive).
[[nodiscard]] bool hits_stop_square(int32_t x, int32_t y);

struct Position {
    int32_t x = 0;
    int32_t y = 0;
};
// Where a bar `bar_width` wide goes on a monitor of the given size: centred at y = 8, unless
// that covers the recorded region or its dashed border and the bar must stay out of
// recordings; then just above the region, just below it, right of it or left of it, the first
// that fits on the monitor. When none fits it stays centred at the top (and is recorded).
[[nodiscard]] Position bar_position(int32_t bar_width, uint32_t monitor_width, uint32_t monitor_height,
                                    const screen_recorder::CaptureRegion& region, bool capturable);

}  // namespace util::recording_overlay
