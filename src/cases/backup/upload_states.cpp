/*
 * Works out what each exported case's version was to the cloud. The constructor gathers the outbox
 * media, the cases marked to queue and the unanswered records once, and `of` then looks each case
 * up in them, so later changes there go unseen; the queue and hold checks in `now` are made afresh
 * at each call. `of` may also fill in the case's empty `external_id`, so the record has to be
 * written after it.
 */
#include "cases/backup/upload_states.hpp"

#include <algorithm>

#include "cases/media/outbox.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "util/logging.hpp"

namespace cases::backup {

ExportUploads::ExportUploads(mirror::MirrorConnection& c, const std::unordered_set<std::string>& without_server_id)
    : marks_(c), restored_(c), delivered_(sync::delivered_external_ids(without_server_id)) {
    for (std::string& id : sync::cases_marked_to_queue()) marked_to_queue_.insert(std::move(id));
    if (auto folder = media_outbox::dir()) {
        if (auto items = media_outbox::read_all(*folder)) {
            for (media_outbox::MediaOutboxItem& item : *items) {
                waiting_media_[item.meta.case_client_uuid].push_back(std::move(item.meta.media_client_uuid));
            }
        }
    }
    // Sorted first because `unique` drops only neighbouring repeats: b, a, b becomes a, b, b and
    // then a, b.
    for (auto& [id, media] : waiting_media_) {
        std::ranges::sort(media);
        media.erase(std::unique(media.begin(), media.end()), media.end());
    }
    unanswered_files_ = sync::unanswered_record_ids();
    if (!unanswered_files_.empty()) {
        for (const sync::UnansweredCase& r : sync::unanswered_records()) unanswered_marks_[r.case_client_uuid] = r.sent_marks;
    }
}

sync::UploadState ExportUploads::now(const std::string& uuid) {
    sync::UploadState s;
    if (const auto media = waiting_media_.find(uuid); media != waiting_media_.end()) s.media = media->second;
    if (unanswered_files_.contains(sync::record_file_id(uuid))) {
        // A record that does not read still says the cloud may hold a copy: no mark is known of it.
        const auto marks = unanswered_marks_.find(uuid);
        s.unanswered = marks != unanswered_marks_.end() ? marks->second : std::vector<std::string>();
    }
    // `unanswered` is tested for being set, not for holding marks, so an empty list still counts
    // as waiting.
    s.waited = !s.media.empty() || s.unanswered || sync::has_queued_case(uuid) || sync::case_media_held_in_any_window(uuid);
    // A mark that fails to read leaves `delivered` unset, just as when there is none.
    if (auto mark = marks_.of(uuid); mark && *mark) s.delivered = std::move(**mark);
    return s;
}

std::optional<sync::UploadState> ExportUploads::of(CaseDetail& c) {
    const std::string& uuid = c.client_uuid;
    if (c.external_id.empty()) {
        if (const auto id = delivered_.find(uuid); id != delivered_.end()) c.external_id = id->second;
    }
    // With a server id known, the present state alone answers and the restored record is not
    // consulted.
    if (!c.external_id.empty()) return now(uuid);
    auto restored = restored_.of(uuid);
    if (!restored) {
        util::logger("cases::backup").warn("export case {}: what its backup said does not read: {}", uuid, restored.error());
        return std::nullopt;
    }
    if (*restored) {
        // Restored and not settled by a push yet: what its own backup said stands, with what waits
        // here since.
        c.external_id = (*restored)->server_id;
        // The backup gave no upload state: without a server id nothing is reported, with one the
        // present state is.
        if (!(*restored)->upload) return c.external_id.empty() ? std::nullopt : std::optional(now(uuid));
        sync::UploadState s = std::move(*(*restored)->upload);
        sync::UploadState here = now(uuid);
        s.waited = s.waited || here.waited;
        // A union in the backup's order: a, b there and b, c here give a, b, c.
        for (std::string& m : here.media) {
            if (std::ranges::find(s.media, m) == s.media.end()) s.media.push_back(std::move(m));
        }
        // The backup's own values win; those found here only fill gaps.
        if (!s.delivered) s.delivered = std::move(here.delivered);
        if (!s.unanswered) s.unanswered = std::move(here.unanswered);
        return s;
    }
    // Restored by an earlier release, which kept nothing of what its backup said.
    if (marked_to_queue_.contains(uuid)) return std::nullopt;
    return now(uuid);
}

}  // namespace cases::backup
