// The delete drain against the fake cloud: which request each tombstone sends, which outcome
// removes its file, which one ends the pass, and how the failure mark follows.

#include <gtest/gtest.h>

#include "cases/api/failure_marker.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cloud_fixture.hpp"

namespace {

namespace sync = cases::sync;
using Reply = test_support::FakeCloud::Reply;

// A failure mark no clock reading in a test run reaches.
constexpr uint64_t kSentinel = 1'000'000'000'000;

class DeleteDrain : public cases_test::CloudTest {
protected:
    size_t queued() { return sync::load_tombstones(*sync::delete_outbox_dir())->size(); }
    std::vector<std::string> deletes() {
        std::vector<std::string> out;
        for (const auto& r : cloud_.requests()) {
            if (r.method == "DELETE") out.push_back(r.target);
        }
        return out;
    }
    void queue_case(const std::string& uuid) {
        cases::CasePayload p;
        p.client_uuid = uuid;
        p.status = "saved";
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    void put(sync::Tombstone t) { ASSERT_TRUE(sync::write_tombstone(t)); }
};

TEST_F(DeleteDrain, EachAnswerSettlesTheTombstone) {
    struct Case {
        const char* name;
        sync::Tombstone t;
        std::string path;
        int status;
        bool kept;
        bool marked;
    };
    const Case table[] = {
        {"case accepted", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 204, false, false},
        {"case unknown", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 404, false, false},
        {"case refused", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 409, false, false},
        {"case server fault", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 500, true, true},
        {"case rate limited", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 429, true, true},
        {"vehicle refused", {sync::VehicleTombstone{"veh-1"}}, "/cases/vehicles/veh-1", 409, false, false},
        // A refused login is no sign of an unreachable cloud.
        {"vehicle login refused", {sync::VehicleTombstone{"veh-1"}}, "/cases/vehicles/veh-1", 401, true, false},
        {"media unknown", {sync::MediaTombstone{"u", "srv-1", "m-1"}}, "/cases/srv-1/media/m-1", 404, false, false},
        {"media refused", {sync::MediaTombstone{"u", "srv-1", "m-1"}}, "/cases/srv-1/media/m-1", 409, true, true},
        {"remote only", {sync::CaseRemoteOnlyTombstone{"u", "srv-1"}}, "/cases/srv-1", 200, false, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(*sync::delete_outbox_dir());
        cases::sync::sync_counts().last_network_failure_ms.store(kSentinel);
        put(c.t);
        const size_t before = cloud_.request_count();
        cloud_.script("DELETE", c.path, {.status = c.status});
        sync::drain_delete_outbox();
        ASSERT_EQ(cloud_.request_count(), before + 1);
        EXPECT_EQ(cloud_.requests().back().target, c.path);
        EXPECT_EQ(cloud_.requests().back().authorization, std::string("Bearer ") + cases_test::kTestToken);
        EXPECT_EQ(queued(), c.kept ? 1u : 0u);
        const uint64_t mark = cases::api::last_cloud_failure_ms();
        if (c.marked) EXPECT_TRUE(mark != kSentinel && mark != 0);
        else if (c.kept || c.status == 409) EXPECT_EQ(mark, kSentinel);
        else EXPECT_EQ(mark, 0u);
    }
}

TEST_F(DeleteDrain, CaseWithoutServerIdWaitsForItsUpload) {
    queue_case("u1");
    put({sync::CaseTombstone{"u1", std::nullopt}});
    sync::drain_delete_outbox();
    EXPECT_TRUE(deletes().empty());
    EXPECT_EQ(queued(), 1u);

    sync::mark_case_delivered("u1", "srv-u1");
    sync::drain_delete_outbox();
    EXPECT_EQ(deletes(), std::vector<std::string>{"/cases/srv-u1"});
    EXPECT_EQ(queued(), 0u);
}

TEST_F(DeleteDrain, IdsComeFromTheMirrorAndNeverNameTheCollection) {
    {
        auto db = cases::cloud_env()->open_mirror();
        cases::CaseDetail d;
        d.client_uuid = "u2";
        d.external_id = "srv-m";
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
    }
    put({sync::MediaTombstone{"u2", "", "m-9"}});      // an empty id is no id: the mirror's is used
    put({sync::CaseTombstone{"u3", std::string()}});   // nowhere known, not queued: nothing to send
    put({sync::CaseRemoteOnlyTombstone{"u4", ""}});    // refused locally, never "/cases/"
    sync::drain_delete_outbox();
    EXPECT_EQ(deletes(), std::vector<std::string>{"/cases/srv-m/media/m-9"});
    EXPECT_EQ(queued(), 0u);
}

TEST_F(DeleteDrain, RemoteOnlyDeleteOfACaseBackOnTheServerIsDropped) {
    sync::mark_case_delivered("u5", "srv-new");
    put({sync::CaseRemoteOnlyTombstone{"u5", "srv-old"}});
    queue_case("u6");
    put({sync::CaseRemoteOnlyTombstone{"u6", "srv-6"}});
    sync::drain_delete_outbox();
    EXPECT_TRUE(deletes().empty());
    EXPECT_EQ(queued(), 0u);
}

TEST_F(DeleteDrain, AFailureEndsThePass) {
    // Listing order is the folder's: find it, then fail the second one.
    put({sync::VehicleTombstone{"a"}});
    put({sync::VehicleTombstone{"b"}});
    put({sync::VehicleTombstone{"c"}});
    std::vector<std::string> order;
    const auto listed = sync::load_tombstones(*sync::delete_outbox_dir());
    for (auto& e : *listed) {
        order.push_back(std::get<sync::VehicleTombstone>(e.tombstone.v).external_id);
    }
    cloud_.script("DELETE", "/cases/vehicles/" + order[1], {.status = 503});
    sync::drain_delete_outbox();
    EXPECT_EQ(deletes(), (std::vector<std::string>{"/cases/vehicles/" + order[0], "/cases/vehicles/" + order[1]}));
    EXPECT_EQ(queued(), 2u);
    EXPECT_GT(cases::api::last_cloud_failure_ms(), 0u);
}

TEST_F(DeleteDrain, WithoutAccountNothingIsSentAndTheCloudIsNotMarkedOffline) {
    install(false);
    put({sync::MediaTombstone{"u", "srv", "m"}});
    put({sync::VehicleTombstone{"v"}});
    sync::drain_delete_outbox();
    EXPECT_EQ(cloud_.request_count(), 0u);
    EXPECT_EQ(queued(), 2u);
    EXPECT_EQ(cases::api::last_cloud_failure_ms(), 0u);
}

TEST_F(DeleteDrain, EmptyFolderSendsNothing) {
    cases::sync::sync_counts().last_network_failure_ms.store(5);
    sync::drain_delete_outbox();
    EXPECT_EQ(cloud_.request_count(), 0u);
    EXPECT_EQ(cases::api::last_cloud_failure_ms(), 5u);
}

}  // namespace
