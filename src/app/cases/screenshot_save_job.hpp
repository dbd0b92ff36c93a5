#pragma once
// The screenshot save job: the slow half of saving the canvas into the open case, run once on
// the worker "cases-save". It encodes the captured pictures as PNG (the screenshot with the 360°
// offset caption when the marker is offset; the background as it was copied), stores them as
// media (the media outbox for upload, or the local media cache), writes the case into the
// mirror, queues it for the cloud and runs the case drains, and hands the encoded pictures back
// to the frame loop.
//
// The order keeps a save interrupted at any point (the process killed) consistent: the media
// are stored before any case record names them, so the mirror and the outbox hold either the
// old case or the new one with its media on disk. A picture that could not be stored is left
// out of the case record the job writes, and reported back so the open case forgets it too.
// The job applies its own change (the capture it adds, the fields the user changed in this save)
// to the case as stored now, and queues the payload built from the result, in one transaction
// (saved_version.hpp): other jobs of the case, another window or a copy filed from the cloud may
// have changed the case since the window filled its copy. It hands back the case as stored. The
// case's payload reaches the cloud before its media: the job holds the case's media from before
// it stores them until the payload is queued.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/cases/media_store.hpp"
#include "app/cases/save_jobs.hpp"
#include "app/cases/saved_version.hpp"
#include "app/cases/saved_media.hpp"
#include "cases/media/incoming.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "cases/sync/case_payload.hpp"
#include "cases/sync/media_hold.hpp"
#include "platform/screen_capture.hpp"
#include "util/background_job.hpp"
#include "util/result.hpp"

namespace app {

struct ScreenshotSaveJob {
    WindowSave save;  // the open case as saved, with the capture this save adds, when it adds one
    std::optional<cases::MediaMeta> screenshot_meta;
    std::optional<cases::MediaMeta> background_meta;
    std::optional<platform::CapturedImage> screenshot;
    std::optional<platform::CapturedImage> background;
    SavedMediaSenders senders;  // the screenshot's id, the background's bytes
    cases::mirror::SharedConnection mirror;
    std::shared_ptr<MediaStore> media;
    // The storage mode decided on at the save: the pictures and the case record go the same way,
    // whatever the mode becomes while the job runs.
    bool local_only = false;
    std::span<const uint8_t> caption_font;  // the embedded DejaVu Sans
    SaveJobCount in_flight;                 // taken when the job is made, released once the case is queued
    // The pictures' media ids, on their way from when the job is made until they are stored.
    cases::media::IncomingMedia incoming;
};

enum class StageOutcome : uint8_t { BothStored, OneStored, ImageMissing, NoScreenshot };

// One picture to store: its media record and its PNG (none when it could not be encoded).
struct StageItem {
    cases::MediaMeta meta;
    std::optional<std::vector<uint8_t>> png;
};

// What the job reports to the frame loop.
struct SaveJobOutcome {
    std::optional<std::string> error;  // the first failure; the case itself is saved
    std::vector<std::string> unstored_media;  // media ids the case record no longer names
    std::optional<cases::CaseDetail> stored;  // the case as the job stored it
};

// PNG bytes of a capture: the caption strip added when `stamp` and the offset is not 0. None
// for an inconsistent picture (buffer shorter than its size, too large) or an encoder error.
[[nodiscard]] std::optional<std::vector<uint8_t>> encode_capture_png(const platform::CapturedImage& image, bool stamp,
                                                                    std::span<const uint8_t> caption_font);

// Stores the pictures after the storage mode the save decided on: the local media cache
// (`local_only`; background first), or the media outbox, two pictures as one "pair-<key>" folder
// published by a rename (key: the names of the two media ids, sync::record_file_id, joined by
// '.'). A screenshot whose background could not be encoded is stored alone. Starts the media
// drain after a store into the outbox.
[[nodiscard]] util::Result<StageOutcome> stage_media_files(MediaStore& media, std::optional<StageItem> screenshot,
                                                           std::optional<StageItem> background, bool local_only);

// The whole job on the calling thread.
[[nodiscard]] SaveJobOutcome screenshot_save_job(ScreenshotSaveJob job);

// Starts it on "cases-save"; a thread that cannot start reports that as the job's error and
// releases its save count.
[[nodiscard]] util::BackgroundJob<util::Result<SaveJobOutcome>> start_screenshot_save_job(ScreenshotSaveJob job);

// Stores the save over the case as stored now and queues its payload (save_over_stored_version),
// then runs the vehicle, case and media drains on the calling thread (a worker); nothing is
// queued or sent when the save decided on local-only storage (`local_only`), as it did for the
// media it stored before. `saving` is the job's save count: it ends once the case is written to
// the outbox, before the network passes, so that a recording start or a window close waits for
// the save and never for the upload (which the outboxes carry over to the next run).
// `media_hold` is the job's hold on the case's media, taken before it staged them: it ends once
// the payload is queued, which keeps them waiting from then on.
[[nodiscard]] SavedVersion store_and_drain(const cases::mirror::SharedConnection& mirror, const WindowSave& save,
                                           SaveJobCount saving, cases::sync::CaseMediaHoldAllWindows media_hold,
                                           bool local_only);

}  // namespace app
