#pragma once
// The "cases-read" jobs of the open-case browser: the vehicle list (the mirror's rows, brought
// up to date from the cloud unless storage is local only) and one vehicle's detail.

#include <cstdint>
#include <string>

#include "cases/mirror/connection.hpp"
#include "cases/sync/read_jobs.hpp"

namespace app {

struct VehicleListLoad {
    uint64_t generation = 0;
    std::string search;  // plate filter; empty: all vehicles
    cases::mirror::SharedConnection mirror;
    bool local_only = false;  // answer with the mirror's rows, ask no cloud
};

struct VehicleDetailLoad {
    uint64_t generation = 0;
    std::string vehicle_id;
    cases::mirror::SharedConnection mirror;
    bool shown_locally = false;
};

void spawn_vehicle_list_job(cases::sync::CaseUiSender tx, VehicleListLoad request);
void spawn_vehicle_detail_job(cases::sync::CaseUiSender tx, VehicleDetailLoad request);

}  // namespace app
