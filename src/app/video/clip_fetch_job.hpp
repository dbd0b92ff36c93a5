#pragma once
// Fetching a clip of the open case so that it can play as the canvas background: the job on
// the worker "clip-load" opens the clip's sealed file from the local media cache or the media
// outbox (not uploaded yet), else downloads it from the cloud (cancellable, with progress)
// sealed chunk by chunk into the media cache and opens it from there; the plaintext goes a
// chunk at a time into a new file of the private temporary folder, whose length it then
// measures. No step holds the whole clip in memory. The file is registered as a temporary
// video, so the player deletes it when it stops.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/background_job.hpp"
#include "util/result.hpp"

namespace app {

struct ClipFetchRequest {
    std::string case_uuid;
    std::optional<std::string> case_external_id;  // the case's server id
    std::string media_id;
    std::optional<uint32_t> duration_ms;  // the clip's length as the case records it
};

// A playable clip: its file and length.
struct LoadedClip {
    std::filesystem::path path;
    uint64_t frames = 0;
    uint32_t fps = 0;
};

// The job's failure text when the user cancelled the download.
inline constexpr const char* kClipDownloadCancelled = "clip-download-cancelled";

// The length of a playable file: from the MP4 boxes; else the stream's rate (30 when unknown)
// with the recorded duration (at least 1 frame), else the counted frames ("could not determine
// clip length").
[[nodiscard]] util::Result<LoadedClip> measure_clip(const std::filesystem::path& path,
                                                    std::optional<uint32_t> duration_ms);

// The job on the calling thread.
[[nodiscard]] util::Result<LoadedClip> clip_fetch_job(const ClipFetchRequest& request);

[[nodiscard]] util::BackgroundJob<util::Result<LoadedClip>> start_clip_fetch(ClipFetchRequest request);

}  // namespace app
