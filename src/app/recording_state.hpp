#pragma once
// The App's recording group: an in-process recording and the toolbar's request.

#include <optional>

namespace app {

// A recording that runs inside this process; while one exists, frames run only the recording
// control. Its fields arrive with the recording control.
struct RecordingSession {};

struct RecordingState {
    std::optional<RecordingSession> recording;
    bool record_requested = false;        // the toolbar's record button
    bool h264_encoder_available = false;  // an H.264 encoder opened at start
    // A recording start waits for the pending screen grabs and the running save jobs.
    bool record_after_save = false;
};

}  // namespace app
