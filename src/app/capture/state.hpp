#pragma once
// The App's capture group: the toolbar's save-to-case and save-screen requests, the deferred
// screen actions waiting for their frames, the first copy of a capture waiting for its second,
// the save-screen job, and the seams the capture works through (the case operations, the file
// dialog, the screen grab), and the capture strip, which a screen grab waits to leave the
// screen.

#include <memory>
#include <optional>
#include <vector>

#include "app/capture/action.hpp"
#include "app/capture/save_screenshot.hpp"
#include "app/capture/schedule.hpp"
#include "app/cases/capture_target.hpp"
#include "app/cases/saved_media.hpp"
#include "platform/file_dialog.hpp"
#include "ui/capture_strip/strip.hpp"
#include "util/background_job.hpp"

namespace app {

struct CaptureState {
    // The toolbar's save-to-case button; the capture command takes it in the next frame.
    bool capture_requested = false;
    CaptureCommandState command;  // a capture request waiting for the strip or video to go
    std::optional<PendingCapture> pending_capture;  // a first copy waiting for its second
    // The storage mode has not been chosen: the storage-choice modal opens on this flag and,
    // once the user has chosen, defers the capture.
    bool storage_choice_open = false;
    // A capture was asked for while no case is open: the case operations open the blank save
    // form on this flag; completing the form captures the canvas.
    bool save_form_requested = false;

    // The toolbar's save-screen button, and the action waiting for the strip or video to go.
    bool save_screen_requested = false;
    DeferredAction save_screen_request;
    // The save-screen job (file dialog, stamp, encode, write) while it runs.
    std::optional<util::BackgroundJob<util::Result<SavedScreenshot>>> save_screen_job;

    // The case operations as the capture sees them; none open until they are connected.
    std::shared_ptr<CaseCaptureTarget> cases = no_case_open();
    std::shared_ptr<platform::FileDialog> file_dialog = platform::system_file_dialog();
    // Copies the canvas from the screen. Empty: the screen under the canvas rectangle of the
    // current frame (screen_canvas_grab); tests without a display put their own.
    CanvasGrab grab;

    SavedMediaChannels saved_media;
    ui::capture_strip::CaptureStripState strip;
    // The strip is shown collapsed; kept in the setting "strip_collapsed".
    bool strip_collapsed = false;
    // Deletions from the strip whose stores' side runs; their outcome becomes the status line.
    std::vector<util::BackgroundJob<util::Status>> strip_deletes;
};

}  // namespace app
