#pragma once
// The record of one media item of a case: what the case detail lists, what the media outbox
// and the media cache describe their files with.

#include <cstdint>
#include <optional>
#include <string>

namespace cases {

struct MediaMeta {
    std::string media_client_uuid;
    std::string case_client_uuid;
    std::string capture_client_uuid;
    std::string kind;          // "screenshot", "background", "video_clip"
    std::string content_type;  // "image/png", "image/jpeg", "video/mp4", ...
    std::optional<uint32_t> duration_ms;

    friend bool operator==(const MediaMeta&, const MediaMeta&) = default;
};

}  // namespace cases
