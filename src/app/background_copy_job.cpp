/*
 * Copies a backdrop picture on a worker: the bytes are loaded by source key, sent out under the
 * copy's media id, then stored.
 */
#include "app/background_copy_job.hpp"


namespace app {

util::Status background_media_job(BackgroundCopyJob job) {
    const MediaJobRunning running;
    auto bytes = job.media->load_media_bytes(job.case_external_id, job.meta.case_client_uuid, job.source_key,
                                             "background");
    if (!bytes) return util::fail("load the backdrop: {}", bytes.error());
    (void)job.images.send({job.meta.media_client_uuid, *bytes});
    // Asked for before the store, so that the picture just sent need not wait for it.
    util::request_repaint();
    QRV_TRY_CTX(job.media->store_and_drain(job.meta, *bytes), "store the background copy");
    return {};
}

util::BackgroundJob<util::Status> start_background_copy(BackgroundCopyJob job) {
    // Running the callable moves the held job out, so it may run only once.
    auto held = std::make_shared<BackgroundCopyJob>(std::move(job));
    return util::BackgroundJob<util::Status>::start("cases-bg-copy",
                                                    [held] { return background_media_job(std::move(*held)); });
}

}  // namespace app
