#include "cases/sync/local_versions.hpp"

#include <algorithm>

#include "cases/mirror/edited_case.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/deleted_diagnostics.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/unanswered_cases.hpp"

namespace cases::sync {
namespace {

bool local_vehicle(std::string_view id) { return id.starts_with("local-"); }

// The fields a diagnostic's row holds, in the summary's form.
void take_row_fields(DiagnosticSummary& g, const mirror::Statement& row) {
    g.vehicle_km = row.opt_int32(0).value_or(g.vehicle_km);
    g.vehicle_distance_unit = row.opt_text(1).value_or(g.vehicle_distance_unit);
    g.symptom = row.opt_text(2).value_or(g.symptom);
    g.conclusion = row.opt_text(3).value_or(g.conclusion);
    g.scanner_codes = row.opt_text(4).value_or(g.scanner_codes);
    g.saved_at = row.opt_text(5).value_or(g.saved_at);
    g.created_at = row.opt_text(6).value_or(g.created_at);
    g.updated_at = row.opt_text(7).value_or(g.updated_at);
}

void take_record_fields(DiagnosticSummary& g, const CaseDetail& d) {
    g.vehicle_km = d.vehicle_km;
    g.vehicle_distance_unit = d.vehicle_distance_unit;
    g.symptom = d.symptom;
    g.conclusion = d.conclusion;
    g.scanner_codes = d.scanner_codes;
    if (d.created_at) g.created_at = d.created_at;
}

}  // namespace

LocalVersions::LocalVersions() : deleted_(pending_delete_ids()) {}

void LocalVersions::read_deletions_again() { deleted_.merge(pending_delete_ids()); }

bool LocalVersions::being_deleted(const std::optional<std::string>& case_client_uuid,
                                  std::string_view external_id) const {
    return deletion_names(deleted_, case_client_uuid, external_id) || case_deletion_queued(case_client_uuid, external_id);
}

bool LocalVersions::stand(std::string_view case_client_uuid, std::string_view external_id) const {
    if (!case_client_uuid.empty()) {
        if (has_queued_case(case_client_uuid) || case_upload_in_flight_in_process(case_client_uuid)) return true;
        if (case_media_held_in_any_window(case_client_uuid) || media_side()->has_media_for(case_client_uuid)) return true;
        if (unanswered_record_stands(case_client_uuid)) return true;
    }
    std::optional<std::string> uuid;
    if (!case_client_uuid.empty()) uuid.emplace(case_client_uuid);
    return being_deleted(uuid, external_id);
}

LocalVersions::Copy LocalVersions::decide(mirror::MirrorConnection& c, std::string_view case_client_uuid,
                                          std::string_view external_id) const {
    std::optional<std::string> uuid;
    if (!case_client_uuid.empty()) uuid.emplace(case_client_uuid);
    if (being_deleted(uuid, external_id)) return Copy::Deleted;
    if (!stand(case_client_uuid, external_id)) return Copy::File;
    // A sign that this computer's version stands, with no version here that opens (a record left
    // under an earlier data key, a store made anew): the cloud's copy is all there is of it.
    if (case_client_uuid.empty() || !version_here(c, case_client_uuid)) return Copy::File;
    return Copy::KeepHere;
}

void LocalVersions::hide_deleted(VehicleDetail& d) const {
    for (ProblemView& p : d.problems) {
        std::erase_if(p.diagnostics, [&](const DiagnosticSummary& g) { return being_deleted(g.client_uuid, g.external_id); });
    }
}

util::Status LocalVersions::keep_versions_here(mirror::MirrorConnection& c, VehicleDetail& d) const {
    std::optional<mirror::Statement> rows;
    for (ProblemView& p : d.problems) {
        for (auto g = p.diagnostics.begin(); g != p.diagnostics.end();) {
            if (!g->client_uuid || g->client_uuid->empty() || !stand(*g->client_uuid, g->external_id)) {
                ++g;
                continue;
            }
            if (!rows) {
                // The case's row filed under this vehicle first, when it has one there.
                rows.emplace(QRV_TRY(mirror::Statement::prepare(
                    c, "SELECT d.vehicle_km, d.vehicle_distance_unit, d.symptom, d.conclusion, d.scanner_codes,"
                       " d.saved_at, d.created_at, d.updated_at, p.vehicle_external_id FROM diagnostics d"
                       " LEFT JOIN problems p ON p.external_id = d.problem_external_id WHERE d.client_uuid = ?1"
                       " ORDER BY (p.vehicle_external_id IS ?2) DESC LIMIT 1")));
            }
            rows->reset();
            rows->bind(1, *g->client_uuid).bind(2, d.external_id);
            if (QRV_TRY(rows->step())) {
                const std::optional<std::string> vehicle = QRV_TRY(rows->opt_text(8));
                if (vehicle && !local_vehicle(*vehicle) && *vehicle != d.external_id) {
                    g = p.diagnostics.erase(g);  // filed here under another vehicle
                    continue;
                }
                take_row_fields(*g, *rows);
            } else if (auto here = version_here(c, *g->client_uuid)) {
                take_record_fields(*g, *here);
            }
            rows->reset();
            ++g;
        }
    }
    return {};
}

std::optional<CaseDetail> version_here(mirror::MirrorConnection& c, std::string_view case_client_uuid) {
    mirror::EditedCaseLookup lookup(c, mirror::EditedCaseLookup::Key::ClientUuid);
    auto found = lookup.by_id(case_client_uuid);
    if (!found) return std::nullopt;
    return std::move(found->detail);
}

}  // namespace cases::sync
