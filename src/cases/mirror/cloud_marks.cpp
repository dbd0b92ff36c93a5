/*
 * Stores one mark per case as JSON text, through statements prepared on first use and kept for
 * later calls. A plain write goes straight to an update that falls back to an insert. A delivered
 * mark is first merged with the stored one, so that path reads before it writes.
 */
#include "cases/mirror/cloud_marks.hpp"

namespace cases::mirror {

util::Result<std::optional<sync::VersionMark>> CloudMarks::of(std::string_view case_client_uuid) {
    if (!select_) select_.emplace(QRV_TRY(Statement::prepare(c_, "SELECT mark FROM cloud_marks WHERE case_client_uuid = ?1")));
    // A call that failed at step or text returned before the closing reset, so the statement may
    // still be mid-row here.
    select_->reset();
    select_->bind(1, case_client_uuid);
    std::optional<sync::VersionMark> out;
    if (QRV_TRY(select_->step())) {
        // Text that does not parse counts as no mark, but a column that is not TEXT fails the
        // call.
        if (auto mark = sync::VersionMark::from_json(QRV_TRY(select_->text(0)))) out = std::move(*mark);
    }
    select_->reset();  // no read left open in the caller's transaction
    return out;
}

util::Status CloudMarks::keep(std::string_view case_client_uuid, const sync::VersionMark& mark) {
    if (!update_) {
        update_.emplace(QRV_TRY(Statement::prepare(c_, "UPDATE cloud_marks SET mark = ?2 WHERE case_client_uuid = ?1")));
        insert_.emplace(QRV_TRY(Statement::prepare(c_, "INSERT INTO cloud_marks (case_client_uuid, mark) VALUES (?1, ?2)")));
    }
    const std::string text = mark.to_json();
    update_->reset();
    update_->bind(1, case_client_uuid).bind(2, text);
    insert_->reset();
    insert_->bind(1, case_client_uuid).bind(2, text);
    return update_then_insert(c_, *update_, *insert_);
}

util::Status CloudMarks::keep_delivered(std::string_view case_client_uuid, const sync::VersionMark& sent) {
    sync::VersionMark now = sent;
    if (const auto kept = QRV_TRY(of(case_client_uuid))) {
        // emplace leaves a key that is already there alone, so what was sent wins: kept {A:1, B:2}
        // and sent {B:3} give {A:1, B:3}.
        for (const auto& [capture, drawing] : kept->drawings) now.drawings.emplace(capture, drawing);
    }
    return keep(case_client_uuid, now);
}

util::Status keep_cloud_mark(MirrorConnection& c, std::string_view case_client_uuid, const sync::VersionMark& mark) {
    return CloudMarks(c).keep(case_client_uuid, mark);
}

}  // namespace cases::mirror
