// A remote wipe killed in the middle of its cases leaves no cloud copy that nothing will delete:
// every case whose server id is gone here has the tombstone that deletes its cloud copy, and a
// second wipe takes up the cases that still have theirs. The wiping process is this test program
// itself, run with the child test selected; it kills itself as it clears the chosen case's
// server id, before that change is committed.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cases/api/account.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/sqlite_api.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cloud_fixture.hpp"
#include "support/crash_child_env.hpp"
#include "support/test_child.hpp"

namespace {

namespace sync = cases::sync;

constexpr const char* kKeyVariable = "QRV_KILLED_WIPE_KEY";
constexpr const char* kKillAtVariable = "QRV_KILLED_WIPE_AT";
constexpr int kCases = 300;  // more than one batch of the wipe
constexpr const char* kVehicle = "veh-1";

std::string case_id(int i) { return fmt::format("c{:03}", i); }
std::string server_id(int i) { return fmt::format("srv-c{:03}", i); }

// The child's count of server ids being cleared, and the one it dies at.
std::atomic<long> g_clearing{0};
long g_kill_at = 0;

void on_update(void*, int op, const char*, const char* table, sqlite3_int64) {
    if (op != SQLITE_UPDATE || std::string_view(table) != "case_details") return;
    if (++g_clearing == g_kill_at) ::kill(::getpid(), SIGKILL);
}

// The wiping process: every mirror connection it opens reports its updates of case records.
TEST(RemoteWipeKillChild, Wipe) {
    const char* key = std::getenv(kKeyVariable);
    const char* at = std::getenv(kKillAtVariable);
    if (key == nullptr || at == nullptr) GTEST_SKIP() << "runs only as the wiping process of the kill test";
    g_kill_at = std::atol(at);
    cases::CloudEnv env = test_support::keyed_cloud_env(test_support::key_from_hex(key));
    env.open_mirror = [open = env.open_mirror]() {
        auto c = open();
        if (c) sqlite3_update_hook(c->handle(), on_update, nullptr);
        return c;
    };
    cases::set_cloud_env(std::move(env));
    (void)sync::wipe_remote();
    _exit(4);  // finished before the kill: the test would prove nothing
}

class RemoteWipeKill : public cases_test::CloudTest, public ::testing::WithParamInterface<int> {
protected:
    // kCases cases known here, in the delivered-cases map and on the server, all under one
    // server vehicle.
    void synced_store() {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(cases::mirror::upsert_vehicle(*db, {{.external_id = kVehicle, .plate = "ABC1D23"}}));
        sync::DeliveredMap delivered;
        for (int i = 0; i < kCases; ++i) {
            cases::CaseDetail d;
            d.client_uuid = case_id(i);
            d.external_id = server_id(i);
            d.status = "saved";
            d.plate = "ABC1D23";
            ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
            ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
            delivered[d.client_uuid] = d.external_id;
            cloud_.put_case_detail(d.external_id, d.to_json());
        }
        ASSERT_TRUE(db->exec("COMMIT"));
        ASSERT_TRUE(sync::write_json_map_atomic(*sync::delivered_path(), delivered));
        cloud_.put_vehicle({{"externalId", kVehicle}, {"plate", "ABC1D23"}});
    }

    // The server ids that CaseRemoteOnly tombstones of the delete outbox delete.
    static std::set<std::string> tombstoned() {
        std::set<std::string> out;
        for (const auto& e : *sync::load_tombstones(*sync::delete_outbox_dir())) {
            if (const auto* t = std::get_if<sync::CaseRemoteOnlyTombstone>(&e.tombstone.v)) out.insert(t->case_external_id);
        }
        return out;
    }
};

TEST_P(RemoteWipeKill, LeavesEveryCloudCopyToATombstoneOrTheNextWipe) {
    const int kill_at = GetParam();
    synced_store();
    test_support::TestChild child("RemoteWipeKillChild.Wipe",
                                  {{kKeyVariable, test_support::key_hex(key_)},
                                   {kKillAtVariable, std::to_string(kill_at)},
                                   {cases::api::kApiBaseVariable, cloud_.base_url()},
                                   {cases::api::kAccessTokenVariable, cases_test::kTestToken}});
    const auto ended = child.wait(test_support::kRunLimit);
    ASSERT_TRUE(ended) << ended.error();
    ASSERT_EQ(ended->signal, SIGKILL) << "exit code " << ended->code;

    // Every case that lost its server id here has the tombstone that deletes its cloud copy.
    const std::set<std::string> queued = tombstoned();
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    int cleared = 0;
    std::vector<std::string> stranded;
    for (const cases::CaseDetail& d : cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All)) {
        if (!d.external_id.empty()) continue;
        ++cleared;
        if (!queued.contains("srv-" + d.client_uuid)) stranded.push_back(d.client_uuid);
    }
    EXPECT_EQ(cleared, kill_at - 1) << "killed at another point than the one chosen";
    EXPECT_TRUE(stranded.empty()) << "local without a tombstone: " << fmt::format("{}", fmt::join(stranded, " "));

    // A second wipe finishes the job: nothing of the account is left in the cloud, and every
    // case is local and forgotten by the delivered-cases map.
    const sync::WipeReport report = sync::wipe_remote();
    EXPECT_FALSE(report.pending);
    EXPECT_EQ(report.kept, 0u);
    std::vector<std::string> left;
    for (int i = 0; i < kCases; ++i) {
        if (cloud_.has_case_detail(server_id(i))) left.push_back(case_id(i));
    }
    EXPECT_TRUE(left.empty()) << "still in the cloud: " << fmt::format("{}", fmt::join(left, " "));
    EXPECT_EQ(cloud_.vehicle_count(), 0u);
    std::vector<std::string> synced;
    for (const cases::CaseDetail& d : cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All)) {
        if (!d.external_id.empty() || sync::delivered_external_id(d.client_uuid)) synced.push_back(d.client_uuid);
    }
    EXPECT_TRUE(synced.empty()) << "still known as synced: " << fmt::format("{}", fmt::join(synced, " "));
}

// Killed midway through the first batch, at the first case of the second batch (the first one
// done, the second forgotten in the delivered-cases map), and at the last case.
INSTANTIATE_TEST_SUITE_P(KillPoints, RemoteWipeKill, ::testing::Values(100, 257, kCases));

}  // namespace
