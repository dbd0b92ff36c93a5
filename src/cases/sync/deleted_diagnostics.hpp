#pragma once
// Whether one of the deletions waiting in the delete outbox names a case. The deletion is matched
// by the case's client uuid as well as by its server id: the deletion of a case whose upload got
// no answer knows only the client uuid, and the copy that upload stores late carries a server id
// never seen here. The gate into the store (local_versions.hpp) asks here with the ids the
// deletions named when it was made (pending_delete_ids, delete_outbox.hpp), and looks for a
// deletion queued since by its file.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace cases::sync {

// Whether one of the deletions `deleted` names the case.
[[nodiscard]] bool deletion_names(const std::unordered_set<std::string>& deleted,
                                  const std::optional<std::string>& case_client_uuid, std::string_view external_id);

}  // namespace cases::sync
