/*
 * Runs a recording on its own thread and brings its outcome back to the owner. Recorder::start
 * launches thread_body and blocks until setup reports ready or the thread ends. Stopping sets an
 * atomic flag and joins; stop() then hands over the result, while the destructor discards it.
 * validate_region is a separate check of a capture area against the monitor size.
 */
#include "screen-recorder/src/recorder.hpp"

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "screen-recorder/src/recorder_thread.hpp"
#include "util/background_job.hpp"

namespace screen_recorder {

namespace detail {

// What the recorder thread shares with its Recorder.
struct RecorderShared {
    // Atomic because the recorder thread reads it without the mutex. The fields below are written
    // under the mutex and read either under it or after a join.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    bool ended = false;
    bool panicked = false;
    // Stays empty until the thread ends, and also afterwards if the thread body threw.
    std::optional<RecResult<RecordingSummary>> result;
};

}  // namespace detail

namespace {

constexpr int32_t kMinSide = 64;

void thread_body(const RecorderConfig& config, const std::shared_ptr<detail::RecorderShared>& shared) {
    auto signal_ready = [&] {
        {
            // Setting the flag under the mutex keeps start from missing the wake-up between
            // testing its condition and going to sleep.
            std::lock_guard lock(shared->mutex);
            shared->ready = true;
        }
        shared->cv.notify_all();
    };
    std::optional<RecResult<RecordingSummary>> result;
    bool panicked = false;
    try {
        result.emplace(recorder_thread_main(config, shared->stop, signal_ready, steady_clock()));
    } catch (...) {
        // An exception leaving a thread function would terminate the process, so it becomes a flag
        // that start and stop turn into an error.
        panicked = true;
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->panicked = panicked;
        shared->ended = true;
    }
    shared->cv.notify_all();
}

}  // namespace

RecStatus validate_region(const CaptureRegion& region, uint32_t monitor_width, uint32_t monitor_height) {
    const uint32_t w = region.width, h = region.height;
    if (w == 0 || h == 0) return rec_fail("region width and height must be > 0");
    if (w % 2 != 0 || h % 2 != 0) {
        return rec_fail(fmt::format("region dimensions must be even (got {}x{}); H.264/NV12 requires 2-pixel alignment",
                                    w, h));
    }
    if (w < kMinSide || h < kMinSide) {
        return rec_fail(fmt::format("region dimensions must be >= {}x{} (got {}x{})", kMinSide, kMinSide, w, h));
    }
    if (region.x < 0 || region.y < 0) return rec_fail("region x and y must be >= 0");
    // In 32 bits, x = 1000 with width 4,294,967,294 would wrap to 998 and pass the monitor check.
    const int64_t right = int64_t{region.x} + w;
    const int64_t bottom = int64_t{region.y} + h;
    if (right > int64_t{monitor_width} || bottom > int64_t{monitor_height}) {
        return rec_fail(fmt::format("region {}x{}@({},{}) exceeds monitor {}x{}", w, h, region.x, region.y,
                                    monitor_width, monitor_height));
    }
    return {};
}

Recorder::Recorder(Inner inner) : inner_(std::move(inner)) {}
// A moved-from optional still holds a value, so it is exchanged for nullopt; otherwise the
// destructor of other would dereference a null shared pointer.
Recorder::Recorder(Recorder&& other) noexcept : inner_(std::exchange(other.inner_, std::nullopt)) {}

Recorder& Recorder::operator=(Recorder&& other) noexcept {
    if (this != &other) {
        // Its destructor joins the old thread, so the assignment can block until that recording
        // has ended.
        Recorder previous(std::move(*this));  // stopped when it goes out of scope
        inner_ = std::exchange(other.inner_, std::nullopt);
    }
    return *this;
}

Recorder::~Recorder() {
    if (!inner_) return;
    inner_->shared->stop.store(true, std::memory_order_release);
    if (inner_->thread.joinable()) inner_->thread.join();
    inner_.reset();
}

RecResult<Recorder> Recorder::start(RecorderConfig config) {
    auto shared = std::make_shared<detail::RecorderShared>();
    // The reason a thread cannot be created is logged by spawn_named.
    std::thread thread = util::spawn_named("quorvalen-recorder",
                                           [config = std::move(config), shared] { thread_body(config, shared); });
    if (!thread.joinable()) return rec_fail("failed to start the recorder thread");
    std::unique_lock lock(shared->mutex);
    // A failed setup may end without signalling ready, so waiting for ready alone could block
    // forever.
    shared->cv.wait(lock, [&] { return shared->ready || shared->ended; });
    // Checked before ended: a recording that got ready and has already finished still yields a
    // Recorder, and its result comes from stop().
    if (shared->ready) {
        lock.unlock();
        return Recorder(Inner{std::move(shared), std::move(thread)});
    }
    lock.unlock();
    thread.join();
    if (shared->panicked || !shared->result) return rec_fail("recorder thread panicked during setup");
    if (!*shared->result) return std::unexpected(std::move(*shared->result).error());
    return rec_fail("recorder thread closed ready channel but returned Ok");
}

RecResult<RecordingSummary> Recorder::stop() && {
    if (!inner_) return rec_fail("Recorder inner taken twice");
    Inner inner = std::move(*inner_);
    // Emptied before the join so that the destructor finds nothing left to stop, and a second
    // stop() gets an error.
    inner_.reset();
    inner.shared->stop.store(true, std::memory_order_release);
    inner.thread.join();
    if (inner.shared->panicked || !inner.shared->result) return rec_fail("recording thread panicked");
    return std::move(*inner.shared->result);
}

}  // namespace screen_recorder
