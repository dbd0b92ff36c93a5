#pragma once
// Downloads of the cloud's vehicles: one page of the vehicle list (optionally narrowed to a
// plate), every page in turn, and one vehicle's detail (its problems and their diagnostics).
// Blocking; background threads only. Success clears the failure mark, a network failure sets it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/api/sync_error.hpp"
#include "cases/sync/vehicle_records.hpp"
#include "util/result.hpp"

namespace cases::sync {

// The whole-list walk asks for at most this many pages.
inline constexpr uint32_t kMaxVehiclePages = 1000;

struct VehicleList {
    std::vector<VehicleSummary> vehicles;
    uint32_t page = 0;
    // For one page: a further page exists. For the whole list: the walk stopped at the page cap
    // while the server still had more, so the list is incomplete and must not be taken for all.
    bool has_next = false;

    [[nodiscard]] static util::Result<VehicleList> from_json(std::string_view text);
};

[[nodiscard]] util::Result<VehicleDetail> vehicle_detail_from_json(std::string_view text);

// GET "/cases/vehicles?page=N[&placa=…]"; an empty plate sends no "placa".
[[nodiscard]] api::SyncResult<VehicleList> fetch_vehicle_list(const std::optional<std::string>& plate, uint32_t page);

// Pages 0, 1, … until "hasNext" is false or kMaxVehiclePages were fetched; any failed page fails
// the whole walk. Page 0 in the result; has_next as above.
[[nodiscard]] api::SyncResult<VehicleList> fetch_all_vehicles();

// The cloud's vehicles with this plate: pages 0, 1, … of the plate search until "hasNext" is
// false or kMaxVehiclePages were fetched, keeping only those whose plate normalises as `plate`
// does (the service also answers with longer plates that hold it). A plate that normalises to
// nothing walks the whole list and keeps the vehicles without one. Any failed page fails the
// search; has_next as for fetch_all_vehicles (an incomplete search).
[[nodiscard]] api::SyncResult<VehicleList> fetch_vehicles_with_plate(const std::optional<std::string>& plate);

// GET "/cases/vehicles/{id}". An empty id is refused (Rejected) without a request.
[[nodiscard]] api::SyncResult<VehicleDetail> fetch_vehicle_detail(std::string_view external_id);

// The problem edits still queued: problem external id -> status, and -> label (the one listed
// last wins).
struct ProblemOverrides {
    std::map<std::string, std::string> statuses;
    std::map<std::string, std::string> labels;
};
[[nodiscard]] ProblemOverrides pending_problem_overrides();

// The problem edits queued here before the server had named their problem move to the server
// ids that the detail gives those problems (found by client uuid), so that they are sent and
// the stored rows show them; the problem drain does the same with the details it asks for
// (problem_naming.hpp). Whether any moved.
[[nodiscard]] bool requeue_local_problem_edits(const VehicleDetail& detail);

// application/x-www-form-urlencoded: letters, digits, "*-._" kept, space as "+", every other
// byte as "%XX".
[[nodiscard]] std::string form_encode(std::string_view text);

}  // namespace cases::sync
