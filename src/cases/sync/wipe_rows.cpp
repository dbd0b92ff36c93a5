#include "cases/sync/wipe_rows.hpp"

#include <optional>
#include <string>
#include <vector>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/mirror/vehicle_delete.hpp"

namespace cases::sync {
namespace {

using Key = mirror::EditedCaseLookup::Key;

// A case filed again after its vehicle's rows went, inside the transaction that deleted them: a
// problem filed anew takes the status and the resolution notes its row had, as it takes the row's
// label, so that a problem renamed or resolved since its diagnostic was saved stays as the user
// left it. A problem still here (filed anew already for another case of it) keeps its own.
util::Status refile_edited_case(mirror::MirrorConnection& c, const mirror::EditedCase& e) {
    const std::optional<std::string>& problem = e.detail.problem_client_uuid;
    bool fresh = false;
    if (problem && !problem->empty()) {
        auto st = QRV_TRY(mirror::Statement::prepare(c, "SELECT 1 FROM problems WHERE client_uuid = ?1 LIMIT 1"));
        st.bind(1, *problem);
        fresh = !QRV_TRY(st.step());
    }
    QRV_TRY(mirror::upsert_case_rows(c, e.detail));
    if (!fresh || !e.problem || !e.problem->status) return {};
    return mirror::run_statement(c, "UPDATE problems SET status = ?1, resolution_notes = ?2 WHERE client_uuid = ?3",
                                 *e.problem->status, e.problem->resolution_notes, *problem);
}

}  // namespace

util::Status refile_case_now(mirror::MirrorConnection& c, std::string_view client_uuid) {
    return mirror::in_write_transaction(c, [&]() -> util::Status {
        const auto e = mirror::EditedCaseLookup(c, Key::ClientUuid).by_id(client_uuid);
        if (!e) return {};
        return mirror::upsert_case_rows(c, e->detail);
    });
}

util::Status take_vehicle_rows(mirror::MirrorConnection& c, std::string_view vehicle_external_id) {
    // Read, deleted and filed again under one write lock: what another window writes lands
    // before the read, and is filed again with its case, or after the commit, on the rows filed
    // again; never in between, where the deletion would take it and nothing would file it again.
    return mirror::in_write_transaction(c, [&]() -> util::Status {
        std::vector<mirror::EditedCase> filed;
        {
            mirror::EditedCaseLookup lookup(c, Key::Row);
            for (const int64_t row : QRV_TRY(mirror::cases_filed_under_vehicle(c, vehicle_external_id))) {
                if (auto e = lookup.by_row(row)) filed.push_back(std::move(*e));
            }
        }
        QRV_TRY(mirror::delete_vehicle_rows(c, vehicle_external_id, mirror::CaseRecords::Kept));
        for (const mirror::EditedCase& e : filed) QRV_TRY(refile_edited_case(c, e));
        return {};
    });
}

void file_unfiled_cases(mirror::MirrorConnection& c) {
    std::vector<int64_t> unfiled;
    (void)mirror::visit_edited_cases_on(c, mirror::CaseDetailFilter::All, [&](mirror::EditedCase&& e) {
        if (!e.problem) unfiled.push_back(e.row);
    });
    for (const int64_t row : unfiled) {
        // Read again under the write lock: a case deleted or filed by another window since the
        // listing is left as it is now.
        (void)mirror::in_write_transaction(c, [&]() -> util::Status {
            const auto e = mirror::EditedCaseLookup(c, Key::Row).by_row(row);
            if (!e || e->problem) return {};
            return mirror::upsert_case_rows(c, e->detail);
        });
    }
}

}  // namespace cases::sync
