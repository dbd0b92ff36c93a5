#include "app/video/media_job.hpp"

#include <limits>
#include <system_error>
#include <utility>

#include "app/cases/screenshot_save_job.hpp"
#include "cases/sync/media_drain.hpp"
#include "platform/folders.hpp"
#include "util/atomic_file.hpp"
#include "util/logging.hpp"
#include "util/uuid.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// Deletes the cut segment when the job is done with it; a failure to delete is ignored.
struct CutFile {
    fs::path path;
    ~CutFile() {
        std::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
    }
};

}  // namespace

util::Result<fs::path> cut_clip_file(const fs::path& source, const recording::ClipRange& range,
                                     const fs::path& temp_dir) {
    CutFile dest{temp_dir / ("quorvalen-clip-" + util::new_uuid_v4() + ".mp4")};
    // Created here first so that nothing planted under the name is written through.
    (void)QRV_TRY_CTX(platform::create_exclusive(dest.path), "create dest");
    QRV_TRY(recording::cut_clip(source, dest.path, range));
    return std::exchange(dest.path, fs::path());
}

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
    cases::sync::CaseMediaHoldAllWindows media_hold(job.save.mine.client_uuid);
    {
        CutFile cut;
        if (job.clip) {
            auto temp = platform::private_temp_dir();
            if (!temp) return fail("temporary folder: " + temp.error());
            auto path = cut_clip_file(job.source_path, *job.clip, *temp);
            if (!path) return fail(path.error());
            cut.path = *path;
        }
        const fs::path& plain = job.clip ? cut.path : job.source_path;
        if (auto stored = job.store->store_and_drain_file(job.media, plain, job.local_only); !stored) {
            return fail("store video: " + stored.error());
        }
    }
    out.stored = true;
    // The clip joins the case as stored now, not as the job's copy of it was.
    job.save.capture_uuid = job.media.capture_client_uuid;
    job.save.clip = cases::MediaRef{job.media.media_client_uuid, job.media.kind, job.media.duration_ms};
    SavedVersion saved =
        store_and_drain(job.mirror, job.save, std::move(job.in_flight), std::move(media_hold), job.local_only);
    out.case_stored = std::move(saved.stored);
    if (saved.error) {
        (void)fail(*saved.error);
    } else if (!job.local_only) {
        // The pass the store started left the item for its case; now that the case drain may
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
