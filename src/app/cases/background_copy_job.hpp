#pragma once
// The background copy job: a capture taken while a stored picture is the canvas backdrop gets
// its own copy of that picture as its background media. The job runs on "cases-bg-copy": it
// loads the stored picture's bytes (media cache, media outbox, or a download for a delivered
// case), hands them to the frame loop under the new media id, and stores them as the new media
// item. It counts as a save in flight from before its thread starts until it ends, on every path.

#include <memory>
#include <optional>
#include <string>

#include "app/cases/media_store.hpp"
#include "app/cases/save_jobs.hpp"
#include "app/cases/saved_media.hpp"
#include "cases/media/incoming.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "util/background_job.hpp"
#include "util/result.hpp"

namespace app {

struct BackgroundCopyJob {
    cases::MediaMeta meta;  // the new item: new media id, case, capture, "background", "image/png"
    util::Sender<SavedImage> images;
    std::string source_key;  // media id of the stored picture
    std::optional<std::string> case_external_id;
    std::shared_ptr<MediaStore> media;
    bool local_only = false;  // the storage mode the capture's save decided on
    SaveJobCount in_flight;
    cases::media::IncomingMedia incoming;  // the new item's id, until it is stored
};

// The job on the calling thread. An error (the picture could not be loaded or stored) means the
// capture has no background media: the frame loop then forgets the reserved id.
[[nodiscard]] util::Status background_media_job(BackgroundCopyJob job);

[[nodiscard]] util::BackgroundJob<util::Status> start_background_copy(BackgroundCopyJob job);

// After a failed copy: drops the reserved media id from the stored case record
// (apply_media_dropped; `open_case` is the open case, which no longer names it, and serves when
// the record lacks the capture). A save job of the capture that finishes later keeps it out.
void forget_background_in_record(const cases::mirror::SharedConnection& mirror, const cases::CaseDetail& open_case,
                                 std::string_view capture_uuid, std::string_view media_id);
// The same on a "cases-save" worker, counted as a save in flight until it ends.
[[nodiscard]] util::BackgroundJob<util::Status> start_forget_background_in_record(cases::mirror::SharedConnection mirror,
                                                                                  cases::CaseDetail open_case,
                                                                                  std::string capture_uuid,
                                                                                  std::string media_id);

}  // namespace app
