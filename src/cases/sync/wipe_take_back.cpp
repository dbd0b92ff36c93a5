#include "cases/sync/wipe_take_back.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cases/api/case_calls.hpp"
#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_side.hpp"

namespace cases::sync {
namespace {

// The case's server id here ("" for none); nothing when the case is not here.
util::Result<std::optional<std::string>> case_here(mirror::MirrorConnection& c, std::string_view client_uuid) {
    auto st = QRV_TRY(mirror::Statement::prepare(c, "SELECT external_id FROM case_details WHERE case_client_uuid = ?1"));
    st.bind(1, client_uuid);
    if (!QRV_TRY(st.step())) return std::optional<std::string>();
    return std::optional<std::string>(QRV_TRY(st.opt_text(0)).value_or(""));
}

// The server ids given back to the cases whose copies the wipe was to delete, in one
// transaction: the pairs of the cases that are synced again, and the tombstones that go with
// them. A case no longer here, or with a server id of another copy since, keeps its tombstone.
util::Status give_ids_back(const std::vector<const TombstoneEntry*>& cases, DeliveredPairs& synced,
                           std::vector<std::filesystem::path>& withdrawn) {
    auto db = cloud_env()->open_mirror();
    if (!db) return util::fail("the mirror did not open");
    return mirror::in_write_transaction(*db, [&]() -> util::Status {
        for (const TombstoneEntry* e : cases) {
            const auto& t = std::get<CaseRemoteOnlyTombstone>(e->tombstone.v);
            const auto here = QRV_TRY(case_here(*db, t.case_client_uuid));
            if (!here || (!here->empty() && *here != t.case_external_id)) continue;
            if (here->empty() && !mirror::restore_case_external_id_on(*db, t.case_client_uuid, t.case_external_id)) {
                return util::fail("server id of {} not given back", t.case_client_uuid);
            }
            synced.emplace_back(t.case_client_uuid, t.case_external_id);
            withdrawn.push_back(e->path);
        }
        return {};
    });
}

// Whether the cloud says that the copy whose deletion may have reached it is gone. A cloud that
// cannot tell now says nothing: a request that got no answer seldom got through, and the case
// keeps its copy as the user chose.
bool copy_gone(const CaseRemoteOnlyTombstone& t) {
    auto fetched = api::fetch_case_detail(t.case_external_id);
    if (fetched) return false;
    const api::SyncError& e = fetched.error();
    return e.kind == api::SyncError::Kind::Server && (e.status == 404 || e.status == 410);
}

}  // namespace

util::Status take_back_wipe(const WipeMark& mark) {
    const auto dir = QRV_TRY_CTX(delete_outbox_dir(), "take back the wipe's deletions");
    const auto sends = hold_tombstone_sends();
    const auto entries = QRV_TRY_CTX(load_tombstones(dir), "take back the wipe's deletions");
    std::vector<const TombstoneEntry*> cases;
    std::vector<std::filesystem::path> withdrawn;
    for (const TombstoneEntry& e : entries) {
        if (!queued_by_wipe(e.tombstone, mark)) continue;
        const auto* c = std::get_if<CaseRemoteOnlyTombstone>(&e.tombstone.v);
        if (tombstone_sent(e.tombstone) && (c == nullptr || copy_gone(*c))) continue;
        if (c != nullptr) cases.push_back(&e);
        else withdrawn.push_back(e.path);
    }
    // The ids first: a cut after them leaves each case with its id and its tombstone, which the
    // declined mark keeps from going out until a start finishes this; the other order would leave
    // cases with neither.
    DeliveredPairs synced;
    if (!cases.empty()) QRV_TRY_CTX(give_ids_back(cases, synced, withdrawn), "take back the wipe's deletions");
    mark_cases_delivered(synced);
    (void)media_side()->unmark_cases_local_only(synced);
    util::Status removed;
    for (const std::filesystem::path& path : withdrawn) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec && removed) removed = util::fail("{}: {}", path.filename().string(), ec.message());
    }
    return util::context(std::move(removed), "take back the wipe's deletions");
}

util::Status finish_declined_wipe(const WipeMark& mark) {
    QRV_TRY(take_back_wipe(mark));
    return remove_wipe_mark_if(mark);
}

util::Status apply_storage_choice_to_wipe(uint64_t marks_written) {
    const auto declined = QRV_TRY(record_wipe_declined(marks_written));
    if (!declined) return {};
    return finish_declined_wipe(*declined);
}

util::Status discard_wipe(const WipeMark& mark) {
    {
        const auto dir = QRV_TRY_CTX(delete_outbox_dir(), "discard the wipe's deletions");
        const auto sends = hold_tombstone_sends();
        const auto entries = QRV_TRY_CTX(load_tombstones(dir), "discard the wipe's deletions");
        for (const TombstoneEntry& e : entries) {
            if (!queued_by_wipe(e.tombstone, mark)) continue;
            std::error_code ec;
            std::filesystem::remove(e.path, ec);
            if (ec) return util::fail("discard the wipe's deletions: {}: {}", e.path.filename().string(), ec.message());
        }
    }
    return remove_wipe_mark_if(mark);
}

}  // namespace cases::sync
