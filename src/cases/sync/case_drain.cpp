#include "cases/sync/case_drain.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cases/api/failure_marker.hpp"
#include "cases/api/request.hpp"
#include "cases/cloud_env.hpp"
#include "cases/model/record_read.hpp"
#include "cases/plate.hpp"
#include "cases/sync/case_deliveries.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/problem_drain.hpp"
#include "cases/sync/unanswered_batch.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/unanswered_gate.hpp"
#include "cases/sync/unanswered_resend.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cases/text_trim.hpp"
#include "util/logging.hpp"

namespace cases::sync {
namespace {

DrainGate g_gate;

constexpr std::array<std::string_view, 3> kAckFields = {"externalId", "clientUuid", "status"};

// Plates whose cases wait for a queued plate change: the new plate of every pending vehicle
// operation that changes the plate (or whose earlier plate is unknown).
std::set<std::string> held_back_plates() {
    std::set<std::string> out;
    for (const VehicleOp& op : pending_vehicle_ops()) {
        const std::string plate = normalize_plate(op.plate);
        if (trim_white_space(op.previous_plate).empty() || normalize_plate(op.previous_plate) != plate) out.insert(plate);
    }
    return out;
}

// Whether a deletion of one of these cases waits in the delete outbox.
bool deletion_waits(const std::vector<std::string>& case_client_uuids) {
    if (case_client_uuids.empty()) return false;
    const auto pending = pending_delete_ids();
    return std::ranges::any_of(case_client_uuids, [&](const std::string& u) { return pending.contains(u); });
}

// Whether the cloud may have stored a case whose POST failed so. It may when the request went
// out and no answer came (the time ran out, the connection dropped), when it answered with a
// server fault (a gateway's 502 or 504 reports a server that did not answer it in time, a 500
// may come after the store), and when it accepted but its acknowledgement could not be read. A
// refusal, a missing login and a request to slow down are answered before anything is stored.
bool may_have_stored(const api::SyncError& err, bool went_out) {
    using K = api::SyncError::Kind;
    switch (err.kind) {
        case K::Network: return went_out;
        case K::Server: return err.status >= 500;
        case K::Malformed: return true;
        case K::Auth:
        case K::RateLimited:
        case K::Rejected: return false;
    }
    return true;
}

}  // namespace

util::Result<CaseAck> CaseAck::from_json(std::string_view text) {
    const auto v = QRV_TRY(util::json::parse_strict(text, 16));
    auto r = QRV_TRY(record::open_record(v, {"CaseAck", kAckFields, kAckFields.size()}));
    CaseAck a;
    a.external_id = QRV_TRY(record::read_text(*QRV_TRY(record::required(r, 0, kAckFields[0]))));
    a.client_uuid = QRV_TRY(record::read_text(*QRV_TRY(record::required(r, 1, kAckFields[1]))));
    a.status = QRV_TRY(record::read_text(*QRV_TRY(record::required(r, 2, kAckFields[2]))));
    return a;
}

api::SyncResult<CaseAck> post_case(const api::CloudAccount& account, const CasePayload& payload, bool* went_out) {
    auto body = payload.to_json();
    if (!body) return std::unexpected(api::SyncError::rejected("serialize: " + body.error()));
    api::ApiRequest req;
    req.method = "POST";
    req.path = "/cases";
    req.json_body = std::move(*body);
    req.went_out = went_out;
    auto response = api::sync_call_with(account, std::move(req));
    if (!response) return std::unexpected(std::move(response).error());
    const auto text = api::reply_text(*response);
    if (!text) return std::unexpected(text.error());
    auto ack = CaseAck::from_json(*text);
    if (!ack) return std::unexpected(api::SyncError::malformed("Failed to read JSON: " + ack.error()));
    return std::move(*ack);
}

uint32_t drain_case_outbox() {
    GatePass pass(g_gate, "cases-redrain", kick_all_drains);
    if (!pass.owned()) return 0;
    // The cases a pass cut off by the end of its process listed (this window took the outboxes
    // over, or a start's housekeeping did not run) are recorded first: a retry of one asks the
    // cloud.
    adopt_left_batches();
    // Every question of this pass about a case whose upload got no answer shares its answers.
    UnansweredGate gate;
    // A case whose later version may have been overwritten by an upload stored late goes again
    // first, once no such upload can land any more, with the cases queued now.
    std::unordered_set<std::string> unanswered_ids = unanswered_record_ids();
    std::vector<UnansweredCase> records;
    if (!unanswered_ids.empty()) {
        records = unanswered_records();
        if (requeue_superseded_cases(records, gate) > 0) {
            unanswered_ids = unanswered_record_ids();
            records = unanswered_records();
        }
    }
    std::unordered_map<std::string, const UnansweredCase*> record_of;
    for (const UnansweredCase& r : records) record_of.emplace(r.case_client_uuid, &r);
    auto dir = case_outbox_dir();
    if (!dir) return 0;
    auto entries = read_case_outbox(*dir);
    if (!entries || entries->empty()) return 0;
    auto env = cloud_env();
    auto account = env->account ? env->account() : std::nullopt;
    if (!account) return 0;
    const std::set<std::string> held_back = held_back_plates();
    std::vector<const CaseOutboxEntry*> sendable;
    sendable.reserve(entries->size());
    for (const CaseOutboxEntry& e : *entries) {
        if (e.payload.plate) {
            const std::string plate = normalize_plate(*e.payload.plate);
            if (!plate.empty() && held_back.contains(plate)) continue;
        }
        sendable.push_back(&e);
    }
    uint32_t delivered = 0;
    // Destroyed after the deliveries: a listing goes only once its cases' ids are journaled.
    UnansweredBatch listing;
    CaseDeliveries deliveries(std::move(unanswered_ids));  // settled in small batches and on every way out
    std::set<std::string> delivered_problems;  // client uuids
    std::vector<std::string> delivered_cases;  // client uuids
    std::vector<std::string> unanswered;       // client uuids recorded as sent without an answer
    bool ended = false;
    for (size_t from = 0; from < sendable.size() && !ended; from += kUnansweredBatch) {
        const auto batch = std::span(sendable).subspan(from, std::min(kUnansweredBatch, sendable.size() - from));
        // On disk before any of the batch leaves, and for each case until its POST is answered
        // or given up: a deletion after the end of this process must ask the cloud instead of
        // taking the case for never sent. The previous batch's listing goes only once the
        // acknowledgements of its cases are journaled. A batch that cannot be listed is not sent
        // and waits for a later run of its own.
        deliveries.settle_waiting();
        if (auto listed = listing.write(batch); !listed) {
            util::logger("cases::sync").warn("{} cases kept: {}", batch.size(), listed.error());
            retry_kept_work("cases", [] { (void)drain_case_outbox(); });
            continue;
        }
        for (const CaseOutboxEntry* e : batch) {
            // In flight before the record is looked at again. A deletion writes its tombstone,
            // then removes the record; the delete drain that finds the record gone asks next
            // whether the case is in flight: by then this mark is up, or the record was gone here
            // too and the case is not sent.
            CaseUploadMarkInProcess in_flight = mark_case_upload(e->payload.client_uuid);
            std::error_code gone;
            if (!std::filesystem::exists(e->path, gone)) continue;  // deleted since the pass read it
            // A version an upload without an answer carried goes only over the copy this
            // computer made.
            if (auto r = record_of.find(e->payload.client_uuid);
                r != record_of.end() && !gate.retry_goes(*r->second, *e, in_flight)) {
                continue;
            }
            bool went_out = false;
            auto ack = post_case(*account, e->payload, &went_out);
            if (ack) {
                deliveries.add(*e, std::move(ack->external_id), std::move(in_flight));
                delivered_cases.push_back(e->payload.client_uuid);
                if (e->payload.problem) delivered_problems.insert(e->payload.problem->client_uuid);
                ++delivered;
                api::clear_cloud_failure();
                continue;
            }
            const api::SyncError& err = ack.error();
            // A POST given up while the cloud may store the case: recorded on its own before its
            // mark goes, as the listing goes with the pass. One that cannot be recorded keeps
            // the listing for a later look.
            if (may_have_stored(err, went_out)) {
                if (auto recorded = record_unanswered_post(e->payload, unanswered_stamp()); recorded) {
                    unanswered.push_back(e->payload.client_uuid);
                } else {
                    util::logger("cases::sync").warn("case {} not recorded as unanswered: {}", e->payload.client_uuid,
                                                     recorded.error());
                    listing.keep();
                }
            }
            using K = api::SyncError::Kind;
            if (err.kind == K::Rejected) continue;
            // Another 4xx answer concerns this case alone: it stays queued and the others go on.
            if (err.kind == K::Server && err.status < 500) continue;
            // A reply that is not the acknowledgement (one that ran out of time in its body, or
            // one the server garbled) ends the pass like a server fault: the cases wait for the
            // retry.
            if (err.kind == K::Network) api::mark_cloud_failure();
            else if (err.kind == K::Server || err.kind == K::RateLimited || err.kind == K::Malformed) note_cloud_away();
            ended = true;
            break;
        }
    }
    // The cloud has these problems now: edits of them that waited for their server ids go out
    // once the deliveries are on record.
    deliveries.finish();
    listing.remove();
    start_problem_drain_if_waiting(delivered_problems);
    // A deletion of a case delivered now waited for this answer: the copy it made goes now,
    // whether a lane or a save started this pass. One of a case given up now waited for the
    // upload to end: it now waits for the time the cloud may still store the case.
    if (deletion_waits(delivered_cases) || deletion_waits(unanswered)) run_delete_drain_thread("cases-delete-drain");
    return delivered;
}

}  // namespace cases::sync
