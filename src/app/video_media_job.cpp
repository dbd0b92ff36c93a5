#include "app/video_media_job.hpp"

#include <limits>
#include <system_error>

#include "app/screenshot_save_job.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_details_merge.hpp"
#include "cases/sync/media_drain.hpp"
#include "platform/folders.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"
#include "util/uuid.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxVideoBytes = uint64_t{64} << 30;

util::Result<std::vector<uint8_t>> read_bytes(const fs::path& path) {
    auto text = QRV_TRY(util::read_file(path, kMaxVideoBytes));
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

util::Result<std::vector<uint8_t>> cut_clip_bytes(const fs::path& source, const recording::ClipRange& range,
                                                  const fs::path& temp_dir) {
    const fs::path dest = temp_dir / ("quorvalen-clip-" + util::new_uuid_v4() + ".mp4");
    // Created here first so that nothing planted under the name is written through.
    (void)QRV_TRY_CTX(platform::create_exclusive(dest), "create dest");
    auto cut = recording::cut_clip(source, dest, range);
    auto bytes = cut ? read_bytes(dest) : util::Result<std::vector<uint8_t>>(std::unexpected(cut.error()));
    std::error_code ec;
    fs::remove(dest, ec);  // a failure to delete is ignored
    return bytes;
}

namespace {

util::Result<std::vector<uint8_t>> job_bytes(const CaseMediaJob& job) {
    if (!job.clip) return QRV_TRY_CTX(read_bytes(job.source_path), "read video");
    const fs::path temp = QRV_TRY_CTX(platform::private_temp_dir(), "temporary folder");
    return cut_clip_bytes(job.source_path, *job.clip, temp);
}

}  // namespace

CaseMediaOutcome case_media_job(CaseMediaJob job) {
    const MediaJobRunning running;
    CaseMediaOutcome out;
    auto fail = [&](std::string error) {
        util::logger("app::video").warn("adding the video to the case: {}", error);
        // Shown once by the frame, however many jobs fail before it looks.
        cases::sync::media_notices().failed.store(true);
        out.error = std::move(error);
        return out;
    };
    {
        auto bytes = job_bytes(job);
        if (!bytes) return fail(bytes.error());
        if (auto stored = job.store->store_and_drain(job.media, *bytes); !stored) {
            return fail("store video: " + stored.error());
        }
    }
    out.stored = true;
    // The clip joins the stored case as it is now, not as the job's copy of it was.
    const cases::MediaRef ref{job.media.media_client_uuid, job.media.kind, job.media.duration_ms};
    cases::mirror::change_case_detail_locked(
        job.mirror, job.detail.client_uuid,
        [&](std::optional<cases::CaseDetail> stored) {
            return cases::mirror::apply_media_added(std::move(stored), job.detail, job.media.capture_client_uuid, ref);
        },
        cases::mirror::CaseRows::Refile);
    if (auto queued = enqueue_and_drain(job.payload, std::move(job.in_flight)); !queued) {
        (void)fail(queued.error());
    } else if (!local_only_storage()) {
        // The pass the store started ran before the case was sent; now that the case drain may
        // have delivered it, another pass can upload the item at once.
        job.store->start_drain();
    }
    util::request_repaint();
    return out;
}

util::BackgroundJob<util::Result<CaseMediaOutcome>> start_case_media_job(CaseMediaJob job) {
    const char* name = job.clip ? "video-clip-upload" : "video-upload";
    auto held = std::make_shared<CaseMediaJob>(std::move(job));
    return util::BackgroundJob<util::Result<CaseMediaOutcome>>::start(
        name, [held]() -> util::Result<CaseMediaOutcome> { return case_media_job(std::move(*held)); });
}

}  // namespace app
