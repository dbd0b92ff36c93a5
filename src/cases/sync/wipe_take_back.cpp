#include "cases/sync/wipe_take_back.hpp"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/cloud_copy.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/wipe_batch.hpp"
#include "cases/sync/wipe_takes.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

namespace fs = std::filesystem;

// The case's server id here ("" for none); nothing when the case is not here.
util::Result<std::optional<std::string>> case_here(mirror::MirrorConnection& c, std::string_view client_uuid) {
    auto st = QRV_TRY(mirror::Statement::prepare(c, "SELECT external_id FROM case_details WHERE case_client_uuid = ?1"));
    st.bind(1, client_uuid);
    if (!QRV_TRY(st.step())) return std::optional<std::string>();
    return std::optional<std::string>(QRV_TRY(st.opt_text(0)).value_or(""));
}

// Whether the tombstone is the deletion of a case's copy that no server id names: a copy an upload
// that got no answer may have made, which the delete drain finds by asking the cloud. There is no
// id to give back: the case stays local-only, and the tombstone goes with the wipe.
bool names_no_copy(const Tombstone& t) {
    const auto* c = std::get_if<CaseRemoteOnlyTombstone>(&t.v);
    return c != nullptr && c->case_external_id.empty();
}

// Whether the tombstone's deletion may have reached the cloud: it records that it was sent, or it
// names no wipe (the previous release never recorded whether it sent one).
bool may_have_reached(const Tombstone& t) { return tombstone_sent(t) || !wipe_of(t); }

// The cloud's answers, asked for only while it gives them: once one goes unanswered, the
// questions after it would most likely be too, each at worst after the call's whole time limit.
class CloudQuestions {
public:
    InCloud case_copy(std::string_view id) { return ask(case_copy_in_cloud, id); }
    InCloud vehicle(std::string_view id) { return ask(vehicle_in_cloud, id); }

private:
    InCloud ask(InCloud (*question)(std::string_view), std::string_view id) {
        if (silent_) return InCloud::NoAnswer;
        const InCloud answer = question(id);
        silent_ = answer == InCloud::NoAnswer;
        return answer;
    }
    bool silent_ = false;
};

// What the cloud said of a deletion it was asked about, with the tombstone as it stood then.
struct Asked {
    Tombstone tombstone;
    InCloud answer;
};
using Answers = std::map<fs::path, Asked>;

// Asks the cloud about every deletion of the wipe of `mark` among `entries` that may have reached
// it. No hold is taken: the questions may take the call's whole time limit each.
Answers ask_cloud(const std::vector<TombstoneEntry>& entries, const WipeMark& mark) {
    CloudQuestions cloud;
    Answers out;
    for (const TombstoneEntry& e : entries) {
        if (!queued_by_wipe(e.tombstone, mark) || !may_have_reached(e.tombstone) || names_no_copy(e.tombstone)) continue;
        InCloud answer = InCloud::NoAnswer;
        if (const auto* c = std::get_if<CaseRemoteOnlyTombstone>(&e.tombstone.v)) {
            answer = cloud.case_copy(c->case_external_id);
        } else if (const auto* v = std::get_if<VehicleTombstone>(&e.tombstone.v)) {
            answer = cloud.vehicle(v->external_id);
        }
        out.emplace(e.path, Asked{e.tombstone, answer});
    }
    return out;
}

// What decides on a tombstone of the wipe as it stands under the hold: There for one that cannot
// have reached the cloud; the cloud's answer for one still as it was when the cloud was asked;
// NoAnswer for one that changed since, which the next take-back asks about.
InCloud answer_for(const TombstoneEntry& e, const Answers& answers) {
    if (!may_have_reached(e.tombstone)) return InCloud::There;
    const auto asked = answers.find(e.path);
    if (asked == answers.end() || asked->second.tombstone != e.tombstone) return InCloud::NoAnswer;
    return asked->second.answer;
}

// One of the wipe's deletions of a case's copy, and what the cloud said of that copy (There for
// one never sent).
struct CaseCopy {
    const TombstoneEntry* entry;
    InCloud copy;
};

// In one transaction. A case whose copy is there gets its server id back, unless it is no longer
// here or has the id of another copy since (its tombstone stays: the deletion is the user's own
// then); a case whose copy is gone stays local-only, and a server id a cut left here goes. Then
// every case of the wipe's recorded batch that still has the server id it had is synced again.
// The pairs of the cases synced again, and the tombstones settled, are handed back.
util::Status settle_cases(const std::vector<CaseCopy>& cases, const WipeBatch& batch, DeliveredPairs& synced,
                          std::vector<fs::path>& withdrawn) {
    auto db = cloud_env()->open_mirror();
    if (!db) return util::fail("the mirror did not open");
    return mirror::in_write_transaction(*db, [&]() -> util::Status {
        std::set<std::string> back;
        for (const CaseCopy& c : cases) {
            const auto& t = std::get<CaseRemoteOnlyTombstone>(c.entry->tombstone.v);
            if (c.copy == InCloud::Gone) {
                (void)mirror::clear_case_external_id_on(*db, t.case_client_uuid, t.case_external_id);
                withdrawn.push_back(c.entry->path);
                continue;
            }
            const auto here = QRV_TRY(case_here(*db, t.case_client_uuid));
            if (!here || (!here->empty() && *here != t.case_external_id)) continue;
            if (here->empty() && !mirror::restore_case_external_id_on(*db, t.case_client_uuid, t.case_external_id)) {
                return util::fail("server id of {} not given back", t.case_client_uuid);
            }
            synced.emplace_back(t.case_client_uuid, t.case_external_id);
            back.insert(t.case_client_uuid);
            withdrawn.push_back(c.entry->path);
        }
        for (const auto& [client_uuid, external_id] : batch) {
            if (back.contains(client_uuid)) continue;
            const auto here = QRV_TRY(case_here(*db, client_uuid));
            if (here && *here == external_id) synced.emplace_back(client_uuid, external_id);
        }
        return {};
    });
}

util::Status remove_files(const std::vector<fs::path>& files) {
    for (const fs::path& path : files) {
        std::error_code ec;
        fs::remove(path, ec);
        if (ec) return util::fail("{}: {}", path.filename().string(), ec.message());
    }
    return {};
}

}  // namespace

util::Result<uint32_t> take_back_wipe(const WipeMark& mark) {
    const auto dir = QRV_TRY_CTX(delete_outbox_dir(), "take back the wipe's deletions");
    // Listed under the hold on sends, let go before the cloud is asked: a send another window
    // began before the wipe was declined has ended by then, and none of the wipe's deletions goes
    // out after it, the mark being declined; so what the cloud says is not overtaken by a request
    // of ours still on its way. The other windows' own deletions go out while the cloud is asked.
    std::vector<TombstoneEntry> listed;
    {
        const auto sends = hold_tombstone_sends();
        listed = QRV_TRY_CTX(load_tombstones(dir), "take back the wipe's deletions");
    }
    const Answers answers = ask_cloud(listed, mark);

    const auto sends = hold_tombstone_sends();
    const auto entries = QRV_TRY_CTX(load_tombstones(dir), "take back the wipe's deletions");
    uint32_t unanswered = 0;
    std::vector<CaseCopy> cases;
    std::vector<fs::path> withdrawn;
    for (const TombstoneEntry& e : entries) {
        if (!queued_by_wipe(e.tombstone, mark)) continue;
        if (names_no_copy(e.tombstone)) {
            withdrawn.push_back(e.path);
            continue;
        }
        const InCloud answer = answer_for(e, answers);
        if (answer == InCloud::NoAnswer) {
            ++unanswered;
        } else if (std::holds_alternative<CaseRemoteOnlyTombstone>(e.tombstone.v)) {
            cases.push_back({&e, answer});
        } else {
            // A vehicle's: taken back while the cloud holds the vehicle, settled once it says it
            // is gone; either way the deletion goes no further.
            withdrawn.push_back(e.path);
        }
    }
    // The ids first: a cut after them leaves each case with its id and its tombstone, which the
    // declined mark keeps from going out until this runs again; the other order would leave cases
    // with neither.
    DeliveredPairs synced;
    // Only the batch of this mark's wipe: a wipe chosen again since records a batch of its own,
    // whose cases are that wipe's to switch, not this take-back's to put back.
    const WipeBatch batch = recorded_wipe_batch(mark);
    if (!cases.empty() || !batch.empty()) {
        QRV_TRY_CTX(settle_cases(cases, batch, synced, withdrawn), "take back the wipe's deletions");
    }
    {
        // No upload of these cases is filed halfway through this (wipe_takes.hpp).
        const auto takes = hold_wipe_takes();
        mark_cases_delivered(synced);
        (void)media_side()->unmark_cases_local_only(synced);
    }
    QRV_TRY_CTX(remove_files(withdrawn), "take back the wipe's deletions");
    drop_wipe_batch(mark);
    return unanswered;
}

util::Result<bool> finish_declined_wipe(const WipeMark& mark) {
    {
        auto db = cloud_env()->open_mirror();
        if (!db) return util::fail("take back the wipe's deletions: the mirror did not open");
        // The cases the wipe began on are no longer here: every copy it was to delete stays.
        if (wipe_mark_of_other_data(mark, *db)) {
            db.reset();
            QRV_TRY(discard_wipe(mark));
            return true;
        }
    }
    const uint32_t unanswered = QRV_TRY(take_back_wipe(mark));
    if (unanswered > 0) {
        util::logger("cases::sync")
            .info("{} deletions of a declined wipe wait for the cloud to say whether they went through", unanswered);
        return false;
    }
    QRV_TRY(remove_wipe_mark_if(mark));
    return true;
}

util::Status apply_storage_choice_to_wipe(uint64_t marks_written) {
    const auto declined = QRV_TRY(record_wipe_declined(marks_written));
    if (!declined) return {};
    QRV_TRY(finish_declined_wipe(*declined));
    return {};
}

util::Status discard_wipe(const WipeMark& mark) {
    {
        const auto dir = QRV_TRY_CTX(delete_outbox_dir(), "discard the wipe's deletions");
        const auto sends = hold_tombstone_sends();
        const auto entries = QRV_TRY_CTX(load_tombstones(dir), "discard the wipe's deletions");
        for (const TombstoneEntry& e : entries) {
            if (!queued_by_wipe(e.tombstone, mark)) continue;
            std::error_code ec;
            fs::remove(e.path, ec);
            if (ec) return util::fail("discard the wipe's deletions: {}: {}", e.path.filename().string(), ec.message());
        }
        drop_wipe_batch(mark);
    }
    return remove_wipe_mark_if(mark);
}

}  // namespace cases::sync
