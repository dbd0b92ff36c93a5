#pragma once
// Problem and vehicle edits made in the case browser, as the mirror and the outboxes take them:
// the three mirror updates, and the rewriting of queued case payloads when a vehicle's plate
// changes, so that queued diagnostics land on the vehicle under its new plate. Plus the storage
// gate every edit passes: local-only storage, as the user chose it last in whichever window
// (settings/storage_mode.hpp), changes no row the cloud knows, and never asks the cloud.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/storage_mode.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/sync/case_payload.hpp"
#include "util/result.hpp"

namespace app {

// The cloud may be asked (jobs, drains): the storage mode is not LocalOnly.
[[nodiscard]] inline bool cloud_allowed() { return !settings::local_only_storage_now(); }
// The storage mode admits a change of the row with this id: not LocalOnly, or a local id.
[[nodiscard]] bool storage_admits(std::string_view id);

// Starts one drain pass on its own thread ("name") when the cloud may be asked. In a window that
// does not drain the outboxes, the pass wakes the one that does.
void start_drain(std::string name, std::function<void()> drain);
// Logs a failure and resolves the message `id` with it as the `error` argument.
[[nodiscard]] std::string failure_notice(std::string_view id, const std::string& error);

// One statement each under the mirror's lock; the database's error is returned. A status keeps
// its notes (trimmed; none when empty) with it, so that a resolution made where it cannot reach
// the cloud yet goes out whole later, and is the user's from then on: what a backup or the cloud
// had set in the row is no longer (cases/mirror/status_origin.hpp).
[[nodiscard]] util::Status set_problem_status(const cases::mirror::SharedConnection& mirror,
                                              std::string_view problem_id, std::string_view status,
                                              std::string_view notes);
[[nodiscard]] util::Status set_problem_label(const cases::mirror::SharedConnection& mirror,
                                             std::string_view problem_id, std::string_view label);
// The plate trimmed and its normalised form, make, model and owner trimmed (NULL when empty).
[[nodiscard]] util::Status update_vehicle_row(const cases::mirror::SharedConnection& mirror,
                                              std::string_view vehicle_id, std::string_view plate,
                                              std::string_view make, std::string_view model, std::string_view owner);

// The client uuid the mirror holds for the problem with this external id; none when it has no
// such problem (or none recorded).
[[nodiscard]] std::optional<std::string> problem_client_uuid(const cases::mirror::SharedConnection& mirror,
                                                             std::string_view problem_id);

// Rewrites every queued case payload that `change` changes (it returns true when it changed
// the payload); nothing else of a payload changes. Holds the case outbox's lock from the listing
// to the last rewrite, so neither a save merging into a payload nor a drain deleting a sent one
// interleaves. The first failure ends it (later payloads stay as they were) and is returned.
[[nodiscard]] util::Status rewrite_queued_cases(const std::function<bool(cases::CasePayload&)>& change);

// Every queued case payload whose plate normalises to `old_plate_norm` takes `new_plate`
// (trimmed).
[[nodiscard]] util::Status retarget_queued_cases(std::string_view old_plate_norm, std::string_view new_plate);

// Every queued case payload of the problem `problem_uuid` (client uuid) that carries a label
// takes `label`, so that a queued save does not put back the label the user replaced.
[[nodiscard]] util::Status relabel_queued_cases(std::string_view problem_uuid, std::string_view label);

// Every queued case payload of the problem `problem_uuid` stops reopening it (its problem part
// loses the status "open"), so that a queued save does not reopen what the user resolved since:
// the resolution goes out as the problem's own status change, and a case payload never closes
// a problem.
[[nodiscard]] util::Status unreopen_queued_cases(std::string_view problem_uuid);

}  // namespace app
