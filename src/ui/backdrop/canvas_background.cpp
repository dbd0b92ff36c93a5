/*
 * Keeps the wanted backdrop and a texture cache, and fills the cache from two job slots.
 * set_source, queue_preload and offer_saved_image only change the records; update does the work
 * and has to be called repeatedly for anything to load. It first collects a finished preload or
 * starts the next one, then serve_requested shows the wanted key from the cache or runs the load
 * job for it. A key that is queued for preloading is left to the preload slot, and the load job
 * takes it over only after that failed.
 */
#include "ui/backdrop/canvas_background.hpp"

#include <algorithm>
#include <utility>

namespace canvas_background {
namespace {

constexpr const char* kKind = "background";

using Job = util::BackgroundJob<util::Result<Decoded>>;

// The job owns or shares all it uses, because it runs on another thread. Given bytes are decoded
// directly, without asking the media source.
Job start_fetch(const char* thread, std::shared_ptr<const MediaSource> media, std::string key,
                CanvasBackground::CaseRef open_case, std::optional<std::vector<std::uint8_t>> bytes,
                std::uint32_t max_side) {
    return Job::start(thread, [media = std::move(media), key = std::move(key), open_case = std::move(open_case),
                               bytes = std::move(bytes), max_side]() -> util::Result<Decoded> {
        if (bytes) return decode_image(*bytes, max_side);
        auto fetched = media->load_media_bytes(key, open_case.case_client_uuid, open_case.external_id, kKind);
        if (!fetched) return std::unexpected(std::move(fetched).error());
        return decode_image(*fetched, max_side);
    });
}

}  // namespace

std::string texture_name(const std::string& key) { return "canvas_bg_" + key; }

void CanvasBackground::reset() {
    // The assignment below replaces every field, so the limit is carried across it.
    const std::uint32_t side = max_side_;
    *this = CanvasBackground{};
    max_side_ = side;
}

void CanvasBackground::set_source(std::optional<std::string> key) {
    requested_ = std::move(key);
    // load_job_ does not record its key, so a running job must go here or its picture would be
    // stored under the new key.
    load_job_.reset();
    load_started_ = false;
    retry_at_ = 0;
    retry_backoff_.succeeded();
    if (!requested_) {
        texture_.reset();
        shown_.reset();
        return;
    }
    failed_.erase(*requested_);
    missing_.erase(*requested_);
    // When the key is not cached, texture_ and shown_ keep the previous picture, and shown_
    // differing from requested_ is what makes serve_requested act.
    if (auto it = cache_.find(*requested_); it != cache_.end()) {
        texture_ = it->second;
        shown_ = *requested_;
    }
}

void CanvasBackground::queue_preload(const std::string& key) {
    // Keys stay in queued_ after their preload has ended, so a failed one is not queued a second
    // time.
    if (cache_.contains(key) || queued_.contains(key)) return;
    queued_.insert(key);
    preload_queue_.push_back(key);
}

void CanvasBackground::offer_saved_image(std::string media_id, std::vector<std::uint8_t> bytes) {
    if (cache_.contains(media_id)) return;
    // Being in queued_ without a failure mark keeps serve_requested from fetching the key while
    // its bytes wait here. A pending fetch of the same key is dropped from the queue as well.
    queued_.insert(media_id);
    preload_failed_.erase(media_id);
    std::erase(preload_queue_, media_id);
    saved_images_.push_back(PreloadWork{std::move(media_id), std::move(bytes)});
}

bool CanvasBackground::load_failed() const {
    return requested_ && failed_.contains(*requested_) && shown_ != requested_;
}

bool CanvasBackground::load_missing() const {
    return requested_ && missing_.contains(*requested_) && shown_ != requested_;
}

std::optional<double> CanvasBackground::retry_time() const {
    // After a picture that did not decode or upload, load_started_ stays true, so no retry is
    // announced.
    if (!requested_ || load_started_ || load_job_) return std::nullopt;
    if (!failed_.contains(*requested_) && !missing_.contains(*requested_)) return std::nullopt;
    return retry_at_;
}

// With a server id a fetch is worth trying; without one, the key must be in the local cache or
// outbox.
bool CanvasBackground::available(const MediaSource& media, const CaseRef& open_case, const std::string& key) const {
    return open_case.external_id.has_value() || media.is_cached(key) || media.in_media_outbox(key);
}

std::optional<resources::TextureHandle> CanvasBackground::store(const std::string& key,
                                                                const resources::RgbaImage& image,
                                                                const Uploader& upload) {
    auto texture = upload(texture_name(key), image);
    if (!texture) return std::nullopt;
    cache_.insert_or_assign(key, *texture);
    // The new texture may be the wanted one, which needs another frame to be seen.
    util::request_repaint();
    return texture;
}

// True while a preload is still running.
bool CanvasBackground::take_preload_result(const Uploader& upload) {
    if (!preload_job_) return false;
    auto result = preload_job_->poll();
    if (!result) return true;
    const std::string key = std::exchange(preloading_key_, {});
    preload_job_.reset();
    // The layers are: *result says whether the fetch worked, **result whether the bytes decoded,
    // and ***result is the picture.
    if (*result && **result) {
        if (store(key, ***result, upload)) return false;
    }
    // Fetch or decode failed: the load job may take the key over when it is wanted.
    preload_failed_.insert(key);
    return false;
}

void CanvasBackground::start_next_preload(const std::shared_ptr<const MediaSource>& media, const CaseRef& open_case) {
    // Saved images go first, and need no check with available because their bytes are already
    // here.
    if (!saved_images_.empty()) {
        PreloadWork work = std::move(saved_images_.front());
        saved_images_.pop_front();
        // The key is copied before work.key is moved into the job; take_preload_result files the
        // picture under it.
        preloading_key_ = work.key;
        preload_job_ = start_fetch("canvas-bg-preload", media, std::move(work.key), open_case,
                                   std::move(work.bytes), max_side_);
        return;
    }
    // The wanted key jumps the queue, since serve_requested waits for its preload.
    if (requested_) {
        if (auto it = std::find(preload_queue_.begin(), preload_queue_.end(), *requested_); it != preload_queue_.end()) {
            std::string key = std::move(*it);
            preload_queue_.erase(it);
            preload_queue_.push_front(std::move(key));
        }
    }
    while (!preload_queue_.empty() && cache_.contains(preload_queue_.front())) preload_queue_.pop_front();
    // A front key whose media cannot be had yet stays in place and holds back those behind it
    // until a later update.
    if (preload_queue_.empty() || !available(*media, open_case, preload_queue_.front())) return;
    preloading_key_ = preload_queue_.front();
    preload_queue_.pop_front();
    preload_job_ = start_fetch("canvas-bg-preload", media, preloading_key_, open_case, std::nullopt, max_side_);
}

void CanvasBackground::serve_requested(const std::shared_ptr<const MediaSource>& media, const CaseRef& open_case,
                                       double now, const Uploader& upload) {
    if (!requested_) return;
    const std::string key = *requested_;
    if (shown_ == key) return;
    if (auto it = cache_.find(key); it != cache_.end()) {
        texture_ = it->second;
        shown_ = key;
        util::request_repaint();
        return;
    }
    // A preload of it is queued or running: that delivers it, unless it already failed.
    if (queued_.contains(key) && !preload_failed_.contains(key)) return;
    if (load_job_) {
        auto result = load_job_->poll();
        if (!result) return;
        load_job_.reset();
        if (!*result) {
            // Without the case's server id only this computer's stores were asked.
            (open_case.external_id ? failed_ : missing_).insert(key);
            // Only a failed fetch clears load_started_, which allows a new attempt once now
            // reaches retry_at_.
            load_started_ = false;
            retry_at_ = now + retry_backoff_.failed();
            return;
        }
        retry_backoff_.succeeded();
        if (**result) {
            if (auto texture = store(key, ***result, upload)) {
                failed_.erase(key);
                missing_.erase(key);
                texture_ = std::move(texture);
                shown_ = key;
            }
        }
        // Undecodable (or not uploadable): given up until the source is set again.
        return;
    }
    if (load_started_ || now < retry_at_ || !available(*media, open_case, key)) return;
    load_started_ = true;
    load_job_ = start_fetch("canvas-bg-load", media, key, open_case, std::nullopt, max_side_);
}

void CanvasBackground::update(const std::shared_ptr<const MediaSource>& media, const CaseRef& open_case, double now,
                              const Uploader& upload) {
    if (!media) return;
    // The preload goes first so that a picture it has just delivered is in the cache when
    // serve_requested looks there. If one has ended, the next can start in the same call.
    if (!take_preload_result(upload)) start_next_preload(media, open_case);
    serve_requested(media, open_case, now, upload);
}

}  // namespace canvas_background
