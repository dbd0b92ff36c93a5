#pragma once
// The "cases-read" jobs of the open-case browser: the vehicle list (the mirror's rows, brought
// up to date from the cloud unless storage is local only), the mirror's copy of one vehicle's
// detail, and its detail from the cloud.

#include <cstdint>
#include <optional>
#include <string>

#include "cases/mirror/connection.hpp"
#include "cases/sync/read_jobs.hpp"
#include "util/background_job.hpp"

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

// The mirror's copy of a vehicle's detail, read on a worker: the mirror may be held by a sync
// pass for as long as its network calls take, so the frame never reads it. `generation` is the
// browser load it answers; `job` gives none for a vehicle the mirror holds no detail of.
struct MirrorDetailRead {
    uint64_t generation = 0;
    std::string vehicle_id;
    util::BackgroundJob<util::Result<std::optional<cases::VehicleDetail>>> job;
};

[[nodiscard]] MirrorDetailRead start_mirror_detail_read(uint64_t generation, std::string vehicle_id,
                                                        cases::mirror::SharedConnection mirror);
void spawn_vehicle_list_job(cases::sync::CaseUiSender tx, VehicleListLoad request);
void spawn_vehicle_detail_job(cases::sync::CaseUiSender tx, VehicleDetailLoad request);

}  // namespace app
