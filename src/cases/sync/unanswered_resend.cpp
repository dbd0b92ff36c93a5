#include "cases/sync/unanswered_resend.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_set>

#include "cases/mirror/edited_case.hpp"
#include "cases/plate.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/push_local.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

// The run looks this long after the bound, so that it finds the bound passed.
constexpr std::chrono::seconds kAfterBound{1};

// The cases a queued deletion names by client uuid: of the case, or of its cloud copy.
std::unordered_set<std::string> cases_being_deleted() {
    std::unordered_set<std::string> out;
    auto dir = delete_outbox_dir();
    if (!dir) return out;
    auto entries = load_tombstones(*dir);
    if (!entries) return out;
    for (const TombstoneEntry& e : *entries) {
        if (const auto* c = std::get_if<CaseTombstone>(&e.tombstone.v)) out.insert(c->case_client_uuid);
        if (const auto* r = std::get_if<CaseRemoteOnlyTombstone>(&e.tombstone.v)) out.insert(r->case_client_uuid);
    }
    return out;
}

// A newer upload of the case is on its way: queued, in flight in this process, or held by a save
// that is about to queue it.
bool upload_under_way(const std::string& uuid) {
    return has_queued_case(uuid) || case_upload_in_flight_in_process(uuid) || case_media_held_in_any_window(uuid);
}

enum class Requeue : uint8_t {
    Queued,   // its newest version is in the case outbox
    Left,     // another step stands for it, or it is not synced: the record stays
    Gone,     // no row of it in the mirror: nothing to send
};

// The payload of the case's newest version: as the mirror holds it, with the plate the last
// delivery carried unless the vehicle the case is filed under changed its plate since, and the
// times its POSTs carried: the case's own as the last answered POST carried it, and each capture's
// as the POST that carried it last. A capture that no POST the record knows of carried is left
// out: the upload stored late did not carry it either, so the cloud's copy of it stands as it is.
CasePayload newest_version(const mirror::EditedCase& c, const UnansweredCase& record) {
    CasePayload p = payload_of_local_case(c.detail);
    const auto norm = [](const std::optional<std::string>& plate) { return normalize_plate(plate.value_or("")); };
    if (record.delivered_plate && record.filed_plate && norm(c.detail.plate) == norm(record.filed_plate)) {
        p.plate = record.delivered_plate;
    }
    if (record.delivered_captured_at) p.captured_at = record.delivered_captured_at;
    if (record.capture_times) {
        std::erase_if(p.captures, [&](const CapturePayload& cp) { return !record.capture_times->contains(cp.client_uuid); });
        for (CapturePayload& cp : p.captures) cp.captured_at = record.capture_times->at(cp.client_uuid);
    }
    return p;
}

// In one write transaction: the checks, the read of the case as the user last left it, its payload
// queued.
util::Result<Requeue> requeue_one(mirror::MirrorConnection& db, const UnansweredCase& record) {
    const std::string& uuid = record.case_client_uuid;
    Requeue outcome = Requeue::Left;
    QRV_TRY(mirror::in_write_transaction(db, [&]() -> util::Status {
        if (upload_under_way(uuid)) return {};
        mirror::EditedCaseLookup lookup(db, mirror::EditedCaseLookup::Key::ClientUuid);
        std::optional<mirror::EditedCase> c = lookup.by_id(uuid);
        if (!c) {
            auto st = QRV_TRY(mirror::Statement::prepare(db, "SELECT 1 FROM case_details WHERE case_client_uuid = ?1"));
            st.bind(1, uuid);
            // A row that is there but does not read stays as it is, and so does the record.
            if (!QRV_TRY(st.step())) outcome = Requeue::Gone;
            return {};
        }
        // Local-only now: the deletion of its cloud copy asks the cloud by the record.
        if (c->detail.external_id.empty()) return {};
        QRV_TRY_CTX(enqueue_case_payload(newest_version(*c, record)), "case outbox");
        outcome = Requeue::Queued;
        return {};
    }));
    return outcome;
}

}  // namespace

void requeue_when_due(const std::vector<UnansweredCase>& records) {
    std::optional<WallClock::time_point> first;
    for (const UnansweredCase& r : records) {
        if (!r.delivered_since) continue;
        const WallClock::time_point until = r.storable_until();
        if (until == WallClock::time_point::max()) continue;  // stamped at the next look
        first = first ? std::min(*first, until) : until;
    }
    if (!first) return;
    const auto wait = std::max(WallClock::duration::zero(), *first - WallClock::now()) + kAfterBound;
    run_drain_at("cases-unanswered-resend",
                 std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait),
                 kick_all_drains);
}

uint32_t requeue_superseded_cases(const std::vector<UnansweredCase>& records, UnansweredGate& gate) {
    const auto now = WallClock::now();
    std::vector<const UnansweredCase*> due;
    std::vector<UnansweredCase> later;
    for (const UnansweredCase& r : records) {
        if (!r.delivered_since) continue;
        if (r.storable_at(now)) later.push_back(r);
        else due.push_back(&r);
    }
    requeue_when_due(later);
    if (due.empty()) return 0;
    auto& log = util::logger("cases::sync");
    mirror::MirrorConnection* db = gate.mirror();
    if (db == nullptr) {
        log.warn("{} cases to send again wait: the local case store does not open", due.size());
        return 0;
    }
    const std::unordered_set<std::string> deleting = cases_being_deleted();
    uint32_t queued = 0;
    for (const UnansweredCase* r : due) {
        const std::string& uuid = r->case_client_uuid;
        if (deleting.contains(uuid)) continue;  // its deletion settles the record
        if (upload_under_way(uuid)) continue;   // a newer version is on its way
        // Sent again only over the version an upload without an answer stored: a copy deleted
        // or saved elsewhere since stays as it is.
        const CloudHolding held = gate.ask(*r);
        if (held.kind == CloudHolding::Kind::Unknown) continue;  // asked again by a later run
        if (held.kind == CloudHolding::Kind::Other) {
            (void)gate.let_cloud_version_stand(*r, held, nullptr);
            continue;
        }
        if (held.kind == CloudHolding::Kind::None) {
            if (auto gone = forget_unanswered_case_as_read(*r); gone && *gone) {
                log.info("case {} not sent again after its unanswered upload: the cloud no longer holds it", uuid);
            }
            continue;
        }
        auto outcome = requeue_one(*db, *r);
        if (!outcome) {
            log.warn("case {} not sent again after its unanswered upload: {}", uuid, outcome.error());
            continue;
        }
        if (*outcome == Requeue::Left) continue;
        // A record written again since it was read (a POST given up meanwhile) stays.
        (void)forget_unanswered_case_as_read(*r);
        if (*outcome == Requeue::Gone) {
            log.info("record of unanswered upload of case {} dropped: the case is no longer here", uuid);
            continue;
        }
        log.info("case {} queued again in its newest version: an upload of it that got no answer was stored after a "
                 "later one",
                 uuid);
        ++queued;
    }
    return queued;
}


}  // namespace cases::sync
