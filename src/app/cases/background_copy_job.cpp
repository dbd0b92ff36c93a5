/*
 * Copies a stored backdrop picture into a new media item and, as a separate step after a failure,
 * takes the reserved id out of the case record. The bytes go to the frame loop first and to
 * storage second, so a storage error can follow a picture already handed over. Both start
 * functions return a job that carries the status back from the worker.
 */
#include "app/cases/background_copy_job.hpp"

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_details_merge.hpp"

namespace app {

util::Status background_media_job(BackgroundCopyJob job) {
    const MediaJobRunning running;
    auto bytes = job.media->load_media_bytes(job.case_external_id, job.meta.case_client_uuid, job.source_key,
                                             "background");
    if (!bytes) return util::fail("load the backdrop: {}", bytes.error());
    (void)job.images.send({job.meta.media_client_uuid, *bytes});
    util::request_repaint();
    const auto stored = job.media->store_and_drain(job.meta, *bytes, job.local_only);
    // Released before the status is checked, so a failed store gives up the id as well.
    job.incoming.release();
    QRV_TRY_CTX(stored, "store the background copy");
    return {};
}

util::BackgroundJob<util::Status> start_background_copy(BackgroundCopyJob job) {
    // The callable holds only the pointer and moves the job out when it runs, so it is good for
    // one run.
    auto held = std::make_shared<BackgroundCopyJob>(std::move(job));
    return util::BackgroundJob<util::Status>::start("cases-bg-copy",
                                                    [held] { return background_media_job(std::move(*held)); });
}

void forget_background_in_record(const cases::mirror::SharedConnection& mirror, const cases::CaseDetail& open_case,
                                 std::string_view capture_uuid, std::string_view media_id) {
    cases::mirror::change_case_detail_locked(
        mirror, open_case.client_uuid,
        [&](std::optional<cases::CaseDetail> stored) {
            return cases::mirror::apply_media_dropped(std::move(stored), open_case, capture_uuid, media_id);
        },
        cases::mirror::CaseRows::Keep);
}

util::BackgroundJob<util::Status> start_forget_background_in_record(cases::mirror::SharedConnection mirror,
                                                                    cases::CaseDetail open_case,
                                                                    std::string capture_uuid, std::string media_id) {
    // Created before the thread starts, so there is no gap in which the save goes uncounted.
    auto held = std::make_shared<SaveJobCount>();
    return util::BackgroundJob<util::Status>::start("cases-save", [=, held = std::move(held)] {
        forget_background_in_record(mirror, open_case, capture_uuid, media_id);
        return util::Status();
    });
}

}  // namespace app
