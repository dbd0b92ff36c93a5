#pragma once
// The mirror's rows as the remote wipe files them again: a case it made local-only, the cases
// filed under a vehicle whose rows it deletes, and the cases filed under no problem row. Each
// reads what it files in the write transaction that files it, so that a save, a rename or a
// resolution another window makes while the wipe runs is kept as made.

#include <string_view>

#include "cases/mirror/connection.hpp"
#include "util/result.hpp"

namespace cases::sync {

// The case's rows filed again as the case stands now (its record, its problem's label as the row
// holds it); nothing for a case no longer here.
[[nodiscard]] util::Status refile_case_now(mirror::MirrorConnection& c, std::string_view client_uuid);

// The vehicle's rows deleted, none of the case records with them, and every case filed under it
// filed again, a problem made anew keeping the label, status and resolution notes its row had. A
// failure leaves the rows as they were.
[[nodiscard]] util::Status take_vehicle_rows(mirror::MirrorConnection& c, std::string_view vehicle_external_id);

// Every case filed under no problem row as its record names it (its rows gone before the wipe, or
// a case that names no problem and needs its vehicle row) gets its rows, case by case.
void file_unfiled_cases(mirror::MirrorConnection& c);

}  // namespace cases::sync
