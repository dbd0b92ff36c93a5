/*
 * Loads thumbnails on a background worker and records how each picture's attempts ended. A frame
 * calls take_load_results, then plan_load for its tiles, then submit_plan, which replaces the
 * worker's queue; thumbnail turns a loaded picture into a texture. Loader and worker meet only in
 * Shared, under its mutex, while CaptureStripState's sets, times and gate are used without a lock
 * and belong to the frame's thread. When a cloud load fails with the cloud unreachable the gate
 * closes, and a single probe at a time tries the cloud until it opens again.
 */
#include "ui/capture_strip/loader.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

#include "resources/image_fit.hpp"
#include "util/background_job.hpp"

namespace ui::capture_strip {

// ---- the loader's worker ----------------------------------------------------------------

struct ThumbLoader::Shared {
    // Guards the other members. Loader and worker each own the block through a shared_ptr, so it
    // outlives whichever goes first.
    mutable std::mutex mutex;
    std::deque<LoadRequest> queue;
    // What the worker is loading while the mutex is free; want uses it to avoid queueing the same
    // picture twice.
    std::optional<LoadRequest> in_flight;
    std::vector<LoadDone> done;
    std::shared_ptr<const canvas_background::MediaSource> media;
    std::uint32_t max_side = canvas_background::kDefaultMaxTextureSide;
    bool running = false;  // a worker thread is on its way
    bool stopped = false;  // the loader is gone
    std::uint64_t threads_started = 0;
};

namespace {

// Runs until the queue is empty or the loader is gone. The lock is released only for the load
// itself and for the repaint request.
void work(const std::shared_ptr<ThumbLoader::Shared>& sh) {
    std::unique_lock lock(sh->mutex);
    while (!sh->stopped && !sh->queue.empty()) {
        LoadRequest request = std::move(sh->queue.front());
        sh->queue.pop_front();
        sh->in_flight = request;
        // Copied under the lock, because want may replace both during the load.
        const auto media = sh->media;
        const std::uint32_t side = sh->max_side;
        lock.unlock();
        LoadCase reads = request.open_case;
        // Without a server id the source sees a case the server does not know, which keeps the
        // load on this computer.
        if (request.local_only) reads.server_id.reset();
        auto result = media ? load_thumbnail(*media, request.media_id, reads, side)
                            : util::Result<LoadedThumb>(std::unexpect, "no media source");
        lock.lock();
        sh->in_flight.reset();
        // The loader went away during the load, so nobody would collect the result.
        if (sh->stopped) break;
        if (!result && request.cloud()) {
            // The cloud may be away: the other cloud loads wait for the frame's verdict, which
            // puts them back when the gate stays open.
            std::erase_if(sh->queue, [](const LoadRequest& r) { return r.cloud(); });
        }
        sh->done.push_back({std::move(request), std::move(result)});
        lock.unlock();
        util::request_repaint();
        lock.lock();
    }
    // Cleared under the same lock hold that found the queue empty, so want either sees a worker
    // that will still check the queue or starts a new one.
    sh->running = false;
}

}  // namespace

ThumbLoader::ThumbLoader(ThumbLoader&& other) noexcept : shared_(std::move(other.shared_)) {}

ThumbLoader& ThumbLoader::operator=(ThumbLoader&& other) noexcept {
    if (this != &other) {
        stop();
        shared_ = std::move(other.shared_);
    }
    return *this;
}

ThumbLoader::~ThumbLoader() { stop(); }

// Does not wait for the worker, which may be blocked in a load: it finishes on its own reference
// to Shared and discards the result.
void ThumbLoader::stop() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    shared_->queue.clear();
    shared_->done.clear();
}

void ThumbLoader::want(std::vector<LoadRequest> wanted, std::shared_ptr<const canvas_background::MediaSource> media,
                       std::uint32_t max_side) {
    if (!shared_) {
        if (wanted.empty()) return;
        shared_ = std::make_shared<Shared>();
    }
    std::lock_guard lock(shared_->mutex);
    Shared& sh = *shared_;
    // A picture being loaded, or finished but not yet taken, is not asked for again.
    std::erase_if(wanted, [&](const LoadRequest& r) {
        if (sh.in_flight && sh.in_flight->media_id == r.media_id) return true;
        return std::ranges::any_of(sh.done, [&](const LoadDone& d) { return d.request.media_id == r.media_id; });
    });
    if (std::ranges::equal(wanted, sh.queue)) return;
    // Replaces the queue instead of adding to it, so pictures that scrolled off the screen before
    // their turn are dropped.
    sh.queue.assign(std::make_move_iterator(wanted.begin()), std::make_move_iterator(wanted.end()));
    sh.media = std::move(media);
    sh.max_side = max_side;
    if (sh.queue.empty() || sh.running) return;
    // The mutex is still held here, so the new worker cannot look at the queue or clear running
    // before running is set below.
    std::thread t = util::spawn_named("capture-thumb-load", [sh = shared_] { work(sh); });
    if (!t.joinable()) {
        // The next frame's plan tries again.
        sh.queue.clear();
        return;
    }
    t.detach();
    sh.running = true;
    ++sh.threads_started;
}

std::vector<LoadDone> ThumbLoader::take_done() {
    if (!shared_) return {};
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->done, {});
}

// Finished loads waiting for take_done do not count as busy, nor as pending below.
bool ThumbLoader::busy() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    return shared_->in_flight || !shared_->queue.empty();
}

bool ThumbLoader::pending(const std::string& media_id) const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->mutex);
    if (shared_->in_flight && shared_->in_flight->media_id == media_id) return true;
    return std::ranges::any_of(shared_->queue, [&](const LoadRequest& r) { return r.media_id == media_id; });
}

std::uint64_t ThumbLoader::threads_started() const {
    if (!shared_) return 0;
    std::lock_guard lock(shared_->mutex);
    return shared_->threads_started;
}

// ---- the record -------------------------------------------------------------------------

void CaptureStripState::media_saved(const std::string& media_id) {
    // Dropping the id from requested and retry_at lets plan_load ask for it again at once;
    // forget_media then discards the picture made from the earlier bytes.
    requested.erase(media_id);
    undecodable.erase(media_id);
    offline_unavailable.erase(media_id);
    parked.erase(media_id);
    missing.erase(media_id);
    retry_at.erase(media_id);
    backoff.erase(media_id);
    forget_media(media_id);
}

void CaptureStripState::forget_media(const std::string& media_id) {
    loaded_images.erase(media_id);
    // The version moves only when a texture was really removed.
    if (thumbnails.erase(media_id) > 0) ++thumbnails_version;
}

void clear_thumbnail_cache(CaptureStripState& state) {
    const std::uint32_t side = state.max_texture_side;
    // Assigning a fresh state also replaces the loader, whose move assignment stops the old
    // worker, so its late results cannot reach the new state.
    state = CaptureStripState{};
    state.max_texture_side = side;
}

// ---- loading ----------------------------------------------------------------------------

LoadedThumb thumbnail_of(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
    auto image = canvas_background::decode_image(bytes, max_side);
    if (!image) return std::nullopt;
    return resources::shrink_to_fit(*image, kThumbSide);
}

// Missing bytes are an error, which leads to another attempt; bytes that do not decode are a
// success holding no picture, which take_one records as undecodable.
util::Result<LoadedThumb> load_thumbnail(const canvas_background::MediaSource& media, const std::string& media_id,
                                         const LoadCase& open_case, std::uint32_t max_side) {
    auto bytes = media.load_media_bytes(media_id, open_case.case_client_uuid, open_case.server_id, kThumbKind);
    if (!bytes) return std::unexpected(std::move(bytes).error());
    return thumbnail_of(*bytes, max_side);
}

namespace {

Clock::time_point after(Clock::time_point now, double seconds) {
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void open_gate(CaptureStripState& s) {
    s.gate.closed = false;
    s.gate.probe.reset();
    s.parked.clear();
}

// Files one finished load under success, unreachable cloud, cloud error, local-only miss or plain
// miss. The order of the tests matters, since each branch relies on the earlier ones having
// failed.
void take_one(CaptureStripState& s, LoadDone& done, Clock::time_point now, const CloudNews& cloud) {
    const std::string& id = done.request.media_id;
    const bool was_probe = s.gate.probe == id;
    if (was_probe) s.gate.probe.reset();
    if (done.result) {
        s.offline_unavailable.erase(id);
        s.parked.erase(id);
        s.missing.erase(id);
        s.retry_at.erase(id);
        s.backoff.erase(id);
        // From here on plan_load skips this id, until media_saved or a cleared cache removes it.
        s.requested.insert(id);
        if (*done.result) {
            s.loaded_images.insert_or_assign(id, std::move(**done.result));
        } else {
            // Loaded but no picture: loading it again would give the same bytes.
            s.undecodable.insert(id);
        }
        if (was_probe) {
            s.gate.probe_backoff.succeeded();
            open_gate(s);
        }
        util::request_repaint();
        return;
    }
    if (done.request.cloud() && cloud.unreachable) {
        s.offline_unavailable.insert(id);
        s.parked.insert(id);
        // Only the failure that closes the gate, or a failed probe, sets a new wait. If three
        // cloud loads fail together, the backoff grows once and the other two are just parked.
        if (!s.gate.closed || was_probe) {
            s.gate.closed = true;
            s.gate.closed_at_mark = cloud.retry_mark;
            s.gate.probe_at = after(now, s.gate.probe_backoff.failed());
        }
    } else if (done.request.cloud()) {
        // The cloud answered: it is there, this picture failed.
        s.offline_unavailable.erase(id);
        // A fixed pause: a failure at 10.0 s is tried again from 12.5 s.
        s.retry_at[id] = now + kRetryAfterError;
        if (was_probe) open_gate(s);
    } else if (done.request.local_only) {
        // Not on this computer while the gate is closed: it waits for the gate.
        s.offline_unavailable.insert(id);
        // If the gate opened during the load, the picture stays unparked and the next plan may go
        // to the cloud.
        if (s.gate.closed) s.parked.insert(id);
    } else {
        // Not on this computer while the server does not know the case yet: nothing changes
        // soon, so the pauses grow.
        s.missing.insert(id);
        s.retry_at[id] = after(now, s.backoff[id].failed());
    }
}

}  // namespace

void take_load_results(CaptureStripState& s, Clock::time_point now, const CloudNews& cloud) {
    // Done before the results are taken, so a probe sent before the mark moved is then handled as
    // an ordinary load.
    if (s.gate.closed && cloud.retry_mark != s.gate.closed_at_mark) open_gate(s);
    for (LoadDone& done : s.loader.take_done()) take_one(s, done, now, cloud);
}

// Either adds a request to the plan, names the picture as the probe, or leaves it waiting and
// moves wake_at to the earliest wait: with waits ending at 5 s and 3 s, the frame wakes at 3 s.
void plan_load(CaptureStripState& s, LoadPlan& plan, const std::string& media_id) {
    if (s.requested.contains(media_id)) return;
    if (auto it = s.retry_at.find(media_id); it != s.retry_at.end()) {
        if (plan.now < it->second) {
            if (!plan.wake_at || it->second < *plan.wake_at) plan.wake_at = it->second;
            return;
        }
        s.retry_at.erase(it);
    }
    LoadRequest request{media_id, plan.open_case, false};
    // While the gate is closed a picture is first tried locally; only after that misses and parks
    // it can it become the probe.
    if (s.gate.closed && plan.open_case.server_id) {
        if (s.parked.contains(media_id)) {
            // Found nowhere on this computer: only the probe reaches for the cloud.
            if (s.gate.probe) return;  // one runs (submit_plan keeps it)
            if (plan.now < s.gate.probe_at) {
                if (!plan.wake_at || s.gate.probe_at < *plan.wake_at) plan.wake_at = s.gate.probe_at;
                return;
            }
            // Not added to wanted here, because submit_plan puts the probe in itself.
            s.gate.probe = media_id;
            return;
        }
        request.local_only = true;
    }
    plan.wanted.push_back(std::move(request));
}

void submit_plan(CaptureStripState& s, LoadPlan& plan,
                 const std::shared_ptr<const canvas_background::MediaSource>& media) {
    if (!media) plan.wanted.clear();
    if (s.gate.probe) {
        if (media) {
            // The probe goes first so that local loads do not delay the answer that may open the
            // gate. If it is already in flight, want filters it out.
            plan.wanted.insert(plan.wanted.begin(), LoadRequest{*s.gate.probe, plan.open_case, false});
        } else {
            // Nothing can load it, and a probe left set would keep plan_load from choosing
            // another.
            s.gate.probe.reset();
        }
    }
    s.loader.want(std::move(plan.wanted), media, s.max_texture_side);
    plan.wanted.clear();
}

std::optional<resources::TextureHandle> thumbnail(CaptureStripState& s, const std::string& media_id,
                                                  const canvas_background::Uploader& upload) {
    if (auto it = s.thumbnails.find(media_id); it != s.thumbnails.end()) return it->second;
    auto image = s.loaded_images.find(media_id);
    if (image == s.loaded_images.end() || !upload) return std::nullopt;
    auto texture = upload("cap_thumb_" + media_id, image->second);
    // The loaded picture is kept, so the next call tries the upload again.
    if (!texture) return std::nullopt;
    s.thumbnails.insert_or_assign(media_id, *texture);
    ++s.thumbnails_version;
    // The texture replaces the pixels, which are no longer needed in memory.
    s.loaded_images.erase(image);
    return texture;
}

void store_clip_poster(CaptureStripState& s, const std::string& media_id, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> rgba, const canvas_background::Uploader& upload) {
    // Checked before the pixels are copied, so repeated calls for a clip that has its poster cost
    // only a lookup.
    if (s.clip_posters.contains(media_id) || !upload) return;
    const resources::RgbaImage image{width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end())};
    if (auto texture = upload("clip_poster_" + media_id, image)) s.clip_posters.emplace(media_id, std::move(*texture));
}

}  // namespace ui::capture_strip
