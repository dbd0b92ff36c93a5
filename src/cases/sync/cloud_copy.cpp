#include "cases/sync/cloud_copy.hpp"

#include <string>

#include "cases/api/request.hpp"

namespace cases::sync {
namespace {

InCloud ask(std::string path) {
    api::ApiRequest req;
    req.method = "GET";
    req.path = std::move(path);
    // Only the status counts: a body longer than the cap is cut, which is no failure here.
    auto response = api::sync_call(std::move(req));
    if (response) return InCloud::There;
    const api::SyncError& e = response.error();
    if (e.kind == api::SyncError::Kind::Server && (e.status == 404 || e.status == 410)) return InCloud::Gone;
    return InCloud::NoAnswer;
}

}  // namespace

InCloud case_copy_in_cloud(std::string_view case_external_id) {
    // An empty id names no copy the cloud could hold (a request would name the collection).
    if (case_external_id.empty()) return InCloud::Gone;
    return ask("/cases/" + api::seg(case_external_id));
}

InCloud vehicle_in_cloud(std::string_view vehicle_external_id) {
    if (vehicle_external_id.empty()) return InCloud::Gone;
    return ask("/cases/vehicles/" + api::seg(vehicle_external_id));
}

}  // namespace cases::sync
