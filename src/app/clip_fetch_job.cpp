/*
 * Turns a stored video clip into a temporary MP4 whose frame count and rate are known, run on a
 * worker. The clip's bytes are loaded, written to a new file in a private folder and then measured
 * from that file, and the first step that fails ends the job with its error. A file is registered
 * only once it is whole, and is withdrawn and deleted if measuring fails, so only a successful
 * result hands one on.
 */
#include "app/clip_fetch_job.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "cases/media/download.hpp"
#include "platform/folders.hpp"
#include "recording/temp_video_files.hpp"
#include "recording/video_length.hpp"
#include "util/sys_error.hpp"
#include "util/uuid.hpp"

namespace app {

namespace fs = std::filesystem;

util::Result<fs::path> write_pending_clip(const fs::path& temp_dir, std::span<const uint8_t> bytes) {
    const fs::path path = temp_dir / fmt::format("quorvalen-pending-clip-{}-{}.mp4", ::getpid(), util::new_uuid_v4());
    auto fd = QRV_TRY_CTX(platform::create_exclusive(path), "write temp clip");
    size_t done = 0;
    // One write may take only part of the bytes, so the loop resumes at `done`; an interrupted
    // call is repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, because removing the partial file may change errno.
            const int err = errno;
            std::error_code ec;
            fs::remove(path, ec);
            return util::fail("write temp clip: {}", util::sys_error(err));
        }
        done += static_cast<size_t>(n);
    }
    recording::register_temp_video_file(path);
    return path;
}

util::Result<LoadedClip> measure_clip(const fs::path& path, std::optional<uint32_t> duration_ms) {
    LoadedClip out{path, 0, 0};
    if (auto timing = recording::probe_mp4_timing(path)) {
        out.frames = timing->sample_count;
        out.fps = recording::whole_fps(timing->frame_duration);
        return out;
    }
    auto format = recording::probe_video_format(path, 30);
    out.fps = format && format->fps != 0 ? format->fps : 30;
    if (duration_ms) {
        // At 30 fps, 2500 ms gives 75 frames; 20 ms would round down to 0 and is raised to 1. The
        // 64-bit product cannot overflow.
        out.frames = std::max<uint64_t>(1, uint64_t{out.fps} * *duration_ms / 1000);
        return out;
    }
    auto counted = recording::count_video_frames(path);
    if (!counted) return util::fail("could not determine clip length");
    out.frames = *counted;
    return out;
}

util::Result<LoadedClip> clip_fetch_job(const ClipFetchRequest& r) {
    // The media cache, the media outbox, else a tracked, cancellable download that is cached.
    cases::media::MediaLoadOptions options;
    options.track = true;
    options.duration_ms = r.duration_ms;
    fs::path path;
    {
        auto bytes = cases::media::load_media_bytes(r.case_external_id, r.case_uuid, r.media_id, "video_clip", options);
        if (!bytes) return std::unexpected(bytes.error());
        const fs::path temp = QRV_TRY_CTX(platform::private_temp_dir(), "write temp clip");
        path = QRV_TRY(write_pending_clip(temp, *bytes));
    }
    auto clip = measure_clip(path, r.duration_ms);
    if (!clip) {
        (void)recording::take_temp_video_file(path);
        std::error_code ec;
        // The error_code form does not throw, so the measuring error is still what the caller
        // gets.
        fs::remove(path, ec);
    }
    return clip;
}

util::BackgroundJob<util::Result<LoadedClip>> start_clip_fetch(ClipFetchRequest request) {
    // The closure owns the request, so the worker does not depend on the caller's copy.
    return util::BackgroundJob<util::Result<LoadedClip>>::start(
        "clip-load", [request = std::move(request)] { return clip_fetch_job(request); });
}

}  // namespace app
