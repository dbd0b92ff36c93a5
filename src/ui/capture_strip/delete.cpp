/*
 * Removes deleted strip media from the local stores and queues the cloud deletion, and edits a
 * case's queued upload record. forget_strip_media works id by id and reports only tombstone
 * failures; remove_queued_capture rewrites one sealed record under the folder lock.
 */
#include "ui/capture_strip/delete.hpp"

#include <algorithm>
#include <mutex>

#include "cases/media/cache.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/outbox_files.hpp"

namespace ui::capture_strip {

namespace {

void drop_queued_uploads(const std::string& media_id) {
    auto dir = cases::media_outbox::dir();
    if (!dir) return;
    auto items = cases::media_outbox::read_all(*dir);
    if (!items) return;
    // Goes through the whole list, since several queued items may carry the same media id.
    for (const cases::media_outbox::MediaOutboxItem& item : *items) {
        if (item.meta.media_client_uuid == media_id) cases::media_outbox::remove_item(item.meta_path, item.data_path);
    }
}

void drop_cached(const std::string& media_id) {
    // The index handle lives until the if statement ends, so it is held across the removal.
    if (auto index = cases::media_cache::lock_index()) (void)cases::media_cache::remove_entry(**index, media_id);
}

}  // namespace

util::Status forget_strip_media(const std::vector<std::string>& media_ids, const std::string& case_client_uuid,
                                const std::optional<std::string>& case_server_id) {
    util::Status first_failure;
    for (const std::string& id : media_ids) {
        drop_queued_uploads(id);
        drop_cached(id);
        const cases::sync::Tombstone t{cases::sync::MediaTombstone{case_client_uuid, case_server_id, id}};
        // first_failure starts as success and tests true until something fails: if the second and
        // third ids fail, the second one's error is returned.
        if (auto written = cases::sync::write_tombstone(t); !written && first_failure) {
            first_failure = util::fail("tombstone of {}: {}", id, written.error());
        }
    }
    return first_failure;
}

util::Result<bool> remove_queued_capture(std::string_view case_client_uuid, std::string_view capture_uuid) {
    const auto dir = QRV_TRY(cases::sync::case_outbox_dir());
    const auto path = QRV_TRY(cases::sync::case_record_path(dir, case_client_uuid));
    std::lock_guard lock(cases::sync::folder_lock(dir));
    const auto text = cases::sync::open_sealed_file(path, cases::sync::kMaxCasePayloadBytes);
    // An unreadable record counts as "not listed" and gives false; errors are kept for a folder or
    // path that cannot be resolved and for a failed rewrite.
    if (!text) return false;
    auto payload = cases::CasePayload::from_json(*text);
    if (!payload) return false;
    const auto removed = std::erase_if(payload->captures, [&](const cases::CapturePayload& c) {
        return c.client_uuid == capture_uuid;
    });
    if (removed == 0) return false;
    auto json = payload->to_json();
    if (!json) return util::fail("serialize: {}", json.error());
    // Sealed again because the next reader opens the record through open_sealed_file.
    const std::string sealed = QRV_TRY(cases::sync::seal_case_metadata(*json));
    QRV_TRY(cases::write_atomic(path, sealed));
    return true;
}

}  // namespace ui::capture_strip
