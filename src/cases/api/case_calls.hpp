#pragma once
// The two calls on one case by its server id: fetch its record, delete it.

#include <string_view>

#include "cases/api/sync_error.hpp"
#include "cases/model/case_detail.hpp"

namespace cases::api {

// GET "/cases/{id}". Clears the failure mark on success, marks it on Network, leaves it alone
// otherwise.
[[nodiscard]] SyncResult<CaseDetail> fetch_case_detail(std::string_view external_id);

// DELETE "/cases/{id}"; any status below 400 is success and the body is not read. Leaves the
// failure mark to its caller. An empty id is refused (Rejected) without a request.
[[nodiscard]] SyncResult<void> delete_remote_case(std::string_view external_id);

}  // namespace cases::api
