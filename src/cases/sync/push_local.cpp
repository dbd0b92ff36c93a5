#include "cases/sync/push_local.hpp"

#include "cases/api/case_calls.hpp"
#include "cases/cloud_env.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_side.hpp"
#include "util/background_job.hpp"

namespace cases::sync {

std::vector<std::pair<std::string, CaseDetail>> remote_cases_to_verify() {
    std::vector<std::pair<std::string, CaseDetail>> out;
    auto db = cloud_env()->open_mirror();
    if (!db) return out;
    for (CaseDetail& d : mirror::load_case_details_on(*db, mirror::CaseDetailFilter::WithServer)) {
        if (d.external_id.empty()) continue;
        std::string id = d.external_id;
        out.emplace_back(std::move(id), std::move(d));
    }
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

void verify(PushDone& r) {
    bool offline = false;
    for (const auto& [external_id, d] : remote_cases_to_verify()) {
        if (offline) {
            ++r.unverified;
            continue;
        }
        auto fetched = api::fetch_case_detail(external_id);
        if (fetched) continue;
        const api::SyncError& e = fetched.error();
        if (e.kind == api::SyncError::Kind::Server && e.status == 404) {
            (void)media_side()->mark_case_local_only(d.client_uuid, external_id);
            auto db = cloud_env()->open_mirror();
            if (db && mirror::clear_case_external_id_on(*db, d.client_uuid)) forget_delivered_case(d.client_uuid);
            else ++r.failed;
            continue;
        }
        ++r.unverified;
        offline = e.kind == api::SyncError::Kind::Network;
    }
}

}  // namespace

PushReport push_local_cases(bool check_remote) {
    drain_delete_outbox();
    if (has_pending_remote_case_delete() || pending_vehicle_delete_count() > 0) return PushDeferred{};
    PushDone r;
    if (check_remote) verify(r);
    std::vector<CaseDetail> local;
    if (auto db = cloud_env()->open_mirror()) {
        local = mirror::load_case_details_on(*db, mirror::CaseDetailFilter::WithoutServer);
    }
    std::vector<std::string> queued;
    for (const CaseDetail& d : local) {
        if (!enqueue_case_payload(payload_of_local_case(d))) {
            ++r.failed;
            continue;
        }
        queued.push_back(d.client_uuid);
        ++r.cases_queued;
    }
    // The media of every queued case in one pass over the cache.
    r.media_staged += media_side()->stage_local_only_media(queued);
    return r;
}

void storage_to_cloud_worker(util::Sender<PushReport> reports) {
    const PushReport report = push_local_cases(true);
    if (reports.send(report)) util::request_repaint();
    if (std::holds_alternative<PushDone>(report)) kick_all_drains();
}

}  // namespace cases::sync
