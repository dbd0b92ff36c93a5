/*
 * Decides, for a case copy fetched from the cloud, whether the copy, this computer's version or
 * neither is used. The constructor takes a snapshot of waiting deletions and standing uploads, and
 * each question combines that snapshot with a live look at the outboxes, holds and uploads in
 * flight. A change that comes or goes during a long fetch is thus still noticed. decide() gives
 * the verdict for one case, and keep_versions_here() applies it to each diagnostic of a vehicle
 * detail.
 */
#include "cases/sync/local_versions.hpp"

#include <algorithm>
#include <filesystem>

#include "cases/mirror/edited_case.hpp"
#include "cases/mirror/filed_diagnostics.hpp"
#include "cases/sync/case_in_flight.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/deleted_diagnostics.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/unanswered_cases.hpp"

namespace cases::sync {
namespace {

bool local_vehicle(std::string_view id) { return id.starts_with("local-"); }

// Overwrites the fetched values even where the record's are empty, so a field cleared here shows
// as cleared; the creation time alone keeps the fetched value when the record has none.
void take_record_fields(DiagnosticSummary& g, const CaseDetail& d) {
    g.vehicle_km = d.vehicle_km;
    g.vehicle_distance_unit = d.vehicle_distance_unit;
    g.symptom = d.symptom;
    g.conclusion = d.conclusion;
    g.scanner_codes = d.scanner_codes;
    if (d.created_at) g.created_at = d.created_at;
}

}  // namespace

namespace {

// The record file ids of the cases queued in the case outbox now (a case in flight is still
// queued) and of those with a record of an unanswered upload.
std::unordered_set<std::string> standing_now() {
    std::unordered_set<std::string> out = unanswered_record_ids();
    auto dir = case_outbox_dir();
    if (!dir) return out;
    std::error_code ec;
    // A missing or unreadable folder ends the loop without throwing, and the ids gathered so far
    // are returned.
    for (std::filesystem::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_record_name(it->path())) out.insert(it->path().stem().string());
    }
    return out;
}

}  // namespace

LocalVersions::LocalVersions() : deleted_(pending_delete_ids()), stood_(standing_now()) {}

// A union: ids read earlier stay, even if their deletion has gone out since.
void LocalVersions::read_deletions_again() { deleted_.merge(pending_delete_ids()); }

bool LocalVersions::being_deleted(const std::optional<std::string>& case_client_uuid,
                                  std::string_view external_id) const {
    return deletion_names(deleted_, case_client_uuid, external_id) || case_deletion_queued(case_client_uuid, external_id);
}

bool LocalVersions::stands_here(std::string_view case_client_uuid) const {
    // Without a client uuid no sign can be looked up, so such a case is held back only by a
    // deletion naming its server id.
    if (case_client_uuid.empty()) return false;
    // The snapshot holds file stems, so the uuid is turned into its record file id before the
    // lookup.
    if (!stood_.empty() && stood_.contains(record_file_id(case_client_uuid))) return true;
    return has_queued_case(case_client_uuid) || case_upload_in_flight_in_process(case_client_uuid) ||
           case_media_held_in_any_window(case_client_uuid) || unanswered_record_stands(case_client_uuid);
}

bool LocalVersions::stand(std::string_view case_client_uuid, std::string_view external_id) const {
    if (stands_here(case_client_uuid)) return true;
    std::optional<std::string> uuid;
    if (!case_client_uuid.empty()) uuid.emplace(case_client_uuid);
    return being_deleted(uuid, external_id);
}

LocalVersions::Copy LocalVersions::decide(mirror::MirrorConnection& c, std::string_view case_client_uuid,
                                          std::string_view external_id) const {
    std::optional<std::string> uuid;
    if (!case_client_uuid.empty()) uuid.emplace(case_client_uuid);
    // Deletion is asked first: a case with both a queued upload and a waiting deletion comes out
    // as Deleted, not KeepHere.
    if (being_deleted(uuid, external_id)) return Copy::Deleted;
    if (!stands_here(case_client_uuid)) return Copy::File;
    // A sign that this computer's version stands, with no version here that opens (a record that
    // does not read, a store made anew): the cloud's copy is all there is of it.
    if (!version_here(c, case_client_uuid)) return Copy::File;
    return Copy::KeepHere;
}

void LocalVersions::hide_deleted(VehicleDetail& d) const {
    for (ProblemView& p : d.problems) {
        std::erase_if(p.diagnostics, [&](const DiagnosticSummary& g) { return being_deleted(g.client_uuid, g.external_id); });
    }
}

util::Status LocalVersions::keep_versions_here(mirror::MirrorConnection& c, VehicleDetail& d) const {
    mirror::FiledDiagnosticLookup rows(c);
    for (ProblemView& p : d.problems) {
        // erase() already returns the next element, so the iterator advances only on paths that
        // keep the diagnostic.
        for (auto g = p.diagnostics.begin(); g != p.diagnostics.end();) {
            const std::string uuid = g->client_uuid.value_or("");
            const Copy copy = decide(c, uuid, g->external_id);
            if (copy == Copy::Deleted) {
                g = p.diagnostics.erase(g);
                continue;
            }
            if (copy == Copy::File || uuid.empty()) {
                ++g;
                continue;
            }
            // The case's row filed under this vehicle first, when it has one there.
            if (auto filed = QRV_TRY(rows.of_case(*g, uuid, d.external_id))) {
                const std::optional<std::string>& vehicle = filed->vehicle_external_id;
                // For a detail of vehicle V1, a row filed under V2 removes the diagnostic, while
                // one under V1, under "local-7" or under no vehicle keeps it and supplies its
                // summary.
                if (vehicle && !local_vehicle(*vehicle) && *vehicle != d.external_id) {
                    g = p.diagnostics.erase(g);  // filed here under another vehicle
                    continue;
                }
                *g = std::move(filed->summary);
            } else if (auto here = version_here(c, uuid)) {
                // Only the fields the record carries are replaced; the rest of the summary stays
                // as fetched.
                take_record_fields(*g, *here);
            }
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
