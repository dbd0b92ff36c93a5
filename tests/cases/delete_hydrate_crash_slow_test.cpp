// Crash safety of the delete drain and of the hydration: a process running them is killed
// (SIGKILL) at random moments and started again until it finishes. Nothing local is lost, no
// case that still exists here ever receives a deletion, every tombstone file stays whole, and
// the queues resume where they stopped.
//
// The worker process is this test program itself, run with the child test selected and the
// environment telling it its role and key.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "cases/api/account.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/hydrate.hpp"
#include "platform/process.hpp"
#include "support/crash_child_env.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"
#include "util/atomic_file.hpp"

namespace {

namespace crypto = cases::crypto;
namespace sync = cases::sync;

constexpr const char* kKeyVariable = "QRV_CRASH_DELETE_KEY";
constexpr const char* kRoleVariable = "QRV_CRASH_DELETE_ROLE";
constexpr int kCases = 80;

// Called by both the test process and each worker with the same key, so both open the same mirror.
// The key has to come from outside: a worker that made its own could not read what the parent
// wrote.
void install_env(const crypto::SecretKey& key) {
    cases::CloudEnv env = test_support::keyed_cloud_env(key);
    env.sync_timeout = std::chrono::milliseconds(5000);
    cases::set_cloud_env(std::move(env));
}

size_t queued_tombstones() { return sync::load_tombstones(*sync::delete_outbox_dir())->size(); }

// The worker process: its role until done.
TEST(DeleteHydrateCrashChild, RunUntilDone) {
    const char* key = std::getenv(kKeyVariable);
    const char* role = std::getenv(kRoleVariable);
    // An ordinary run of the whole test program has neither variable set, so this test skips
    // itself there.
    if (key == nullptr || role == nullptr) GTEST_SKIP() << "runs only as the worker process of the crash test";
    install_env(test_support::key_from_hex(key));
    if (std::string_view(role) == "delete") {
        // The bound of 1000 passes turns a queue that never empties into a failed assertion
        // instead of an endless loop.
        for (int pass = 0; pass < 1000 && queued_tombstones() > 0; ++pass) sync::drain_delete_outbox();
        ASSERT_EQ(queued_tombstones(), 0u);
        return;
    }
    auto [tx, rx] = util::make_channel<sync::HydrateReport>();
    sync::hydrate_local_store(std::move(tx), std::make_shared<std::atomic<bool>>(false));
    sync::HydrateReport last;
    // Reads the reports after hydration has returned and keeps just the final one. Anything other
    // than HydrateDone fails the assertion, which gives the worker a nonzero exit code that
    // run_killed checks.
    for (auto r = rx.try_recv(); r.has_value(); r = rx.try_recv()) last = std::move(*r.value);
    ASSERT_TRUE(std::holds_alternative<sync::HydrateDone>(last));
}

// The same number gives the same record, so tests rebuild a case instead of storing it: 7 becomes
// case-007 and srv-007. An empty external_id marks a case the server does not know.
cases::CaseDetail make_case(int i, bool synced) {
    cases::CaseDetail d;
    d.client_uuid = fmt::format("case-{:03}", i);
    d.external_id = synced ? fmt::format("srv-{:03}", i) : "";
    d.status = "saved";
    d.plate = fmt::format("P{:03}", i);
    d.symptom = fmt::format("symptom {}", i);
    return d;
}

class DeleteHydrateCrash : public ::testing::Test {
protected:
    void SetUp() override {
        crypto::random_bytes(key_.data(), key_.size());
        install_env(key_);
        config_ = sync::delivered_path()->parent_path();
    }

    // Runs the role in child processes, killed at random until one run ends on its own.
    int run_killed(const char* role, const std::function<void()>& check) {
        platform::SpawnOptions opts;
        // The filter selects the child test alone; without it, the worker would run the crash
        // tests too and start workers of its own.
        opts.argv = {platform::current_exe()->string(), "--gtest_filter=DeleteHydrateCrashChild.*"};
        opts.env_overrides = {{kKeyVariable, test_support::key_hex(key_)},
                              {kRoleVariable, role},
                              {cases::api::kApiBaseVariable, cloud_.base_url()},
                              {cases::api::kAccessTokenVariable, "crash-token"}};
        // The fixed seed repeats the sequence of delays, though where in its work a worker is hit
        // still depends on timing.
        std::mt19937 rng(777);
        std::uniform_int_distribution<int> delay_ms(5, 120);
        int kills = 0;
        for (int round = 0; round < 200; ++round) {
            auto child = platform::spawn(opts);
            EXPECT_TRUE(child);
            if (!child) return kills;
            // After 15 kills the next worker gets 120 seconds instead of 5 to 120 ms, so the loop
            // can end even if no short run ever finishes the work.
            const bool last = kills >= 15;
            auto ended = platform::wait_for(*child, std::chrono::milliseconds(last ? 120'000 : delay_ms(rng)));
            EXPECT_TRUE(ended);
            // A false result means the wait timed out with the worker still running. A worker that
            // exits just before the signal arrives still counts as a kill, but its normal exit
            // status ends the loop below.
            if (ended && !*ended) {
                ::kill(child->pid(), SIGKILL);
                ++kills;
            }
            auto status = platform::reap(*child);
            // Runs after the reap, when the worker is gone and can no longer change the files, and
            // after every round, so each interrupted state is checked and not just the final one.
            check();
            if (status && status->exited_normally()) {
                EXPECT_EQ(status->code, 0);
                return kills;
            }
        }
        ADD_FAILURE() << "the worker never finished";
        return kills;
    }

    std::vector<cases::CaseDetail> mirror_cases() {
        auto db = cases::cloud_env()->open_mirror();
        return cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All);
    }

    test_support::PrivateHome home_;
    test_support::FakeCloud cloud_;
    crypto::SecretKey key_;
    std::filesystem::path config_;
};

TEST_F(DeleteHydrateCrash, KilledDeleteDrainSendsOnlyWhatWasDeleted) {
    // Even cases were deleted here (their tombstones queued); odd cases stay.
    {
        // The block closes the mirror handle before the first worker starts.
        auto db = cases::cloud_env()->open_mirror();
        for (int i = 0; i < kCases; ++i) {
            const auto d = make_case(i, true);
            cloud_.put_case_detail(d.external_id, d.to_json());
            // The server holds all 80 cases. Case 4 gets a tombstone and no mirror row; case 5
            // gets a mirror row and no tombstone.
            if (i % 2 == 0) ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{d.client_uuid, d.external_id}}));
            else ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        }
    }
    auto whole_tombstones = [&] {
        for (const auto& e : std::filesystem::directory_iterator(config_ / sync::kDeleteOutboxDir)) {
            // Files with another extension are not queued tombstones and are not judged here.
            if (e.path().extension() != ".json") continue;
            auto text = util::read_file(e.path(), 1 << 16);
            ASSERT_TRUE(text);
            EXPECT_TRUE(sync::Tombstone::from_json(*text)) << "damaged tombstone " << e.path();
        }
    };
    const int kills = run_killed("delete", whole_tombstones);
    // With no kill, the worker finished undisturbed and the test proved nothing about crashes.
    EXPECT_GT(kills, 0);
    EXPECT_EQ(queued_tombstones(), 0u);
    for (int i = 0; i < kCases; ++i) {
        const auto d = make_case(i, true);
        EXPECT_EQ(cloud_.has_case_detail(d.external_id), i % 2 == 1) << d.external_id;
    }
    // The log spans all the workers. A repeated DELETE for one case is accepted, since a kill can
    // land between the server's answer and the removal of the tombstone.
    for (const auto& r : cloud_.requests()) {
        ASSERT_EQ(r.method, "DELETE");
        // Drops the "srv-" prefix: "srv-004" gives 4, an even number and so a deleted case.
        const int n = std::stoi(r.segments.back().substr(4));
        EXPECT_EQ(n % 2, 0) << "a deletion reached a case that exists here: " << r.target;
    }
    EXPECT_EQ(mirror_cases().size(), static_cast<size_t>(kCases / 2));
    RecordProperty("kills", kills);
}

TEST_F(DeleteHydrateCrash, KilledHydrationLosesNothingAndResumes) {
    // Local-only cases here; the server holds the others under four vehicles.
    {
        auto db = cases::cloud_env()->open_mirror();
        // Numbers 1000 to 1009 lie outside the server's 0 to 79, so no client_uuid collides.
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, make_case(1000 + i, false)));
    }
    std::map<int, nlohmann::json> problems;
    for (int i = 0; i < kCases; ++i) {
        const auto d = make_case(i, true);
        cloud_.put_case_detail(d.external_id, d.to_json());
        // Case 5 goes to vehicle veh-1; each of the four vehicles lists 20 cases.
        problems[i % 4].push_back({{"externalId", d.external_id}});
    }
    for (const auto& [v, diags] : problems) {
        const std::string id = "veh-" + std::to_string(v);
        cloud_.put_vehicle({{"externalId", id}},
                           nlohmann::json{{"externalId", id}, {"problems", {{{"externalId", "p" + id}, {"diagnostics", diags}}}}});
    }
    auto local_cases_kept = [&] {
        size_t local = 0;
        // Adds one for each row without an external_id. The ten local cases must be there after
        // every kill, however far hydration got.
        for (const auto& d : mirror_cases()) local += d.external_id.empty();
        EXPECT_EQ(local, 10u);
    };
    const int kills = run_killed("hydrate", local_cases_kept);
    EXPECT_GT(kills, 0);
    // 80 hydrated plus 10 local rows. A case inserted twice by a restarted worker would push the
    // count above 90.
    EXPECT_EQ(mirror_cases().size(), static_cast<size_t>(kCases + 10));
    // Hydration may only read from the server, so an upload or deletion by any worker fails here.
    for (const auto& r : cloud_.requests()) EXPECT_EQ(r.method, "GET");
    RecordProperty("kills", kills);
}

}  // namespace
