/*
 * Tests a case's two ids against one set that mixes both kinds; either hit is enough.
 */
#include "cases/sync/deleted_diagnostics.hpp"

namespace cases::sync {

bool deletion_names(const std::unordered_set<std::string>& deleted, const std::optional<std::string>& case_client_uuid,
                    std::string_view external_id) {
    if (deleted.empty()) return false;
    if (case_client_uuid && !case_client_uuid->empty() && deleted.contains(*case_client_uuid)) return true;
    // An empty id never matches, even when the set holds one.
    return !external_id.empty() && deleted.contains(std::string(external_id));
}

}  // namespace cases::sync
