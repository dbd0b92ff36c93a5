#pragma once
// The video media job: stores the video shown as the canvas background, whole or a marked
// segment of it, as a "video_clip" media item of the open case, on its own worker
// ("video-upload" for the whole file, "video-clip-upload" for a segment). A segment is cut by a
// stream copy into a file of the private temporary folder, stored from there and deleted. The
// store reads and seals the file a chunk at a time: no step holds the whole video.
//
// The order keeps the case consistent whatever fails: the media item is stored first, and only
// then does the job add the item to the case as stored now (not the job's copy of it) and queue
// the payload built from the result, in one transaction (app/cases/saved_version.hpp). The case's
// payload still reaches the cloud before the item: the job holds the case's media until the
// payload is queued. A failure is reported as the job's outcome, so the frame loop can forget the clip it
// listed. The job holds the source recording for its whole run, so that closing the
// video meanwhile does not delete the file it reads.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cases/media_store.hpp"
#include "app/cases/save_jobs.hpp"
#include "app/cases/saved_version.hpp"
#include "cases/media_meta.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "recording/clip_cut.hpp"
#include "recording/temp_video_files.hpp"
#include "util/background_job.hpp"
#include "util/result.hpp"

namespace app {

struct CaseMediaJob {
    // The open case naming the item (the record when none is stored yet), with the video capture
    // the payload carries; the job adds the item itself.
    WindowSave save;
    cases::MediaMeta media;  // the item: "video_clip", "video/mp4", its duration, its capture
    std::filesystem::path source_path;
    std::optional<recording::ClipRange> clip;  // the segment to cut; none stores the whole file
    cases::mirror::SharedConnection mirror;
    std::shared_ptr<MediaStore> store;
    // The storage mode decided on as the video was added: the item and the case record go the
    // same way, whatever the mode becomes while the job runs.
    bool local_only = false;
    recording::TempVideoHold source_hold;  // keeps a temporary recording until the job ends
    SaveJobCount in_flight;
};

// `range` of `source` cut into a new file of `temp_dir` (created exclusively under a fresh
// name), which the caller deletes; nothing is left behind on failure.
[[nodiscard]] util::Result<std::filesystem::path> cut_clip_file(const std::filesystem::path& source,
                                                                const recording::ClipRange& range,
                                                                const std::filesystem::path& temp_dir);

// What the job reports: whether the item is stored (the case record names it), and the first
// failure, naming its step.
struct CaseMediaOutcome {
    bool stored = false;
    std::optional<std::string> error;
    std::optional<cases::CaseDetail> case_stored;  // the case as the job stored it
};

// The job on the calling thread: the file (the cut segment or the whole recording) into the
// store, then the mirror and the cloud queue.
[[nodiscard]] CaseMediaOutcome case_media_job(CaseMediaJob job);

// Starts the job on its named worker. A thread that cannot start reports that as the error and
// releases the job's save count and hold.
[[nodiscard]] util::BackgroundJob<util::Result<CaseMediaOutcome>> start_case_media_job(CaseMediaJob job);

}  // namespace app
