#pragma once
// The question asked before a large video or segment is added to the open case: its size, the
// cloud storage it would take, a tip to send a shorter segment, and three buttons (send, mark a
// segment, cancel). The frame loop hosts the modal window; this draws its content.

#include <cstdint>
#include <optional>
#include <string>

#include "app/video/scrub_logic.hpp"

namespace app {

enum class VideoUploadChoice : uint8_t { None, Send, Mark, Cancel };

// The usage line's two arguments: the usage text and the size after the upload; none unless
// both figures are known and the quota is not 0.
struct UploadUsage {
    std::string usage;
    std::string after;
};
[[nodiscard]] std::optional<UploadUsage> upload_usage(std::optional<uint64_t> used, std::optional<uint64_t> quota,
                                                      uint64_t estimate);

// The window's content for one frame.
[[nodiscard]] VideoUploadChoice video_upload_window(const VideoAddRequest& request, uint64_t estimate);
// Its row of three buttons.
[[nodiscard]] VideoUploadChoice video_upload_buttons(const VideoAddRequest& request);

}  // namespace app
