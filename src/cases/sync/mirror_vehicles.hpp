#pragma once
// The mirror's vehicle rows as the cloud knows them, by server id and plate: what the remote wipe
// deletes when the cloud's list cannot be had, and where the look-up of a case's cloud copy asks
// first. Empty when the mirror cannot be read.

#include <optional>
#include <string>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "cases/sync/unanswered_cases.hpp"

namespace cases::sync {

struct VehicleRef {
    std::string external_id;
    std::optional<std::string> plate;
};

// Every vehicle row the cloud named (not a "local-" id).
[[nodiscard]] std::vector<VehicleRef> mirror_server_vehicles();

// The vehicles whose rows file the case here, server or local: through its diagnostic's row (which
// a deletion here removes) and through its problem's row (which stays with its vehicle), with the
// plates the rows hold now.
[[nodiscard]] std::vector<VehicleRef> vehicles_filing(const UnansweredCase& c);
// The same on a connection the caller holds, for a reader that asks about many cases.
[[nodiscard]] std::vector<VehicleRef> vehicles_filing(mirror::MirrorConnection& db, const UnansweredCase& c);

}  // namespace cases::sync
