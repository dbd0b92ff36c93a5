#pragma once
// Construction of the App: what it decides from its inputs, and the services it starts with,
// injectable so that tests build an App without the keyring, the network or the real folders.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/cases/store.hpp"
#include "app/frame/startup_state.hpp"
#include "platform/compositor.hpp"
#include "platform/environment.hpp"
#include "util/engine_frames.hpp"
#include "util/result.hpp"

namespace app {

// Frames during which a window that should come to the front keeps asking for it.
inline constexpr uint32_t kForegroundRetries = 10;

// The first values of the start-up members.
struct StartupPlan {
    bool splash_active = false;  // a plain start: neither a restart state nor a case to open
    SplashPhase splash_phase = SplashPhase::Unsized;  // Ended with a case to open: size at once
    bool restored = false;
    bool pending_maximize = false;
    uint32_t focus_attempts = 0;  // after an update or a restart the window comes to the front
};

[[nodiscard]] StartupPlan plan_startup(bool has_restart_state, bool window_maximized, bool has_case_to_open,
                                       bool after_update);

struct StartupServices {
    // Opens the file mirror; runs on the "mirror-open" worker.
    MirrorOpener open_mirror;
    // Asked on the same worker after the opening: whether case data on this computer could not
    // be opened in this run (the key-reset condition); empty: never.
    std::function<bool()> case_data_reset;
    // The locale variables for the language preselection.
    platform::EnvLookup env;
    // The private temporary folder to tidy; empty: no tidying.
    std::function<util::Result<std::filesystem::path>()> temp_dir;
    // Registers the process for network changes; empty: no registration.
    std::function<void()> register_network;
    // The sync engine's start: the housekeeping of the outboxes and the media cache, the first
    // count of queued changes for the toolbar, then its argument (which registers for network
    // changes and reads the wakes of other windows), then one run of all drains. Runs on a
    // worker.
    std::function<void(const std::function<void()>& ready)> start_sync;
    // Run on a worker when this window takes the outbox lock over from another process that
    // held it at the start; empty: nothing runs then.
    std::function<void()> take_over_drains;
    // Asked on a worker once the mirror has opened: whether a cloud wipe that an earlier run
    // began and did not finish is to run again (it drops a mark that is not to be taken up);
    // a yes starts the wipe as the user's switch does. Empty: never asked.
    std::function<bool()> resume_wipe;
    // Run when another window of the program queued work for the cloud, while this window
    // drains the outboxes, on the thread that reads such wakes: it starts work and returns at
    // once. Empty: such wakes are not acted on.
    std::function<void()> other_window_queued;
    // Bakes the rich-text faces the canvas uses on a worker (their texture is uploaded by a
    // later frame); without it the canvas draws every face in the interface font.
    bool build_font_faces = false;
    // Where the engine animation's frames come from; none: no animation.
    std::optional<util::gif_reader::EngineGifSource> engine_frames;
    // Asks the download host for announcements and updates; false: no such threads.
    bool start_feed_checks = false;
    // An H.264 encoder exists, so the toolbar offers the record button.
    bool h264_encoder_available = false;
    // Asks the display whether a compositing manager runs; empty: not asked.
    std::function<util::Result<platform::Compositor>()> compositor_state;

    // The real ones.
    [[nodiscard]] static StartupServices system();
};

}  // namespace app
