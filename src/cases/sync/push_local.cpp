#include "cases/sync/push_local.hpp"

#include <map>
#include <optional>

#include "cases/api/case_calls.hpp"
#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/mirror/status_origin.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/cloud_case_lookup.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/local_versions.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/problem_cases.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/restored_status.hpp"
#include "cases/sync/server_copy.hpp"
#include "cases/sync/vehicle_asks.hpp"
#include "util/logging.hpp"
#include "util/background_job.hpp"

namespace cases::sync {

std::vector<std::pair<std::string, CaseDetail>> remote_cases_to_verify() {
    std::vector<std::pair<std::string, CaseDetail>> out;
    auto db = cloud_env()->open_mirror();
    if (!db) return out;
    (void)mirror::visit_edited_cases_on(*db, mirror::CaseDetailFilter::WithServer, [&](mirror::EditedCase&& c) {
        if (c.detail.external_id.empty()) return;
        std::string id = c.detail.external_id;
        out.emplace_back(std::move(id), std::move(c.detail));
    });
    return out;
}

CasePayload payload_of_local_case(const CaseDetail& d) {
    CasePayload p;
    p.client_uuid = d.client_uuid;
    p.status = "saved";
    p.plate = d.plate;
    p.vehicle_make = d.vehicle_make;
    p.vehicle_model = d.vehicle_model;
    p.owner_name = d.owner_name;
    if (d.problem_client_uuid) p.problem = ProblemPayload{*d.problem_client_uuid, d.problem_label, std::nullopt};
    p.vehicle_km = d.vehicle_km;
    p.vehicle_distance_unit = d.vehicle_distance_unit;
    p.symptom = d.symptom;
    p.conclusion = d.conclusion;
    p.scanner_codes = d.scanner_codes;
    p.captured_at = d.created_at;
    for (const CaseCaptureDetail& c : d.captures) {
        CapturePayload cp;
        cp.client_uuid = c.client_uuid;
        cp.kind = c.kind;
        if (c.annotations) {
            std::string text;
            c.annotations->write(text);
            cp.annotations = std::move(text);
        }
        p.captures.push_back(std::move(cp));
    }
    return p;
}

namespace {

// Cases the server no longer knows, turned back into local ones a batch at a time: the cached
// media of the whole batch marked local-only in one pass over the cache, then their server ids
// cleared (in that order, so a case never loses its server id with its media still evictable).
constexpr size_t kForgottenBatch = 256;
// Local cases queued a page at a time, the media of each page staged in one pass over the cache.
constexpr size_t kLocalPage = 512;

void verify(PushDone& r) {
    bool offline = false;
    std::vector<std::pair<std::string, std::string>> forgotten;  // client id, server id
    auto settle = [&] {
        if (forgotten.empty()) return;
        (void)media_side()->mark_cases_local_only(forgotten);
        auto db = cloud_env()->open_mirror();
        std::vector<std::string> cleared;
        for (const auto& [client_uuid, external_id] : forgotten) {
            if (db && mirror::clear_case_external_id_on(*db, client_uuid)) cleared.push_back(client_uuid);
            else ++r.failed;
        }
        forget_delivered_cases(cleared);
        forgotten.clear();
    };
    for (const auto& [external_id, d] : remote_cases_to_verify()) {
        if (offline) {
            ++r.unverified;
            continue;
        }
        auto fetched = api::fetch_case_detail(external_id);
        if (fetched) continue;
        const api::SyncError& e = fetched.error();
        if (e.kind == api::SyncError::Kind::Server && e.status == 404) {
            forgotten.emplace_back(d.client_uuid, external_id);
            if (forgotten.size() == kForgottenBatch) settle();
            continue;
        }
        ++r.unverified;
        offline = e.kind == api::SyncError::Kind::Network;
    }
    settle();
}

// What goes before a case whose problem the server has not named yet and that was resolved here:
// a resolution made while the problem's cases could not reach the cloud changed only the
// problem's row. A resolution a backup brought goes only to a problem the cloud answered it does
// not hold (`unknown_to_cloud`); while the cloud has not answered, the case waits.
struct Resolution {
    std::optional<ProblemStatusOp> op;
    bool wait = false;
};

Resolution resolution_of(const mirror::EditedCase& c, mirror::StatusOriginLookup& origins,
                         const std::set<std::string>& unknown_to_cloud) {
    const std::optional<mirror::FiledProblem>& p = c.problem;
    if (!p || p->status != "resolved" || !waits_for_server_id(p->external_id)) return {};
    ProblemStatusOp op{p->external_id, "resolved", p->resolution_notes.value_or("")};
    const std::optional<std::string>& uuid = p->client_uuid ? p->client_uuid : c.detail.problem_client_uuid;
    switch (uuid ? origins.of(*uuid) : mirror::StatusOrigin::User) {
        case mirror::StatusOrigin::User: return {std::move(op)};
        case mirror::StatusOrigin::Cloud: return {};  // the cloud's own status: nothing to send
        case mirror::StatusOrigin::Backup:
            if (!unknown_to_cloud.contains(*uuid)) return {.wait = true};
            op.restored = true;
            return {std::move(op)};
    }
    return {};
}

// A local case the push would send, as the first read of the push found it: what the look-up
// of its cloud copy needs.
struct Candidate {
    UnansweredCase sought;           // its client uuid, the plate it goes with, its problem
    std::vector<VehicleRef> filing;  // the vehicles whose rows file it here
    // The resolution made here of its problem, not yet named by the server, that goes before it
    // (or, when the cloud holds the case already, goes on its own).
    std::optional<ProblemStatusOp> resolution;
};

// What the cloud said of the candidates.
struct Answers {
    std::set<std::string> lacks;                 // sent
    std::map<std::string, CloudCopy> holds;      // not sent: this computer takes the cloud's copy
    std::vector<std::string> cannot_tell;        // marked for a later push
};

// Each candidate's cloud copy, looked up with the cloud's answers shared, so that each vehicle is
// asked once for all the cases it may file. A failure that says nothing of one vehicle (the
// connection, the login, a request to slow down) leaves the cases not asked yet undecided too.
Answers ask_cloud_first(const std::vector<Candidate>& candidates, VehicleAsks& asks) {
    Answers out;
    bool cloud_away = false;
    for (const Candidate& c : candidates) {
        const std::string& uuid = c.sought.case_client_uuid;
        if (cloud_away) {
            out.cannot_tell.push_back(uuid);
            continue;
        }
        auto found = find_cloud_copy(c.sought, c.filing, asks);
        if (!found) {
            const auto kind = found.error().kind;
            cloud_away = kind == api::SyncError::Kind::Network || kind == api::SyncError::Kind::Auth ||
                         kind == api::SyncError::Kind::RateLimited;
            out.cannot_tell.push_back(uuid);
            continue;
        }
        if (*found) out.holds.emplace(uuid, std::move(**found));
        else out.lacks.insert(uuid);
    }
    if (!out.cannot_tell.empty()) {
        util::logger("cases::sync").info("{} local cases wait: the cloud could not tell whether it holds them",
                                         out.cannot_tell.size());
        retry_kept_work("local cases", [] { kick_all_drains(); });
    }
    return out;
}

// The cloud holds these cases already (a backup restored them, or they reached it another way):
// nothing is sent, and this computer takes the cloud's copy of each, through the gate of
// local_versions.hpp (a save made here since stands). The case's rows stay as they are until the
// browser's next look at its vehicle files them as the cloud does; the problem edits queued here
// under the local ids of problems the cloud's vehicles name move to their server ids now. The
// cases settled so; a copy that cannot be fetched or stored leaves its case for a later push.
std::vector<std::string> take_cloud_copies(const std::map<std::string, CloudCopy>& holds, VehicleAsks& asks,
                                           std::vector<std::string>& later) {
    std::vector<std::string> settled;
    if (holds.empty()) return settled;
    auto& log = util::logger("cases::sync");
    auto db = cloud_env()->open_mirror();
    if (!db) {
        for (const auto& [uuid, copy] : holds) later.push_back(uuid);
        return settled;
    }
    const LocalVersions versions;
    DeliveredPairs taken;
    std::set<std::string> vehicles;
    for (const auto& [uuid, copy] : holds) {
        auto fetched = api::fetch_case_detail(copy.case_external_id);
        if (!fetched || fetched->client_uuid != uuid) {
            log.warn("case {} waits: the cloud holds it, and its copy could not be fetched: {}", uuid,
                     fetched ? std::string("another case answered") : fetched.error().debug());
            later.push_back(uuid);
            continue;
        }
        util::Status stored = mirror::in_write_transaction(*db, [&]() -> util::Status {
            if (versions.stand(uuid, copy.case_external_id)) return {};
            QRV_TRY(store_server_copy(*db, *fetched));
            return {};
        });
        if (!stored) {
            log.warn("case {} waits: the cloud's copy could not be stored: {}", uuid, stored.error());
            later.push_back(uuid);
            continue;
        }
        log.info("case {} not sent: the cloud holds it already, and this computer took its copy", uuid);
        taken.emplace_back(uuid, copy.case_external_id);
        vehicles.insert(copy.vehicle_external_id);
        settled.push_back(uuid);
    }
    mark_cases_delivered(taken);
    // Sent by the run of the drains that follows a push.
    for (const std::string& id : vehicles) {
        if (const auto& detail = asks.detail(id)) (void)requeue_local_problem_edits(*detail);
    }
    return settled;
}

}  // namespace

PushReport push_local_cases(bool check_remote, const std::function<void(std::span<const std::string>)>& on_queued,
                            const HeldBack& held_back) {
    drain_delete_outbox();
    if (has_pending_remote_case_delete() || pending_vehicle_delete_count() > 0) return PushDeferred{};
    PushDone r;
    if (check_remote) verify(r);
    // The cloud's answers of this push, shared by its questions: each vehicle is asked once.
    VehicleAsks asks;
    const std::set<std::string> unknown_to_cloud = check_restored_statuses(&asks);
    std::vector<std::string> later;  // cases left marked for a later push
    auto db = cloud_env()->open_mirror();
    if (!db) return r;

    // 1. The cases that would go, read in one transaction with what holds cases back: a case
    // written together with what holds it back is either in neither or held back.
    std::vector<Candidate> candidates;
    (void)mirror::in_transaction(*db, [&]() -> util::Status {
        const std::set<std::string> held = held_back ? held_back(*db) : std::set<std::string>();
        mirror::StatusOriginLookup origins(*db);
        (void)mirror::visit_edited_cases_on(*db, mirror::CaseDetailFilter::WithoutServer, [&](mirror::EditedCase&& c) {
            CaseDetail& d = c.detail;
            if (held.contains(d.client_uuid)) return;
            Resolution resolution = resolution_of(c, origins, unknown_to_cloud);
            if (resolution.wait) {
                later.push_back(std::move(d.client_uuid));
                return;
            }
            Candidate candidate{UnansweredCase{d.client_uuid, {d.plate}, d.problem_client_uuid}, {},
                                std::move(resolution.op)};
            candidate.filing = vehicles_filing(*db, candidate.sought);
            candidates.push_back(std::move(candidate));
        });
        return {};
    });

    // 2. What is sent is not the user's save of this moment: the cloud is asked first whether it
    // holds each case, a vehicle at a time.
    Answers answers = ask_cloud_first(candidates, asks);
    later.insert(later.end(), answers.cannot_tell.begin(), answers.cannot_tell.end());
    std::set<std::string> resolved;  // problems whose status change this push queued
    // A resolution the user made here goes also where the cloud holds the case: before its copy
    // is taken, so that the detail filed with it shows the resolution and moves it to the
    // problem's server id.
    for (Candidate& c : candidates) {
        if (!c.resolution || !answers.holds.contains(c.sought.case_client_uuid)) continue;
        const std::string id = c.resolution->problem_external_id;
        if (resolved.contains(id)) continue;
        if (queue_problem_op({std::move(*c.resolution)})) resolved.insert(id);
        else ++r.failed;
    }
    candidates.clear();

    // 3. The cases the cloud lacks go, each as the user last left it: a rename or a vehicle edit
    // made after it was saved changed only the rows.
    std::vector<std::string> queued;
    const MediaSide::LocalOnlyStage stage_media = media_side()->local_only_stage();
    auto stage = [&] {
        if (queued.empty()) return;
        r.media_staged += stage_media(queued);
        if (on_queued) on_queued(queued);
        queued.clear();
    };
    if (!answers.lacks.empty()) {
        (void)mirror::in_transaction(*db, [&]() -> util::Status {
            mirror::StatusOriginLookup origins(*db);
            (void)mirror::visit_edited_cases_on(*db, mirror::CaseDetailFilter::WithoutServer, [&](mirror::EditedCase&& c) {
                CaseDetail& d = c.detail;
                if (!answers.lacks.contains(d.client_uuid)) return;
                Resolution resolution = resolution_of(c, origins, unknown_to_cloud);
                if (resolution.wait) {
                    later.push_back(std::move(d.client_uuid));
                    return;
                }
                const CasePayload payload = payload_of_local_case(d);
                // A resolution goes before the case: a push cut off in between leaves it with no
                // case to follow, and the drain drops it while the mirror keeps it for the next
                // push. The hold keeps a drain from taking the case for one that cannot reach the
                // cloud meanwhile.
                const CaseMediaHoldAllWindows hold(d.client_uuid);
                if (std::optional<ProblemStatusOp>& op = resolution.op) {
                    if (!resolved.contains(op->problem_external_id)) {
                        const std::string id = op->problem_external_id;
                        if (queue_problem_op({std::move(*op)})) resolved.insert(id);
                        else ++r.failed;
                    }
                }
                if (!enqueue_case_payload(payload)) {
                    ++r.failed;
                    return;
                }
                queued.push_back(std::move(d.client_uuid));
                ++r.cases_queued;
                if (queued.size() == kLocalPage) stage();
            });
            return {};
        });
    }
    stage();

    // 4. The cases the cloud holds: this computer takes its copies instead.
    const std::vector<std::string> taken = take_cloud_copies(answers.holds, asks, later);
    r.taken_from_cloud = static_cast<uint32_t>(taken.size());
    if (on_queued && !taken.empty()) on_queued(taken);

    // Marked for a later push: the next run of the drains, or the next start, tries them again.
    if (!later.empty()) mark_cases_for_a_later_push(later);
    return r;
}

void storage_to_cloud_worker(util::Sender<PushReport> reports) {
    const PushReport report = push_local_cases(true);
    if (reports.send(report)) util::request_repaint();
    if (std::holds_alternative<PushDone>(report)) kick_all_drains();
}

}  // namespace cases::sync
