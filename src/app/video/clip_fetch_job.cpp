#include "app/video/clip_fetch_job.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "cases/crypto/seal_stream.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/download.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/sealed_media.hpp"
#include "platform/folders.hpp"
#include "recording/temp_video_files.hpp"
#include "recording/video_length.hpp"
#include "util/fd_write.hpp"
#include "util/sys_error.hpp"
#include "util/unique_fd.hpp"
#include "util/uuid.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

namespace crypto = cases::crypto;

// A new file "quorvalen-pending-clip-<pid>-<uuid>.mp4" of the private temporary folder, created
// exclusively and written a piece at a time; deleted unless kept. Errors: "write temp clip: …".
class PendingClip {
public:
    static util::Result<PendingClip> create() {
        const fs::path temp = QRV_TRY_CTX(platform::private_temp_dir(), "write temp clip");
        PendingClip out;
        out.path_ = temp / fmt::format("quorvalen-pending-clip-{}-{}.mp4", ::getpid(), util::new_uuid_v4());
        out.fd_ = QRV_TRY_CTX(platform::create_exclusive(out.path_), "write temp clip");
        return out;
    }
    PendingClip(PendingClip&& o) noexcept : path_(std::exchange(o.path_, {})), fd_(std::move(o.fd_)) {}
    PendingClip& operator=(PendingClip&&) = delete;
    ~PendingClip() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove(path_, ec);
    }

    util::Status append(std::span<const uint8_t> piece) {
        if (util::write_all(fd_.get(), {reinterpret_cast<const char*>(piece.data()), piece.size()})) return {};
        return util::fail("write temp clip: {}", util::sys_error(errno));
    }
    util::Status restart() {
        if (::ftruncate(fd_.get(), 0) == 0 && ::lseek(fd_.get(), 0, SEEK_SET) == 0) return {};
        return util::fail("write temp clip: {}", util::sys_error(errno));
    }
    // Closes the file and registers it as a temporary video; its path.
    fs::path keep() {
        fd_ = {};
        recording::register_temp_video_file(path_);
        return std::exchange(path_, {});
    }

private:
    PendingClip() = default;
    fs::path path_;
    util::UniqueFd fd_;
};

// The plaintext of the sealed media file `sealed` in a new pending clip file.
util::Result<fs::path> open_into_pending_clip(const fs::path& sealed) {
    const crypto::SecretKey key = QRV_TRY(cases::media::media_key());
    PendingClip clip = QRV_TRY(PendingClip::create());
    util::Status written;
    auto opened = crypto::open_sealed_file(key, sealed, [&](crypto::ByteView piece) {
        written = clip.append(piece);
        return written.has_value();
    });
    if (!written) return std::unexpected(written.error());
    if (!opened) return util::fail("open clip: {}", opened.error());
    return clip.keep();
}

// The case's own clip from the media cache, the media outbox, else a tracked, cancellable
// download: sealed into the cache as it arrives and opened from there, or, without a cache
// folder or while the cache holds the media id for another case, straight into the pending
// clip file.
util::Result<fs::path> fetch_to_pending_clip(const ClipFetchRequest& r, const cases::media::MediaLoadOptions& options) {
    using LocalCopy = std::optional<fs::path> (*)(std::string_view media_id, std::string_view case_client_uuid,
                                                  std::optional<std::string_view> capture_client_uuid);
    for (LocalCopy local : std::initializer_list<LocalCopy>{&cases::media_cache::lookup_path,
                                                            &cases::media_outbox::find_pending_media}) {
        // The strip knows a clip by its media id alone: the case's item of any capture.
        if (auto sealed = local(r.media_id, r.case_uuid, std::nullopt)) {
            if (auto path = open_into_pending_clip(*sealed)) return path;
        }
    }
    if (!r.case_external_id) return util::fail("media not local and case not delivered yet");
    if (cases::media_cache::download_stage_path(r.media_id, r.case_uuid)) {
        const fs::path cached = QRV_TRY(
            cases::media::download_into_cache(*r.case_external_id, r.case_uuid, r.media_id, "video_clip", options));
        return open_into_pending_clip(cached);
    }
    PendingClip clip = QRV_TRY(PendingClip::create());
    platform::resumable_download::Sink sink;
    sink.append = [&clip](std::string_view piece) {
        return clip.append({reinterpret_cast<const uint8_t*>(piece.data()), piece.size()});
    };
    sink.restart = [&clip] { return clip.restart(); };
    QRV_TRY(cases::api::download_media_to(*r.case_external_id, r.media_id, options.track, sink));
    if (options.track && cases::api::media_download_progress().cancel.load()) return util::fail("{}", kClipDownloadCancelled);
    return clip.keep();
}

}  // namespace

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
        out.frames = std::max<uint64_t>(1, uint64_t{out.fps} * *duration_ms / 1000);
        return out;
    }
    auto counted = recording::count_video_frames(path);
    if (!counted) return util::fail("could not determine clip length");
    out.frames = *counted;
    return out;
}

util::Result<LoadedClip> clip_fetch_job(const ClipFetchRequest& r) {
    cases::media::MediaLoadOptions options;
    options.track = true;
    options.duration_ms = r.duration_ms;
    const fs::path path = QRV_TRY(fetch_to_pending_clip(r, options));
    auto clip = measure_clip(path, r.duration_ms);
    if (!clip) {
        (void)recording::take_temp_video_file(path);
        std::error_code ec;
        fs::remove(path, ec);
    }
    return clip;
}

util::BackgroundJob<util::Result<LoadedClip>> start_clip_fetch(ClipFetchRequest request) {
    return util::BackgroundJob<util::Result<LoadedClip>>::start(
        "clip-load", [request = std::move(request)] { return clip_fetch_job(request); });
}

}  // namespace app
