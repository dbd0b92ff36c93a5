#pragma once
// Deleting a vehicle from the mirror with everything filed under it: its problems, their
// diagnostics, and the cached case details no diagnostic refers to any more.

#include <string_view>

#include "cases/mirror/connection.hpp"

namespace cases::mirror {

// The statements, inside a transaction the caller runs; the first failure is returned.
[[nodiscard]] util::Status delete_vehicle_rows(MirrorConnection& c, std::string_view vehicle_external_id);
// One transaction on a connection the caller holds; the first failure rolls back and is returned.
[[nodiscard]] util::Status delete_vehicle_cascade(MirrorConnection& c, std::string_view vehicle_external_id);

}  // namespace cases::mirror
