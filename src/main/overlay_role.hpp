#pragma once
// The overlay role ("--overlay"): while the recorder process records, a small always-on-top
// bar shows "preparing" and then "REC" with the elapsed time, and a dashed border marks the
// recorded region. A click on the bar's red square or the Escape key raises the stop flag. The
// overlay ends when the done flag appears, when the recorder process is gone, 10 s after the
// length limit, or after 180 s of waiting for the recorder to become ready.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "main/command_line.hpp"
#include "main/overlay_args.hpp"

namespace qrv_main {

// A process the overlay watches.
class ProcessWatch {
public:
    virtual ~ProcessWatch() = default;
    [[nodiscard]] virtual bool ended() = 0;
};

// A running border; destroying it removes the border.
class BorderHandle {
public:
    virtual ~BorderHandle() = default;
};

struct OverlaySettings {
    std::string preparing_text;  // "recording-preparing" in the configured language
    bool capturable = false;     // the bar may appear in the recording
};

// What the role uses of the system; tests give fakes.
class OverlayHost {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~OverlayHost() = default;
    // Loads the settings, installs their language and says what the bar needs of them.
    [[nodiscard]] virtual OverlaySettings load_settings() = 0;
    // Height of the primary monitor; 0 when unknown.
    [[nodiscard]] virtual uint32_t monitor_height() = 0;
    // A watch on the process, or null when it cannot be opened.
    [[nodiscard]] virtual std::unique_ptr<ProcessWatch> watch_process(uint32_t pid) = 0;
    // The bar window.
    virtual void pump_events() = 0;
    virtual void show_message(std::string_view text, int32_t x) = 0;
    virtual void show_rec(int32_t x, int32_t y, uint32_t elapsed_seconds, uint32_t fps_tenths) = 0;
    // Takes and clears the stop-click mark with one exchange.
    [[nodiscard]] virtual bool take_stop_click() = 0;
    virtual void close_bar() = 0;
    [[nodiscard]] virtual bool escape_down() = 0;
    [[nodiscard]] virtual std::unique_ptr<BorderHandle> start_border(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    [[nodiscard]] virtual Clock::time_point now() = 0;
    virtual void sleep(Clock::duration d) = 0;
};

[[nodiscard]] std::unique_ptr<OverlayHost> system_overlay_host();

inline constexpr auto kOverlayPreparingPace = std::chrono::milliseconds(16);
inline constexpr auto kOverlayRecordingPace = std::chrono::milliseconds(33);

// Runs the overlay and returns the exit code: 0, or kExitUsage after the standard-error line
// for a missing required flag.
[[nodiscard]] int run_overlay_role(Args args, OverlayHost& host);

}  // namespace qrv_main
