#pragma once
// Deleting diagnostics and vehicles from everything this computer keeps of them, and from the
// cloud through tombstones in the delete outbox. The order keeps a failure from losing the
// wrong thing: first the tombstones (a deletion that cannot be recorded for the cloud deletes
// nothing), then every mirror row of the deletion in one transaction, and only after it has
// committed the files (queued upload, media outbox items, cached media, delivered record).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/vehicle_records.hpp"
#include "util/result.hpp"

namespace app {

// One diagnostic to delete: the id the browser shows, its client uuid and its server id as far
// as they are known.
struct DiagnosticDeletion {
    std::string id;
    std::optional<std::string> client_uuid;
    std::optional<std::string> server_id;
    friend bool operator==(const DiagnosticDeletion&, const DiagnosticDeletion&) = default;
};

// The client uuid the mirror's diagnostics row holds for a server id; none for no row, NULL or
// an error. Under the mirror's lock.
[[nodiscard]] std::optional<std::string> lookup_diagnostic_client_uuid(const cases::mirror::SharedConnection& mirror,
                                                                       std::string_view id);

// "local-d-<uuid>" names its uuid, and a case delivered from here keeps that id in the browser:
// its server id then comes from the delivered-cases map or the mirror's cached details. Any
// other id is looked up. A "local-d-" without a uuid and an empty id are refused.
[[nodiscard]] util::Result<DiagnosticDeletion> resolve_deletion(const cases::mirror::SharedConnection& mirror,
                                                                std::string_view id);

// The case tombstone of a deletion; none when neither id is known.
[[nodiscard]] std::optional<cases::sync::Tombstone> deletion_tombstone(const DiagnosticDeletion& d);

// The diagnostic's rows (its diagnostics row and cached details), on a connection the caller
// holds inside its transaction.
[[nodiscard]] util::Status delete_diagnostic_rows(cases::mirror::MirrorConnection& c, const DiagnosticDeletion& d);

// The files of deleted diagnostics: their queued uploads, their media outbox items, their cached
// media (those of their server ids unless kept local-only) and the delivered records of those
// whose server id is known, forgotten with one write of the delivered-cases map. Failures are
// left behind: the rows are gone, so nothing shows these files any more.
void remove_diagnostic_files(std::span<const DiagnosticDeletion> diagnostics);

// The whole deletion of several diagnostics and, when `vehicle_id` is given, of the vehicle
// with its problems (a vehicle tombstone for a server vehicle). Fails before anything is
// deleted when a tombstone cannot be written, and removes no file when the transaction fails.
[[nodiscard]] util::Status delete_everywhere(const cases::mirror::SharedConnection& mirror,
                                             const std::vector<DiagnosticDeletion>& diagnostics,
                                             std::optional<std::string_view> vehicle_id);

// The ids of a vehicle's diagnostics: its stored detail's in problem and diagnostic order,
// then those of the mirror's rows the detail does not list (a vehicle whose detail was never
// stored still has the rows of the diagnostics saved here).
[[nodiscard]] std::vector<std::string> vehicle_diagnostic_ids(const cases::VehicleDetail& detail);
[[nodiscard]] std::vector<std::string> vehicle_diagnostic_ids(const cases::mirror::SharedConnection& mirror,
                                                              std::string_view vehicle_id);

// Both plates normalise to the same non-empty text.
[[nodiscard]] bool plates_match(std::string_view a, std::string_view b);

}  // namespace app
