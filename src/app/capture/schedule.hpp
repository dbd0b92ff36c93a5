#pragma once
// When the frame loop takes its screen copies. A copy shows whatever the window shows, so it is
// never taken in the frame that asked for it while something that must not be in the picture
// (capture strip, video scrub bar, offline notice) may still be on screen: the request waits a
// few frames and a short time. A capture is two copies: the first at once, the second (the
// capture's background, painted without the template and annotations) at least 0.1 s and two
// frames later. These are the rules as plain state and functions; the App holds the state and
// calls them once per frame.

#include <cstdint>
#include <optional>

#include "app/cases/save_jobs.hpp"
#include "platform/screen_capture.hpp"

namespace app {

// Delays, in seconds of the GUI toolkit's input time, before a deferred action is due.
inline constexpr double kCaptureRequestDelay = 0.18;
inline constexpr double kSaveScreenDelay = 0.22;
inline constexpr double kFormSaveDelay = 0.35;
inline constexpr double kSecondCopyDelay = 0.1;
// A deferred action never runs before this many frames have been counted for it.
inline constexpr std::uint32_t kDeferredFrames = 3;

// An action that waits for its due time and frame count. A waiting action counts as a save in
// flight: it copies the canvas and saves the copy once it runs, so closing the window waits.
struct DeferredAction {
    bool pending = false;
    double due = 0;            // input time from which it may run
    std::uint32_t frames = 0;  // frames counted since it was deferred
    std::optional<SaveJobCount> in_flight;  // held while pending

    void defer(double now, double delay) {
        pending = true;
        due = now + delay;
        frames = 0;
        if (!in_flight) in_flight.emplace();
    }
    void clear() { *this = DeferredAction{}; }

    // Counts one frame (saturating) and leaves the action pending.
    void count_frame() {
        if (frames < UINT32_MAX) ++frames;
    }

    // Counts one frame; true (and no longer pending) when the action is due: at least 3 frames
    // counted and `now` at or past the due time. Call it in every frame after the one that
    // deferred the action; not pending gives false.
    [[nodiscard]] bool take_if_due(double now);
};

// The capture command's state between frames.
struct CaptureCommandState {
    DeferredAction request;      // a capture that waits
    std::uint32_t queued = 0;    // further requests that arrived while one waited or ran
};

struct CaptureCommandInputs {
    double now = 0;
    bool storage_mode_chosen = true;  // the case storage mode setting has a value
    bool video_background = false;    // a video plays as the canvas backdrop
    bool strip_on_screen = false;     // the capture strip was on screen in its last frame
    bool notice_on_screen = false;    // the offline notice was on screen in its last frame
    bool capture_pending = false;     // a first copy waits for its second copy
    bool editing_state_shown = false; // the canvas shows a selection, a caret or a highlight
};

enum class CaptureCommandAction : std::uint8_t {
    None,               // nothing to do
    OpenStorageChoice,  // ask for the storage mode first; nothing is captured
    CaptureNow,         // run the capture action in this frame
    Wait,               // a request waits: ask for a repaint so the next frame comes by itself
};

// One frame of the capture command. `requested` is the toolbar's flag; it is taken (cleared).
// A request runs at once when nothing can be in the way; while a video, the strip, the offline
// notice or editing state (painted away while the request waits) is on screen it waits 0.18 s
// and 3 frames. A request that arrives while a capture is still in progress (its first copy
// waiting, or a request already waiting) is queued and runs after it, so that neither capture
// is lost.
[[nodiscard]] CaptureCommandAction capture_command_step(bool& requested, CaptureCommandState& state,
                                                       const CaptureCommandInputs& in);

// A first copy waiting for its second.
struct PendingCapture {
    platform::CapturedImage image;
    double due = 0;                    // input time of the first copy + 0.1 s
    std::uint32_t frames = 0;          // frames serviced, the accepting frame included
    bool from_capture_command = true;  // into the open case (true) or a case the save form made
    bool include = true;
    SaveJobCount in_flight;  // the copy waits to be saved: closing the window waits for it
};

// Stores `image` as the pending capture. A capture that was still pending is handed back
// instead of being dropped, so the caller can still save it (without a background copy).
[[nodiscard]] std::optional<PendingCapture> store_pending_capture(std::optional<PendingCapture>& slot,
                                                           platform::CapturedImage image, bool from_capture_command,
                                                           double now);

// One frame's service of the pending capture: counts the frame and, when due (3 frames and
// 0.1 s), takes the capture out of `slot` for its second copy. While it stays in the slot the
// canvas keeps hiding the margins and overlay, and the frame asks for a repaint.
[[nodiscard]] std::optional<PendingCapture> take_due_capture(std::optional<PendingCapture>& slot, double now);

}  // namespace app
