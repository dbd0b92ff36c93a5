#pragma once
// A diagnostic whose deletion waits in the delete outbox is never listed, filed or opened from a
// detail fetched from the cloud meanwhile. The deletion is matched by the case's client uuid as
// well as by its server id: the deletion of a case whose upload got no answer knows only the
// client uuid, and the copy that upload stores late carries a server id never seen here. Every
// reader that takes a fetched vehicle or case detail into the mirror or onto the screen asks here
// with the ids the deletions name (pending_delete_ids, delete_outbox.hpp), read after the fetch
// (a deletion queued while the request ran counts too).

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "cases/sync/vehicle_records.hpp"

namespace cases::sync {

// Whether one of the deletions `deleted` names the case.
[[nodiscard]] bool deletion_names(const std::unordered_set<std::string>& deleted,
                                  const std::optional<std::string>& case_client_uuid, std::string_view external_id);

// The vehicle's diagnostics that one of the deletions `deleted` names leave its detail.
void hide_deleted_diagnostics(VehicleDetail& d, const std::unordered_set<std::string>& deleted);

}  // namespace cases::sync
