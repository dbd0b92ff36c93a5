#pragma once
// What a case handler asks of the case browser once it has run; the frame hands it to the
// browser (App::browser_follow_up).

#include <optional>
#include <string>
#include <vector>

#include "cases/sync/vehicle_records.hpp"

namespace app {

struct BrowserFollowUp {
    bool reload_vehicle = false;
    // The vehicle list is loaded again (with the browser's search).
    bool reload_list = false;
    std::optional<std::vector<cases::VehicleSummary>> vehicles;  // the rows to show
    std::optional<std::string> notice;                           // resolved
    friend bool operator==(const BrowserFollowUp&, const BrowserFollowUp&) = default;
};

}  // namespace app
