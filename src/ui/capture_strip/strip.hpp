#pragma once
// The capture strip: a narrow column pinned to the right edge of the canvas area that lists the
// open case's captures, then its video clips, as tiles. A capture's tile shows its thumbnail
// (or a placeholder with a badge while the picture is not at hand); clicking a capture that has
// a background picture chooses it, clicking a clip opens it, and the delete glyph under a tile
// asks for its deletion. Collapsed, the strip is a 30-point column with the expand button and
// the number of tiles.
//
// show runs on the UI thread once per frame. It takes the thumbnail loader's results, lays out
// the strip and, of its tiles, only those on screen, and hands back what the user chose; the
// frame loop applies the choice and carries out a deletion (the open case and the mirror are
// the application's).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "resources/icon_texture.hpp"
#include "resources/texture.hpp"
#include "ui/backdrop/canvas_background.hpp"
#include "ui/backdrop/media.hpp"
#include "ui/capture_strip/state.hpp"

namespace ui::capture_strip {

inline constexpr float kExpandedWidth = 164.0f;
inline constexpr float kCollapsedWidth = 30.0f;
inline constexpr const char* kOverlayWindow = "capture_strip_overlay";

struct SelectCapture {
    std::string capture_uuid;
};
struct OpenClip {
    std::string media_uuid;
    std::optional<std::uint32_t> duration_ms;
};
using StripAction = std::variant<std::monostate, SelectCapture, OpenClip>;

// A delete glyph's click: a capture (its capture uuid and media) or a clip (its media uuid).
struct StripDeleteRequest {
    bool is_clip = false;
    std::string uuid;
    std::vector<std::string> media_ids;
};

struct StripInputs {
    const StripCase* open_case = nullptr;  // none: no strip
    std::optional<std::string> backdrop_key;  // the media id the canvas backdrop shows
    bool read_only = false;                   // a locked window: no delete glyphs
    Clock::time_point now;
    // The cloud is out of reach: a network failure less than 120 s ago, or the sync engine's
    // retry run armed (a server error or a request to slow down).
    bool cloud_unreachable = false;
    std::uint64_t cloud_retry_mark = 0;  // cases::sync::cloud_retry_mark(): the cloud is worth trying again
    // Storage is local-only: nothing is sent to the cloud, so a picture not on this computer is
    // missing unless the cloud knows its case.
    bool local_only_storage = false;
    // A save job is storing media now: a picture of a case the server does not know yet may
    // still be on its way to this computer's stores.
    bool media_jobs_running = false;
    // The area the strip stands in (screen points): its right edge, top and bottom.
    float area_right = 0.0f;
    float area_top = 0.0f;
    float area_bottom = 0.0f;
    std::shared_ptr<const canvas_background::MediaSource> media;
    canvas_background::Uploader upload;
    const resources::IconTexture* delete_icon = nullptr;  // the trash icon; a text glyph without it
};

struct StripOutcome {
    StripAction action;
    std::optional<StripDeleteRequest> delete_request;  // the last delete click of the frame
    std::optional<Clock::time_point> wake_at;           // a retry waits until then
    bool animating = false;                             // a spinner turns while a load runs
};

// The strip's frame (see above); `collapsed` is read and written by the collapse buttons.
StripOutcome show(CaptureStripState& state, const StripInputs& in, bool& collapsed);

// The item of a capture that has a picture.
[[nodiscard]] StripItem strip_item(const std::string& capture_uuid, const std::string& media_uuid,
                                   const std::optional<std::string>& background_media_uuid);

}  // namespace ui::capture_strip
