#pragma once
// Deleting a vehicle from the mirror with everything filed under it: its problems, their
// diagnostics, and the cached case details those diagnostics stood for, once no diagnostic stands
// for them any more (diagnostics_gone.hpp). A case record that names no problem, or one of another
// vehicle, stays whatever its server id.

#include <cstdint>
#include <string_view>

#include "cases/mirror/connection.hpp"

namespace cases::mirror {

// What goes of the cached case records with the vehicle's diagnostics.
enum class CaseRecords : uint8_t {
    LeftWithoutDiagnostic,  // the records with a server id the step left without a diagnostic
    Kept,                   // none: the caller keeps every case on this computer and files it again
};

// The statements, inside a transaction the caller runs; the first failure is returned.
[[nodiscard]] util::Status delete_vehicle_rows(MirrorConnection& c, std::string_view vehicle_external_id,
                                               CaseRecords records = CaseRecords::LeftWithoutDiagnostic);
// One transaction on a connection the caller holds; the first failure rolls back and is returned.
[[nodiscard]] util::Status delete_vehicle_cascade(MirrorConnection& c, std::string_view vehicle_external_id,
                                                  CaseRecords records = CaseRecords::LeftWithoutDiagnostic);

}  // namespace cases::mirror
