/*
 * Reads, writes and deletes rows of the mirror's restored_cases table, which hold a server id and
 * an upload state for each case client uuid. The class prepares its statements on first use and
 * reuses them on the same connection, so each use resets and binds them again. It opens no
 * transaction of its own in the code here. The free function at the end clears rows in bulk by
 * comparing them with case_details.
 */
#include "cases/sync/restored_cases.hpp"

#include "util/logging.hpp"

namespace cases::sync {

util::Result<std::optional<RestoredCase>> RestoredCases::of(std::string_view case_client_uuid) {
    if (!select_) {
        select_.emplace(QRV_TRY(mirror::Statement::prepare(
            c_, "SELECT server_id, upload FROM restored_cases WHERE case_client_uuid = ?1")));
    }
    // A call that failed midway returned before the reset at the end, so the statement is rewound
    // here too.
    select_->reset();
    select_->bind(1, case_client_uuid);
    std::optional<RestoredCase> out;
    if (QRV_TRY(select_->step())) {
        RestoredCase r;
        r.server_id = QRV_TRY(select_->opt_text(0)).value_or("");
        if (const auto upload = QRV_TRY(select_->opt_text(1))) {
            auto state = UploadState::from_json(*upload);
            // An unreadable upload state does not fail the lookup: the case is returned with its
            // server id and no upload.
            if (state) r.upload = std::move(*state);
            else util::logger("cases::sync").warn("restored case {}: its upload state does not read: {}", case_client_uuid, state.error());
        }
        out = std::move(r);
    }
    select_->reset();  // no read left open in the caller's transaction
    return out;
}

util::Status RestoredCases::keep(std::string_view case_client_uuid, const RestoredCase& restored) {
    if (!update_) {
        update_.emplace(QRV_TRY(mirror::Statement::prepare(
            c_, "UPDATE restored_cases SET server_id = ?2, upload = ?3 WHERE case_client_uuid = ?1")));
        insert_.emplace(QRV_TRY(mirror::Statement::prepare(
            c_, "INSERT INTO restored_cases (case_client_uuid, server_id, upload) VALUES (?1, ?2, ?3)")));
    }
    std::optional<std::string> server_id;
    // An empty server id is stored as NULL, which of() turns back into an empty string.
    if (!restored.server_id.empty()) server_id = restored.server_id;
    std::optional<std::string> upload;
    if (restored.upload) upload = restored.upload->to_json();
    // Both statements get the same values, since either may have to write the row.
    for (mirror::Statement* st : {&*update_, &*insert_}) {
        st->reset();
        st->bind(1, case_client_uuid).bind(2, server_id).bind(3, upload);
    }
    return mirror::update_then_insert(c_, *update_, *insert_);
}

// Stops at the first failure; undoing the deletions before it is left to the caller's transaction.
util::Status RestoredCases::forget(std::span<const std::string> case_client_uuids) {
    if (case_client_uuids.empty()) return {};
    if (!delete_) {
        delete_.emplace(QRV_TRY(mirror::Statement::prepare(c_, "DELETE FROM restored_cases WHERE case_client_uuid = ?1")));
    }
    for (const std::string& id : case_client_uuids) {
        delete_->reset();
        delete_->bind(1, id);
        QRV_TRY(delete_->run());
    }
    return {};
}

// A row stays only while its case exists without a server id: of A (external_id NULL), B
// (external_id set) and C (no longer in case_details), only A's row is kept.
util::Status forget_settled_restored_cases(mirror::MirrorConnection& c) {
    return c.exec(
        "DELETE FROM restored_cases WHERE case_client_uuid NOT IN "
        "(SELECT case_client_uuid FROM case_details WHERE external_id IS NULL)");
}

}  // namespace cases::sync
