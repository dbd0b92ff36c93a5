#pragma once
// The diagnostic rows the mirror files cases under, as the gate into the store reads them
// (cases/sync/local_versions.hpp): the fields of a case's row, shown in place of a fetched
// listing while this computer's version stands, and the cases each server vehicle files, which
// the vehicle list's prune looks at before it drops a vehicle.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/vehicle_records.hpp"
#include "util/result.hpp"

namespace cases::mirror {

// A case's diagnostic row: its fields over a listing of the case, and the vehicle its problem is
// filed under (none: no problem row names one).
struct FiledDiagnostic {
    DiagnosticSummary summary;
    std::optional<std::string> vehicle_external_id;
};

// One case at a time, with one statement prepared on first use and kept: for a reader that looks
// at many diagnostics of one fetched detail.
class FiledDiagnosticLookup {
public:
    explicit FiledDiagnosticLookup(MirrorConnection& c) : c_(c) {}

    // The case's row (by client uuid), the one filed under the vehicle `vehicle_external_id`
    // first: `listed` with the row's fields over it (a column that does not read keeps the
    // listed value). Nothing when the case has no diagnostic row.
    [[nodiscard]] util::Result<std::optional<FiledDiagnostic>> of_case(const DiagnosticSummary& listed,
                                                                       std::string_view client_uuid,
                                                                       std::string_view vehicle_external_id);

private:
    MirrorConnection& c_;
    std::optional<Statement> st_;
};

// A diagnostic filed under a server vehicle (not a "local-" one).
struct ServerFiledCase {
    std::string vehicle_external_id;
    std::string client_uuid;  // "" when the row has none
    std::string external_id;
};

// Every diagnostic row filed under a server vehicle, in no set order.
[[nodiscard]] util::Result<std::vector<ServerFiledCase>> cases_under_server_vehicles(MirrorConnection& c);

}  // namespace cases::mirror
