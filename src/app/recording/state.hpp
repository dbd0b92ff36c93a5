#pragma once
// The App's recording group: an in-process recording, the toolbar's request, a start waiting
// for saves to end, and the seams a start works through.

#include <functional>
#include <memory>
#include <optional>

#include "app/recording/recorder_launch.hpp"
#include "app/recording/window.hpp"

namespace app {

// A recording that runs inside this process; while one exists, frames run only the recording
// control. This program records in a process of its own (the recorder role), so none exists.
struct RecordingSession {};

struct RecordingState {
    std::optional<RecordingSession> recording;
    bool record_requested = false;        // the toolbar's record button
    bool record_when_idle = false;        // a start waits for pending saves; retried every frame
    bool h264_encoder_available = false;  // an H.264 encoder exists: the record button is shown

    // The system: monitor, temporary folder, the recorder's start and this process's end.
    std::shared_ptr<RecorderLaunch> launch = system_recorder_launch();
    // Where the window is. Empty: the window system's answer for the current frame; tests
    // without a window put their own.
    std::function<RecordingWindow()> window;
};

}  // namespace app
