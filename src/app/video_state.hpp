#pragma once
// The App's video backdrop group: whether a video plays as the canvas background, and a video
// waiting to be opened as one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app {

// A video the frame update opens as the background when no clip fetch runs.
struct PendingVideoOpen {
    std::filesystem::path path;
    uint64_t frame_count_hint = 0;
    uint32_t fps_hint = 0;
    std::optional<std::string> media_id;
};

struct VideoState {
    bool background_active = false;
    std::optional<PendingVideoOpen> pending_open;
};

}  // namespace app
