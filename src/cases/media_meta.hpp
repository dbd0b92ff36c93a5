#pragma once
// The record of one media item of a case: what the case detail lists, what the media outbox
// and the media cache describe their files with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace cases {

// The media kinds.
inline constexpr std::string_view kKindScreenshot = "screenshot";
inline constexpr std::string_view kKindBackground = "background";
inline constexpr std::string_view kKindVideoClip = "video_clip";

struct MediaMeta {
    std::string media_client_uuid;
    std::string case_client_uuid;
    std::string capture_client_uuid;
    std::string kind;          // "screenshot", "background", "video_clip"
    std::string content_type;  // "image/png", "image/jpeg", "video/mp4", ...
    std::optional<uint32_t> duration_ms;

    friend bool operator==(const MediaMeta&, const MediaMeta&) = default;

    // One compact object, the six keys in declaration order, `duration_ms` as null when absent.
    [[nodiscard]] static std::string to_json(const MediaMeta& meta);
    // The five texts required, `duration_ms` missing or null is absent; a repeated key, a
    // number outside 32 bits or text after the object is an error; other keys are ignored.
    [[nodiscard]] static util::Result<MediaMeta> from_json(std::string_view text);
};

// The file extension of stored media bytes: "png", "jpg", "mp4", or "bin" for any other type
// (compared exactly).
[[nodiscard]] std::string_view media_extension(std::string_view content_type);

}  // namespace cases
