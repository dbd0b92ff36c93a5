// The deletion of a whole vehicle known here alone, whose first case's upload got no answer while
// the cloud stored it under a vehicle it made for that plate, and whose plate another computer
// has changed since: the deletion's look-up finds the copy whatever plate that vehicle has now and
// deletes it, and the vehicle with it once it lists nothing else.

#include <chrono>

#include "app/case_world.hpp"
#include "cases/api/failure_marker.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_fetch.hpp"

namespace app {
namespace {

namespace sync = cases::sync;

class LateCopies : public CaseWorld {
protected:
    void SetUp() override {
        CaseWorld::SetUp();
        cloud_.derive_vehicles_from_cases();
        sync::set_unanswered_bound(std::chrono::milliseconds(0));
    }
    void TearDown() override {
        sync::set_unanswered_bound(sync::kUnansweredBound);
        CaseWorld::TearDown();
    }
    static size_t queued_deletions() {
        auto dir = sync::delete_outbox_dir();
        auto entries = dir ? sync::load_tombstones(*dir) : util::Result<std::vector<sync::TombstoneEntry>>();
        return entries ? entries->size() : 0;
    }
};

TEST_F(LateCopies, DeletingANewVehicleTakesTheCopyAndTheVehicleAnUnansweredUploadMade) {
    cases::CaseDetail d = detail("c-new", "", "NEW1A11");
    d.captures.front().media.clear();
    file_case(d);
    cases::CasePayload p;
    p.client_uuid = d.client_uuid;
    p.status = "saved";
    p.plate = d.plate;
    p.problem = cases::ProblemPayload{*d.problem_client_uuid, "noise", std::nullopt};
    ASSERT_TRUE(sync::enqueue_case_payload(p));
    // Stored, and no answer came back.
    cloud_.script("POST", "/cases", {.drop = true, .apply = true});
    (void)sync::drain_case_outbox();
    sync::disarm_retry();
    cases::api::clear_cloud_failure();
    ASSERT_EQ(cloud_.case_count(), 1u);
    ASSERT_TRUE(sync::unanswered_case("c-new").value().has_value());
    const auto made = sync::fetch_vehicles_with_plate(std::string("NEW1A11"));
    ASSERT_TRUE(made && made->vehicles.size() == 1u);
    cloud_.change_vehicle_plate(made->vehicles.front().external_id, "OTH2B22");

    app.delete_vehicle("local-v-c-new", "NEW1A11");
    frames_until([&] { return app.case_state.browser_edits.idle(); });
    wait_until([&] { return cloud_.case_count() == 0 && queued_deletions() == 0; });
    EXPECT_EQ(cloud_.vehicle_count(), 0u) << "the vehicle the unanswered upload made stays in the cloud";
    EXPECT_FALSE(sync::unanswered_case("c-new").value().has_value());
}

}  // namespace
}  // namespace app
