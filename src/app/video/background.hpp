#pragma once
// The video shown as the canvas background: its player, its file, the marked segment, the
// thumbnails of its scrub bar and the texture of its current picture, with the operations
// that set and close it. UI thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/video/picture_texture.hpp"
#include "recording/native_player.hpp"
#include "recording/thumbnails.hpp"
#include "resources/texture.hpp"

namespace app {

struct VideoBackground {
    std::optional<uint32_t> clip_in;   // first frame of the marked segment
    std::optional<uint32_t> clip_out;  // last frame of the marked segment
    std::vector<std::optional<resources::TextureHandle>> thumb_textures;  // one per thumbnail slot
    std::optional<recording::NativePlayer> player;
    std::optional<std::filesystem::path> video_path;
    std::optional<std::string> whole_media_id;  // the whole video's id once added to the case
    std::optional<std::string> clip_media_id;   // the id of the segment sent last
    std::optional<std::array<uint32_t, 2>> clip_media_range;  // that segment's in and out frames
    std::optional<std::string> media_id;        // the video's id in the open case
    std::unique_ptr<recording::ThumbnailExtractor> extractor;
    bool active = false;    // a video is the canvas background
    bool show_time = true;  // the toolbar's label shows minutes and seconds, else frame numbers
    VideoPictureTexture picture;
};

}  // namespace app

namespace canvas::video_background {

// Replaces the path and forgets the media ids.
void set_video_path(app::VideoBackground& bg, std::filesystem::path path);
// Closes the video: the player stops (its clean-up runs on its own thread), the path, ids and
// marks go, the thumbnail extractor is stopped and joined, the textures are released.
void close_video(app::VideoBackground& bg);
// Starts a thumbnail extractor for the file and installs it, stopping an earlier one after
// the new thread started.
void start_thumbnail_extractor(const std::filesystem::path& path, app::VideoBackground& bg, double frame_duration,
                               uint32_t frame_count);
void stop_thumbnail_extractor(recording::ThumbnailExtractor& extractor);
// The texture of a filled slot, made on first use ("scrub-thumb-" and the slot); none while the
// slot is empty or out of range.
[[nodiscard]] std::optional<resources::TextureHandle> thumbnail_texture(app::VideoBackground& bg, uint32_t slot);
// A copy of the poster thumbnail: the one nearest to the in point, else the out point, else
// the middle of the video.
[[nodiscard]] std::optional<recording::Thumbnail> thumbnail_for_frame(app::VideoBackground& bg);

}  // namespace canvas::video_background

namespace app {

// Whole seconds as "mm:ss", minutes not limited to two digits: 75 gives "01:15".
[[nodiscard]] std::string format_mm_ss(uint64_t seconds);

}  // namespace app
