#pragma once
// The App's start-up and main-window group: the first frame, the splash, the main window's
// sizing after it, the window state handed over by a restart, the bring-to-front attempts, the
// work a restart brought and the language prompt.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/frame/host.hpp"
#include "app/frame/icon_preload.hpp"
#include "app/recording/persisted_state.hpp"
#include "elements/engine.hpp"
#include "platform/compositor.hpp"
#include "resources/image.hpp"
#include "resources/texture.hpp"
#include "ui/language_dialog.hpp"
#include "util/background_job.hpp"
#include "util/json.hpp"

struct GLFWwindow;

namespace app {

// The splash's phases.
enum class SplashPhase : uint8_t {
    Unsized = 0,  // the splash window has not been sized yet (also: nothing left to do)
    Timed = 1,    // sized; the splash runs for its 3 seconds
    Ended = 2,    // over (or skipped for a case to open); the main window is still to be sized
};

using SplashDecodeJob = util::BackgroundJob<util::Result<resources::RgbaImage>>;
// Where the splash picture comes from: decoded on a worker. Empty: the embedded "splash.png".
using SplashSource = std::function<util::Result<resources::RgbaImage>()>;

// What a restart state brought besides the drawing and the window, for the frame update to
// apply.
struct StartupState {
    bool first_frame_done = false;  // the first frame's one-time work is done
    // Whether the canvas can be see-through, asked of the display on a worker at start.
    util::BackgroundJob<util::Result<platform::Compositor>> compositor_check;
    IconRasterJob icon_rasters;     // the toolbar icons, rasterised on a worker

    bool splash_active = false;  // frames show only the splash
    std::optional<Clock::time_point> splash_started;
    SplashPhase splash_phase = SplashPhase::Unsized;
    std::optional<resources::TextureHandle> splash_texture;
    SplashDecodeJob splash_decoding;  // the splash picture, decoded on a worker
    SplashSource splash_source;
    bool splash_unavailable = false;  // no picture (missing, undecodable, not uploaded): the splash shows nothing

    GLFWwindow* window_handle = nullptr;
    bool pending_decorations = false;  // give the window its frame once
    std::optional<WindowPlacementSnapshot> pending_placement;  // the restart's window placement
    bool pending_maximize = false;     // maximise the window once (the restart state's)
    uint32_t focus_attempts = 0;       // frames left to pull the window to the front

    bool restored = false;                         // started from a restart state
    std::optional<std::string> pending_open_case;  // opened by the first normal frame
    std::optional<std::filesystem::path> handover_file;  // deleted by the first full frame

    ui::LanguageDialogState language_prompt;  // offered on a first start

    StartupState() = default;
    StartupState(StartupState&&) = default;
    StartupState& operator=(StartupState&&) = default;
    // Icons still being rasterised are waited for (a few seconds at most), so that the process
    // does not tear down the SVG library under the worker when the window closes early.
    ~StartupState() {
        if (icon_rasters.is_running()) (void)icon_rasters.wait_for(std::chrono::seconds(5));
    }
};

}  // namespace app
