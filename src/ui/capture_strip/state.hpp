#pragma once
// The capture strip's record: the column at the right edge of the window that lists the open
// case's captures and clips as tiles. It keeps, by media id, what the strip knows of each
// capture picture: the thumbnail made of it, whether it waits for a load, and why a load failed.
// One record lives as long as the window; opening another case or beginning a new one clears
// it (clear_thumbnail_cache).
//
// Pictures are loaded one at a time by one "capture-thumb-load" worker that takes them from a
// queue and also decodes and shrinks them, so the frame only uploads small textures. Only the
// tiles on screen ask for their pictures; a tile scrolled away leaves the queue.
//
// Cloud loads pass one gate. A load that ends on an unreachable cloud (no connection, or a
// service that answers with a server error or asks for a pause) closes it: from then on the
// pictures are looked up on this computer only (media cache, media outbox) and a picture found
// nowhere waits, marked offline, without further attempts. The gate opens again when the cloud
// is worth trying (a network change, a run of the sync engine's retry timer, any cloud call
// that got through), or when one picture's cloud load, the probe, gets through; the probe runs
// after a pause that doubles from 1 s to 30 s. A load that fails while the cloud answers (a
// refusal of that picture) is tried again after 2.5 s; a picture of a case the server does not
// know yet and not on this computer after a pause that doubles from 1 s to 30 s; such a picture
// reads as missing unless something may still bring it (see StripInputs). A picture that loads
// but does not decode is not loaded again until it is stored anew (media_saved).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "resources/image.hpp"
#include "resources/texture.hpp"
#include "ui/backdrop/decode.hpp"
#include "ui/backdrop/media.hpp"
#include "util/result.hpp"
#include "util/retry_backoff.hpp"

namespace ui::capture_strip {

using Clock = std::chrono::steady_clock;

// What a load hands back: the thumbnail picture, or nothing when the bytes are no picture the
// strip shows (damaged, another format, or larger than a texture may be). A failed load is the
// Result's error.
using LoadedThumb = std::optional<resources::RgbaImage>;

// The open case as the loader needs it.
struct LoadCase {
    std::string case_client_uuid;
    std::optional<std::string> server_id;  // once the server has acknowledged the case
    friend bool operator==(const LoadCase&, const LoadCase&) = default;
};

// One picture for the loader. Without a server id, or while the gate holds the cloud back
// (local_only), only this computer's stores are read.
struct LoadRequest {
    std::string media_id;
    LoadCase open_case;
    bool local_only = false;
    // The load may reach the cloud.
    [[nodiscard]] bool cloud() const { return open_case.server_id.has_value() && !local_only; }
    friend bool operator==(const LoadRequest&, const LoadRequest&) = default;
};

// A finished load.
struct LoadDone {
    LoadRequest request;
    util::Result<LoadedThumb> result;
};

// The loader: one worker thread at a time works through a queue that the frame replaces as a
// whole. The worker starts when a request arrives while none runs and ends when the queue is
// empty; between loads it holds no lock the frame takes for longer than a queue operation.
// Dropping the loader discards its queue and its results; a load in flight finishes on its
// own and its result is dropped.
class ThumbLoader {
public:
    ThumbLoader() = default;
    ThumbLoader(const ThumbLoader&) = delete;
    ThumbLoader& operator=(const ThumbLoader&) = delete;
    ThumbLoader(ThumbLoader&& other) noexcept;
    ThumbLoader& operator=(ThumbLoader&& other) noexcept;
    ~ThumbLoader();

    // The waiting requests become `wanted`, in its order, less the picture in flight and those
    // whose result waits to be taken. Starts the worker when requests wait and none runs.
    void want(std::vector<LoadRequest> wanted, std::shared_ptr<const canvas_background::MediaSource> media,
              std::uint32_t max_side);
    // The finished loads, oldest first.
    [[nodiscard]] std::vector<LoadDone> take_done();
    // A load runs or waits.
    [[nodiscard]] bool busy() const;
    // `media_id` is in flight or waiting.
    [[nodiscard]] bool pending(const std::string& media_id) const;
    // Worker threads started by this loader.
    [[nodiscard]] std::uint64_t threads_started() const;

    // What the loader shares with its worker.
    struct Shared;

private:
    void stop();
    std::shared_ptr<Shared> shared_;
};

// One capture of the open case that has a picture, in the case's order.
struct StripItem {
    std::string capture_uuid;
    std::string media_uuid;                           // its picture; the key of its thumbnail
    std::vector<std::string> media_ids;               // the picture, then the background
    std::optional<std::string> background_media_uuid;
};

// One video clip of the open case.
struct StripClip {
    std::string media_uuid;
    std::optional<std::uint32_t> duration_ms;
};

struct StripCase {
    std::string case_client_uuid;
    std::optional<std::string> server_id;  // once the server has acknowledged the case
    std::vector<StripItem> items;
    std::vector<StripClip> clips;
};

// The one cloud gate of the strip (see above).
struct CloudGate {
    bool closed = false;
    // The cloud_retry_mark when it closed; another value opens it.
    std::uint64_t closed_at_mark = 0;
    // The probe's earliest start, and the probe that runs (its media id).
    Clock::time_point probe_at{};
    std::optional<std::string> probe;
    util::RetryBackoff probe_backoff;
};

// Where the capture tiles lie in the strip's body, for laying out only those on screen: the top
// of each tile and the end of the last, from the start of the body. Built anew when the items,
// their thumbnails or the caption height change.
struct TileRows {
    std::vector<std::string> media_ids;
    std::vector<float> tops;
    std::uint64_t thumbnails_version = 0;
    std::size_t thumbnail_count = 0;
    float caption_height = 0.0f;
    bool valid = false;
};

struct CaptureStripState {
    // The x coordinate (points) of the strip's left edge when it was laid out expanded in the
    // last call of show; the frame keeps its own overlays left of it.
    std::optional<float> strip_left;
    // The strip was laid out in its last frame; a screen grab waits until it is gone.
    bool shown = false;

    ThumbLoader loader;
    CloudGate gate;

    // Thumbnails made and not yet uploaded as textures.
    std::map<std::string, resources::RgbaImage> loaded_images;
    // Thumbnail textures, "cap_thumb_" followed by the media id; every change of the set counts
    // in thumbnails_version.
    std::map<std::string, resources::TextureHandle> thumbnails;
    std::uint64_t thumbnails_version = 0;
    // Media loaded; not loaded again while present.
    std::set<std::string> requested;
    // Media whose bytes did not decode; they stay requested until stored anew.
    std::set<std::string> undecodable;
    // Clip posters by media id, "clip_poster_" followed by the media id; the video playback
    // stores them, the strip only draws them.
    std::map<std::string, resources::TextureHandle> clip_posters;
    // While the cloud is unreachable: the clips found on this computer (cache or outbox, true);
    // one not found is looked up again next frame (the published views it reads may lag).
    std::map<std::string, bool> clip_local;
    // Media whose last load failed while the cloud was unreachable.
    std::set<std::string> offline_unavailable;
    // Media looked up on this computer while the gate was closed and not found: they wait for
    // the gate.
    std::set<std::string> parked;
    // Media their last load found on neither store of this computer while the server did not
    // know the case: nothing fetches them from the cloud.
    std::set<std::string> missing;
    // Earliest next load of a media item after a failed load, and the doubling pauses.
    std::map<std::string, Clock::time_point> retry_at;
    std::map<std::string, util::RetryBackoff> backoff;
    TileRows rows;
    // The open case as the strip lists it; the frame loop rebuilds it when the case changed.
    StripCase listed;

    // The largest texture side; larger pictures are refused before they are decoded.
    std::uint32_t max_texture_side = canvas_background::kDefaultMaxTextureSide;

    // A save job stored `media_id` on this computer: it is loaded afresh (a failure remembered
    // for older bytes no longer holds), at once.
    void media_saved(const std::string& media_id);
    // A deletion took `media_id` out of the case: its picture and texture go.
    void forget_media(const std::string& media_id);
};

// Empties every map and set (the clip posters too) and drops the loader with its queue, whose
// load in flight is then discarded; the texture limit is kept.
void clear_thumbnail_cache(CaptureStripState& state);

}  // namespace ui::capture_strip
