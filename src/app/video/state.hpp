#pragma once
// The App's video backdrop group: the video playing as the canvas background, a video waiting
// to be opened as one, the close confirmation and the requests the toolbar made.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/cases/current_case.hpp"
#include "app/video/background.hpp"
#include "app/video/clip_fetch_job.hpp"
#include "app/video/media_job.hpp"
#include "app/video/scrub_logic.hpp"
#include "util/background_job.hpp"

namespace app {

// A video the frame update opens as the background when no clip fetch runs.
struct PendingVideoOpen {
    std::filesystem::path path;
    uint64_t frame_count_hint = 0;
    uint32_t fps_hint = 0;
    std::optional<std::string> media_id;
};

// A video media job that runs, and the clip the open case lists once its media are stored.
struct RunningVideoUpload {
    util::BackgroundJob<util::Result<CaseMediaOutcome>> job;
    std::string case_uuid;
    std::string media_id;
    ClipRef clip;
    uint64_t store_change = 0;  // CaseWorker::store_changes as the job started
};

struct VideoState {
    VideoBackground background;
    std::optional<PendingVideoOpen> pending_open;
    bool close_confirm_open = false;  // the close confirmation is up
    // An add of the video to the open case that the toolbar or the confirmation asked for,
    // waiting for the case's media jobs to take it.
    std::optional<VideoAddRequest> add_request;
    // A large add waiting in the upload-size question, and its estimated bytes.
    std::optional<VideoAddRequest> pending_upload;
    uint64_t pending_upload_bytes = 0;
    std::vector<RunningVideoUpload> uploads;  // the media jobs of adds still running
    // Clips of the case made playable in this run, by media id; and the fetch that runs (the
    // clip-loading modal shows while it does).
    std::map<std::string, LoadedClip> loaded_clips;
    util::BackgroundJob<util::Result<LoadedClip>> clip_fetch;
    std::string clip_fetch_media_id;
    util::BackgroundJob<util::Status> save_copy;  // the save button's dialog and copy
    // Input time (seconds) until which the toolbar's in and out buttons pulse.
    std::optional<double> clip_hint_until;
    // Where the toolbar drew its scrub bar in the last frame (screen points), when it did.
    std::optional<std::array<float, 4>> scrub_bar_rect;
    // The window's OpenGL renders on the CPU: pictures come at the displayed size and are
    // copied 1:1 (picture_format.hpp).
    bool software_renderer = false;
};

}  // namespace app
