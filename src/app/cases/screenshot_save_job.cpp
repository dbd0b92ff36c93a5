/*
 * Turns the captured pictures into PNG bytes, stores them as media, then writes the case record
 * that names them and sends it on. screenshot_save_job runs these steps in order:
 * encode_capture_png makes the bytes, stage_media_files puts them in the local cache or the
 * outbox, and store_and_drain saves and queues the case. What staging reports decides which media
 * ids are struck from the case before it is written. A picture that fails does not stop the save:
 * the case is still stored without it, and the first error goes back to the caller.
 */
#include "app/cases/screenshot_save_job.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>

#include "cases/media/outbox.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "util/atomic_file.hpp"
#include "util/image_encode.hpp"
#include "util/logging.hpp"
#include "util/screenshot_stamp.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// Drops the error: a missing path is no failure for remove_all, and a folder that could not be
// cleared is left for the caller's next step to run into.
void remove_all_quiet(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// With two pictures, a failure on the second returns an error although the background is already
// in the cache. The job then counts both as unstored, so the case names neither.
util::Result<StageOutcome> stage_local(MediaStore& media, std::optional<StageItem>& shot,
                                       std::optional<StageItem>& background) {
    if (!shot) return StageOutcome::NoScreenshot;
    if (!shot->png) return StageOutcome::ImageMissing;
    if (background && background->png) {
        if (!media.cache_insert(background->meta, *background->png)) return util::fail("local-only media store failed");
        if (!media.cache_insert(shot->meta, *shot->png)) return util::fail("local-only media store failed");
        return StageOutcome::BothStored;
    }
    if (!media.cache_insert(shot->meta, *shot->png)) return util::fail("local-only media store failed");
    return StageOutcome::OneStored;
}

// Without an encoded screenshot nothing is stored, even when a background is ready. A failure
// halfway through a pair leaves the staging folder behind; the next attempt with the same two ids
// clears it first.
util::Result<StageOutcome> stage_cloud(MediaStore& media, std::optional<StageItem>& shot,
                                       std::optional<StageItem>& background) {
    const fs::path dir = QRV_TRY(media.outbox_dir());
    if (!shot) return StageOutcome::NoScreenshot;
    if (!shot->png) return StageOutcome::ImageMissing;
    if (!background || !background->png) {
        QRV_TRY(media.stage(dir, shot->meta, *shot->png));
        return StageOutcome::OneStored;
    }
    // Names of ids never hold '.', so no two pairs of ids share a folder.
    const std::string key = cases::sync::record_file_id(shot->meta.media_client_uuid) + "." +
                            cases::sync::record_file_id(background->meta.media_client_uuid);
    // Both folders sit in the same outbox folder, so the rename moves no data and the pair appears
    // under its final name whole or not at all.
    const fs::path staging = dir / (".pair-staging-" + key);
    const fs::path final_path = dir / ("pair-" + key);
    remove_all_quiet(staging);
    // Private as every folder of the program: the published pair folder is this one, renamed.
    QRV_TRY(util::create_private_dir(staging));
    std::error_code ec;
    QRV_TRY(media.stage(staging, shot->meta, *shot->png));
    QRV_TRY(media.stage(staging, background->meta, *background->png));
    // A rename onto a folder that still has files in it fails, so a pair published earlier under
    // the same ids has to go first.
    remove_all_quiet(final_path);
    fs::rename(staging, final_path, ec);
    if (ec) return util::fail("publish {}: {}", final_path.string(), ec.message());
    cases::media_outbox::note_changed();
    return StageOutcome::BothStored;
}

// Drops the media of `ids` from the record's captures.
void forget_media(cases::CaseDetail& detail, const std::vector<std::string>& ids) {
    for (cases::CaseCaptureDetail& c : detail.captures) {
        std::erase_if(c.media, [&](const cases::MediaRef& m) { return std::ranges::find(ids, m.client_uuid) != ids.end(); });
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> encode_capture_png(const platform::CapturedImage& image, bool stamp,
                                                      std::span<const uint8_t> caption_font) {
    // Counted in 64 bits so that the size tests do not wrap. At the widest width let through,
    // 1,073,741,823 pixels, a row is 4,294,967,292 bytes, which still fits in 32 bits. A picture
    // of 1920 by 1080 has rows of 7,680 bytes and needs a buffer of at least 8,294,400; a longer
    // buffer is accepted.
    const uint64_t row = static_cast<uint64_t>(image.width) * 4;
    if (image.width > 1'073'741'823u || row * image.height > std::numeric_limits<uint32_t>::max() ||
        image.rgba.size() < row * image.height) {
        return std::nullopt;
    }
    util::Result<std::vector<uint8_t>> png = util::fail("unset");
    if (stamp && image.offset != 0) {
        auto stamped = util::stamp_screenshot(image, image.offset, caption_font);
        if (!stamped) return std::nullopt;
        png = util::encode_png(stamped->rgba, stamped->width, stamped->height);
    } else {
        png = util::encode_png(image.rgba, image.width, image.height);
    }
    // The encoder's message ends here. The caller learns only that there is no picture, which
    // staging reports as ImageMissing when it is the screenshot.
    if (!png) return std::nullopt;
    return std::move(*png);
}

util::Result<StageOutcome> stage_media_files(MediaStore& media, std::optional<StageItem> screenshot,
                                             std::optional<StageItem> background, bool local_only) {
    if (local_only) return stage_local(media, screenshot, background);
    auto outcome = stage_cloud(media, screenshot, background);
    // This pass starts while the job still holds the case's media; store_and_drain runs another
    // after the case has been through its own drain.
    if (outcome && (*outcome == StageOutcome::BothStored || *outcome == StageOutcome::OneStored)) media.start_drain();
    return outcome;
}

SavedVersion store_and_drain(const cases::mirror::SharedConnection& mirror, const WindowSave& save,
                             SaveJobCount saving, cases::sync::CaseMediaHoldAllWindows media_hold, bool local_only) {
    SavedVersion saved = save_over_stored_version(mirror, save, local_only);
    // Reached for a local-only save and for a payload that could not be queued. The save count and
    // the media hold were taken by value, so they end with this call here too.
    if (!saved.queued) return saved;
    saving.release();
    media_hold.release();  // the queued payload keeps the media waiting now
    cases::sync::drain_vehicle_outbox();
    cases::sync::drain_case_outbox();
    // The media were staged before the case went out, and the media drain sends an item only
    // once its case is delivered and no longer queued: one more pass now, or the pictures wait
    // for the next trigger.
    cases::sync::drain_media_outbox();
    return saved;
}

SaveJobOutcome screenshot_save_job(ScreenshotSaveJob job) {
    const MediaJobRunning running;
    SaveJobOutcome out;
    // Logs each failure but keeps only the first for the caller, so a store error that follows a
    // picture error is found in the log alone.
    auto note = [&](std::string error) {
        util::logger("app::save").warn("saving the capture: {}", error);
        if (!out.error) out.error = std::move(error);
    };

    std::optional<std::vector<uint8_t>> shot_png, background_png;
    if (job.screenshot) shot_png = encode_capture_png(*job.screenshot, true, job.caption_font);
    // The background is the picture behind the drawing: it carries no caption.
    if (job.background) background_png = encode_capture_png(*job.background, false, job.caption_font);
    // Frees the raw pixels before the disk and network work, which can take far longer than the
    // encoding.
    job.screenshot.reset();
    job.background.reset();

    std::optional<StageItem> shot_item, background_item;
    // An item exists only where there is a media record: pixels without one are not stored, and a
    // record without pixels becomes an item with no PNG. The bytes are copied because the
    // background's are sent to the frame loop at the end.
    if (job.screenshot_meta) shot_item = StageItem{*job.screenshot_meta, shot_png};
    if (job.background_meta) background_item = StageItem{*job.background_meta, background_png};
    bool shot_stored = false;
    bool background_stored = false;
    cases::sync::CaseMediaHoldAllWindows media_hold(job.save.mine.client_uuid);
    auto staged = stage_media_files(*job.media, shot_item, background_item, job.local_only);
    // Stored, or given up: a reader now finds them here, or never will.
    job.incoming.release();
    if (!staged) {
        note(staged.error());
    } else {
        // OneStored always means the screenshot, as no path stores a background alone and reports
        // success. A screenshot with a failed background thus gives true and false here, and the
        // background's id goes into unstored_media.
        shot_stored = *staged == StageOutcome::BothStored || *staged == StageOutcome::OneStored;
        background_stored = *staged == StageOutcome::BothStored;
        if (*staged == StageOutcome::ImageMissing) note("the screenshot could not be encoded");
    }
    if (job.screenshot_meta && !shot_stored) out.unstored_media.push_back(job.screenshot_meta->media_client_uuid);
    if (job.background_meta && !background_stored) {
        out.unstored_media.push_back(job.background_meta->media_client_uuid);
        // Noted only when the screenshot was stored: a staging error or an unencoded screenshot
        // has been noted above.
        if (shot_stored) note("the background picture could not be encoded");
    }

    forget_media(job.save.mine, out.unstored_media);
    SavedVersion saved =
        store_and_drain(job.mirror, job.save, std::move(job.in_flight), std::move(media_hold), job.local_only);
    if (saved.error) note(*saved.error);
    out.stored = std::move(saved.stored);

    // A stored picture implies its media record and its bytes, so the dereferences hold. The
    // pictures are handed over even when storing the case failed, and a send that does not succeed
    // is ignored.
    if (shot_stored) (void)job.senders.media_ids.send(job.screenshot_meta->media_client_uuid);
    if (background_stored) (void)job.senders.images.send({job.background_meta->media_client_uuid, *background_png});
    util::request_repaint();
    return out;
}

util::BackgroundJob<util::Result<SaveJobOutcome>> start_screenshot_save_job(ScreenshotSaveJob job) {
    // Held by a shared pointer so that the job fits a copyable function; when the thread cannot
    // start, the function and the job with its save count are released at once.
    auto held = std::make_shared<ScreenshotSaveJob>(std::move(job));
    // The function moves the job out of the shared pointer, so it can do its work only once.
    return util::BackgroundJob<util::Result<SaveJobOutcome>>::start(
        "cases-save", [held]() -> util::Result<SaveJobOutcome> { return screenshot_save_job(std::move(*held)); });
}

}  // namespace app
