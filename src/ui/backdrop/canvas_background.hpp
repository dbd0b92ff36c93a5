#pragma once
// The canvas backdrop: the background picture of a capture of the open case, shown under the
// template and the annotations. The component remembers which backdrop is wanted, fetches and
// decodes pictures on worker threads ("canvas-bg-load" for the wanted one, "canvas-bg-preload"
// for the other captures of the case, one of each at a time), uploads them as textures in the
// frame, and keeps every texture it made until it is reset, so switching between the captures
// of a case is instant. UI thread only.
//
// A failed fetch of the wanted picture marks it failed (the offline notice shows) and is
// tried again after a pause that doubles from 1 s up to 30 s, not on every frame. A fetch that
// fails while the server does not know the case could only have found the picture on this
// computer: the picture is missing there, which no connection brings back, so it is marked
// missing instead and no notice shows; it is tried again after the same pauses once the media
// source lists it here again.

#include <cstdint>
#include <deque>
#include <functional>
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
#include "util/background_job.hpp"
#include "util/retry_backoff.hpp"

namespace canvas_background {

// Uploads a decoded picture as a named texture; the App passes resources::upload_texture.
using Uploader = std::function<std::optional<resources::TextureHandle>(std::string name,
                                                                       const resources::RgbaImage& image)>;

inline constexpr double kFirstRetryDelay = util::kFirstRetrySeconds;  // after the first failed fetch
inline constexpr double kMaxRetryDelay = util::kMaxRetrySeconds;

// What a load or preload job hands back: the decoded picture, or nothing when the bytes did
// not decode (or exceed the texture limit). A failed fetch is the Result's error.
using Decoded = std::optional<resources::RgbaImage>;

class CanvasBackground {
public:
    CanvasBackground() = default;

    // Drops everything: textures, cache, queues and running jobs (their results are discarded).
    // The texture size limit is kept.
    void reset();

    // The backdrop that is wanted, or none. A cached picture shows at once; an uncached one
    // leaves the previous picture on screen until the new texture is ready. Setting a key
    // clears its failure mark and its retry pause.
    void set_source(std::optional<std::string> key);

    // Queues a key for preloading unless it is cached or was queued before (once per reset).
    void queue_preload(const std::string& key);

    // Encoded picture bytes that a save job handed back under a media id: decoded on the
    // preload thread and cached, so the capture's backdrop needs no fetch. Dropped when the id
    // is cached already.
    void offer_saved_image(std::string media_id, std::vector<std::uint8_t> bytes);

    // The wanted picture failed to fetch and is not the one shown.
    [[nodiscard]] bool load_failed() const;
    // The wanted picture is missing (not on this computer, its case unknown to the server) and
    // is not the one shown: the drawing shows without it.
    [[nodiscard]] bool load_missing() const;

    // The largest texture side the renderer accepts; larger pictures count as undecodable.
    void set_max_texture_side(std::uint32_t side) { max_side_ = side == 0 ? kDefaultMaxTextureSide : side; }

    // When a retry of the wanted picture is waiting, the input time at which it may start; the
    // frame loop wakes up then (nothing else would ask for a frame).
    [[nodiscard]] std::optional<double> retry_time() const;

    [[nodiscard]] const std::optional<resources::TextureHandle>& texture() const { return texture_; }
    [[nodiscard]] const std::optional<std::string>& requested() const { return requested_; }
    [[nodiscard]] const std::optional<std::string>& shown() const { return shown_; }
    [[nodiscard]] bool is_cached(const std::string& key) const { return cache_.contains(key); }
    [[nodiscard]] bool was_queued(const std::string& key) const { return queued_.contains(key); }
    [[nodiscard]] const std::deque<std::string>& preload_queue() const { return preload_queue_; }
    [[nodiscard]] bool loading() const { return load_job_.has_value(); }
    [[nodiscard]] bool preloading() const { return preload_job_.has_value(); }

    // The open case, as the frame passes it to update().
    struct CaseRef {
        std::optional<std::string> external_id;       // the server's id of the case, once delivered
        std::optional<std::string> case_client_uuid;  // none while no case is open
    };

    // The per-frame step: takes finished jobs' pictures, starts the next preload and the load
    // of the wanted picture when its media can be had, uploads textures. `now` is the input
    // time in seconds.
    // `media` is shared with the jobs, which may outlive the frame.
    void update(const std::shared_ptr<const MediaSource>& media, const CaseRef& open_case, double now,
                const Uploader& upload);

private:
    struct PreloadWork {
        std::string key;
        std::optional<std::vector<std::uint8_t>> bytes;  // known bytes (a saved image), else fetched
    };

    [[nodiscard]] bool available(const MediaSource& media, const CaseRef& open_case, const std::string& key) const;
    bool take_preload_result(const Uploader& upload);
    void start_next_preload(const std::shared_ptr<const MediaSource>& media, const CaseRef& open_case);
    void serve_requested(const std::shared_ptr<const MediaSource>& media, const CaseRef& open_case, double now,
                         const Uploader& upload);
    std::optional<resources::TextureHandle> store(const std::string& key, const resources::RgbaImage& image,
                                                  const Uploader& upload);

    std::optional<resources::TextureHandle> texture_;
    std::optional<util::BackgroundJob<util::Result<Decoded>>> load_job_;
    std::optional<util::BackgroundJob<util::Result<Decoded>>> preload_job_;
    std::string preloading_key_;
    std::deque<std::string> preload_queue_;
    std::deque<PreloadWork> saved_images_;
    std::map<std::string, resources::TextureHandle> cache_;
    std::set<std::string> queued_;
    std::set<std::string> failed_;
    std::set<std::string> missing_;  // failed while the server did not know the case
    std::set<std::string> preload_failed_;  // the load job takes these over
    std::optional<std::string> requested_;
    std::optional<std::string> shown_;
    bool load_started_ = false;
    double retry_at_ = 0;
    util::RetryBackoff retry_backoff_;
    std::uint32_t max_side_ = kDefaultMaxTextureSide;
};

// The texture name of a backdrop: "canvas_bg_" followed by its key.
[[nodiscard]] std::string texture_name(const std::string& key);

}  // namespace canvas_background
