// The frame's steps whose subsystems are not built yet: each does nothing yet; its comment says
// what it will do.

#include "app/app.hpp"

namespace app {

// Takes the cloud clip job's result, or shows the clip-loading modal while it runs.
void App::poll_cloud_clip(Frame&) {}

// Opens a pending video as the canvas background.
void App::open_pending_video(Frame&) {}

// Deletes the file handed over with the restart state.
void App::remove_handover_file(Frame&) {}

// Runs the recording control: stops a recording at its limit, starts or stops on request.
void App::update_recording(Frame&) {}

// Takes the storage-mode switch jobs' results.
void App::run_storage_jobs(Frame&) {}

}  // namespace app
