#include "cases/sync/push_local.hpp"

#include <map>
#include <optional>

#include "cases/api/case_calls.hpp"
#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/mirror/status_origin.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/problem_cases.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/push_answers.hpp"
#include "cases/sync/push_take.hpp"
#include "cases/sync/push_turn.hpp"
#include "cases/sync/restore_queue.hpp"
#include "cases/sync/restored_cases.hpp"
#include "cases/sync/restored_status.hpp"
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

// What the push does with the cases the cloud answered for.
struct Sends {
    std::set<std::string> cases;              // sent
    MediaSide::MediaPicks media;              // of some of them, the only media staged
    std::map<std::string, HeldCopy> taken;    // not sent: the cloud's copy taken
};

// A case the cloud lacks is sent with its media. One it holds is not sent, and its copy is taken
// (an older backup never goes over the cloud's newer copy), unless its backup says its version
// waited to upload: that version goes over a copy that still shows the version last delivered
// from there (or one an upload without an answer carried), with only the media that waited (the
// others are in the cloud), and the cloud's copy stands over it where another version was saved
// elsewhere since. A copy that cannot be fetched to be told apart leaves its case for later.
Sends what_goes(const std::vector<Candidate>& candidates, Answers& answers, std::vector<std::string>& later) {
    Sends out;
    out.cases = std::move(answers.lacks);
    for (const Candidate& c : candidates) {
        const std::string& uuid = c.sought.case_client_uuid;
        const auto held = answers.holds.find(uuid);
        if (held == answers.holds.end()) continue;
        if (!c.restored || !c.restored->waited()) {
            out.taken.insert(*held);
            continue;
        }
        HeldCopy& copy = held->second;
        if (!fetch_held_copy(uuid, copy)) {
            later.push_back(uuid);
            continue;
        }
        if (c.restored->upload->made_here(*copy.copy)) {
            out.cases.insert(uuid);
            const std::vector<std::string>& media = c.restored->upload->media;
            out.media.emplace(uuid, std::set<std::string>(media.begin(), media.end()));
            continue;
        }
        util::logger("cases::sync")
            .warn("case {} restored with a version that had not reached the cloud, not sent: the cloud holds a "
                  "version saved elsewhere since, which stands",
                  uuid);
        out.taken.insert(*held);
    }
    return out;
}

// The restored cases settled leave what their backups said.
void forget_restored(mirror::MirrorConnection& db, std::span<const std::string> ids) {
    if (ids.empty()) return;
    auto st = mirror::in_write_transaction(db, [&] { return RestoredCases(db).forget(ids); });
    if (!st) util::logger("cases::sync").warn("forget what the backups said of settled cases: {}", st.error());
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
        RestoredCases restored(*db);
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
            if (c.problem) candidate.problem_external_id = c.problem->external_id;
            if (auto row = restored.of(d.client_uuid); row && *row) candidate.restored = std::move(**row);
            candidate.filing = vehicles_filing(*db, candidate.sought);
            candidates.push_back(std::move(candidate));
        });
        return {};
    });

    // 2. What is sent is not the user's save of this moment: the cloud is asked first whether it
    // holds each case (push_answers.hpp).
    Answers answers = ask_cloud_first(candidates, asks);
    later.insert(later.end(), answers.cannot_tell.begin(), answers.cannot_tell.end());
    const Sends sends = what_goes(candidates, answers, later);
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

    // 3. The cases that go, each as the user last left it: a rename or a vehicle edit made after
    // it was saved changed only the rows.
    std::vector<std::string> queued;
    std::vector<std::string> done;  // queued, or their copy taken
    const MediaSide::LocalOnlyStage stage_media = media_side()->local_only_stage();
    auto settled = [&](std::span<const std::string> ids) {
        if (ids.empty()) return;
        done.insert(done.end(), ids.begin(), ids.end());
        if (on_queued) on_queued(ids);
    };
    auto stage = [&] {
        if (queued.empty()) return;
        r.media_staged += stage_media(queued, sends.media);
        settled(queued);
        queued.clear();
    };
    if (!sends.cases.empty()) {
        (void)mirror::in_transaction(*db, [&]() -> util::Status {
            mirror::StatusOriginLookup origins(*db);
            (void)mirror::visit_edited_cases_on(*db, mirror::CaseDetailFilter::WithoutServer, [&](mirror::EditedCase&& c) {
                CaseDetail& d = c.detail;
                if (!sends.cases.contains(d.client_uuid)) return;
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

    // 4. The cases the cloud holds that do not go: this computer takes its copies instead.
    Taken taken = take_cloud_copies(sends.taken, candidates, asks);
    r.taken_from_cloud = static_cast<uint32_t>(taken.settled.size());
    settled(taken.settled);
    later.insert(later.end(), taken.later.begin(), taken.later.end());
    // What their backups said is done with; a push cut off before this finds them queued, or
    // delivered, and asks again.
    forget_restored(*db, done);

    // Marked for a later push: the next run of the drains, or the next start, tries them again.
    if (!later.empty()) mark_cases_for_a_later_push(later);
    return r;
}

void storage_to_cloud_worker(util::Sender<PushReport> reports) {
    const PushReport report = [] {
        const auto turn = take_push_turn(TurnWait::Yes);
        return push_local_cases(true);
    }();
    if (reports.send(report)) util::request_repaint();
    if (std::holds_alternative<PushDone>(report)) kick_all_drains();
}

}  // namespace cases::sync
