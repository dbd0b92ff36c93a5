// A case drain killed in the middle of a long pass: the cases the server had already accepted
// have left the outbox, all but the last few, so the next start sends again only a handful of
// them; and one killed while the cloud holds a POST it carries out. The drain process is this
// test program itself, run with the child test selected.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "cases/api/account.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/sync_counts.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "platform/process.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/fake_cloud.hpp"
#include "support/held_reply.hpp"
#include "support/private_home.hpp"
#include "support/test_child.hpp"
#include "timed_hold.hpp"

namespace {

namespace crypto = cases::crypto;
namespace sync = cases::sync;
using namespace std::chrono_literals;

constexpr const char* kKeyVariable = "QRV_KILLED_DRAIN_KEY";
constexpr int kCases = 300;
// Accepted by the server before the kill, yet still queued: at most this many.
constexpr size_t kHandful = 10;

// The drain process: one pass over the outbox.
TEST(CaseDrainKillChild, OnePass) {
    const char* key = std::getenv(kKeyVariable);
    if (key == nullptr) GTEST_SKIP() << "runs only as the drain process of the kill test";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    sync::drain_case_outbox();
}

std::set<std::string> queued_cases() {
    std::set<std::string> out;
    const auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
    for (const auto& e : *entries) out.insert(e.payload.client_uuid);
    return out;
}

TEST(CaseDrainKill, AcceptedCasesLeaveTheOutboxAsThePassGoes) {
    test_support::PrivateHome home;
    test_support::FakeCloud cloud;
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    cases::CloudEnv env = test_support::keyed_cloud_env(key);
    env.account = [base = cloud.base_url()] { return cases::api::CloudAccount{base, "kill-token"}; };
    cases::set_cloud_env(env);
    for (int i = 0; i < kCases; ++i) {
        cases::CasePayload p;
        p.client_uuid = fmt::format("case-{:04}", i);
        p.status = "saved";
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }

    platform::SpawnOptions opts;
    opts.argv = {platform::current_exe()->string(), "--gtest_filter=CaseDrainKillChild.*"};
    opts.env_overrides = {{kKeyVariable, test_support::key_hex(key)},
                          {cases::api::kApiBaseVariable, cloud.base_url()},
                          {cases::api::kAccessTokenVariable, "kill-token"}};
    auto child = platform::spawn(opts);
    ASSERT_TRUE(child) << child.error();
    // Killed once the server has a few batches' worth of the cases, long before the pass ends.
    (void)test_support::wait_until(
        [&] { return cloud.case_count() >= 4 * kHandful || !platform::is_running(*child); }, 60s, 1ms);
    ASSERT_TRUE(platform::is_running(*child)) << "the pass ended before the kill";
    ASSERT_TRUE(platform::terminate(*child));  // SIGKILL
    const auto accepted = cloud.cases();
    ASSERT_GE(accepted.size(), 4 * kHandful);
    ASSERT_LT(accepted.size(), static_cast<size_t>(kCases));

    const std::set<std::string> queued = queued_cases();
    size_t accepted_but_queued = 0;
    for (const auto& [uuid, c] : accepted) accepted_but_queued += queued.contains(uuid);
    EXPECT_LE(accepted_but_queued, kHandful);
    EXPECT_EQ(queued.size() + accepted.size() - accepted_but_queued, static_cast<size_t>(kCases));
    // Every case that left the outbox has its server id recorded, in the map or in the journal
    // the killed pass left beside it, which lookups read too.
    for (const auto& [uuid, c] : accepted) {
        if (queued.contains(uuid)) continue;
        EXPECT_EQ(sync::delivered_external_id(uuid), c.external_id) << uuid;
    }

    // The next start sends the rest, and again only those few of the accepted ones.
    const size_t seen = cloud.request_count();
    sync::drain_case_outbox();
    EXPECT_TRUE(queued_cases().empty());
    EXPECT_EQ(cloud.case_count(), static_cast<size_t>(kCases));
    size_t repeats = 0;
    const auto requests = cloud.requests();
    for (size_t i = seen; i < requests.size(); ++i) {
        // The cases the killed pass listed are asked about before they go again.
        if (requests[i].method != "POST") continue;
        const auto body = nlohmann::json::parse(requests[i].body);
        repeats += accepted.contains(body.at("clientUuid").get<std::string>());
    }
    EXPECT_LE(repeats, kHandful);
    // The pass folded the journal: the map alone holds every case.
    const auto map = *sync::delivered_path();
    EXPECT_EQ(sync::read_json_map(map).size(), static_cast<size_t>(kCases));
    EXPECT_FALSE(std::filesystem::exists(map.parent_path() / sync::kDeliveredJournal));
    sync::disarm_retry();
    cases::set_cloud_env(cases::CloudEnv::system());
}

// A pass killed while the cloud holds the POST of a case, which the cloud stores all the same,
// at once or only after the next start: the case, deleted here while its upload was under way or
// after the kill, waits counted at the next start until the cloud can no longer store it, then
// the deletion asks by itself and the case leaves the cloud.
TEST(CaseDrainKill, ACaseDeletedAfterItsUploadWasCutOffLeavesTheCloud) {
    constexpr const char* kCase = "case-cut-off";
    constexpr const char* kProblem = "problem-of-the-cut-off-case";
    struct Case {
        const char* what;
        bool deleted_in_flight;
        bool stored_late;
    };
    const Case table[] = {
        {"stored at once, deleted while the upload was under way", true, false},
        {"stored at once, deleted after the kill", false, false},
        {"stored only after the next start", false, true},
    };
    constexpr auto kBound = std::chrono::seconds(3);
    sync::set_unanswered_bound(kBound);
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        test_support::PrivateHome home;
        test_support::FakeCloud cloud;
        cloud.derive_vehicles_from_cases();
        crypto::SecretKey key;
        crypto::random_bytes(key.data(), key.size());
        cases::CloudEnv env = test_support::keyed_cloud_env(key);
        env.account = [base = cloud.base_url()] { return cases::api::CloudAccount{base, "kill-token"}; };
        cases::set_cloud_env(env);
        cases::CasePayload p;
        p.client_uuid = kCase;
        p.status = "saved";
        p.plate = "ABC1D23";
        p.problem = cases::ProblemPayload{kProblem, "Falha", std::nullopt};
        ASSERT_TRUE(sync::enqueue_case_payload(p));
        auto in_cloud = [&] {
            const auto problem = cloud.problem(kProblem);
            return cloud.cases().contains(kCase) || (problem && !(*problem)["diagnostics"].empty());
        };
        // The browser's deletion of the case: its tombstone, then its queued record.
        auto delete_case = [&] {
            ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{kCase, std::nullopt}}));
            std::filesystem::remove(*sync::case_record_path(*sync::case_outbox_dir(), kCase));
        };
        auto tombstones = [] { return sync::load_tombstones(*sync::delete_outbox_dir())->size(); };

        test_support::HeldReply upload(c.stored_late ? test_support::FakeCloud::Reply{.apply_late = true}
                                                     : test_support::FakeCloud::Reply{.apply = true});
        cloud.script("POST", "/cases", upload.reply());
        test_support::TestChild drain("CaseDrainKillChild.OnePass",
                                      {{kKeyVariable, test_support::key_hex(key)},
                                       {cases::api::kApiBaseVariable, cloud.base_url()},
                                       {cases::api::kAccessTokenVariable, "kill-token"}});
        ASSERT_TRUE(drain.started()) << drain.started().error();
        ASSERT_TRUE(test_support::wait_until([&] { return upload.held(); }));
        ASSERT_EQ(in_cloud(), !c.stored_late);
        if (c.deleted_in_flight) delete_case();
        ASSERT_TRUE(drain.kill());
        if (!c.stored_late) upload.release();
        if (!c.deleted_in_flight) delete_case();
        EXPECT_EQ(sync::publish_pending_changes(), 1u);

        // The look-up's answer is what the cloud holds once the test lets it go.
        cases_test::TimedHold lookup({.apply_late = true});
        cloud.script("GET", "/cases/vehicles", lookup.reply());
        const auto start = cases_test::TimedHold::Clock::now();
        sync::startup_sync_run({}, {});
        EXPECT_EQ(tombstones(), 1u) << "the deletion settled while the cloud could still store the case";
        EXPECT_EQ(sync::sync_counts().pending_changes.load(), 1u);
        if (c.stored_late) {
            upload.release();
            ASSERT_TRUE(test_support::wait_until(in_cloud));
        }
        ASSERT_TRUE(test_support::wait_until([&] { return lookup.held(); })) << "the deletion never asked again";
        EXPECT_GE(lookup.came_at() - start, kBound) << "asked while the cloud could still store the case";
        lookup.release();
        EXPECT_TRUE(test_support::wait_until([&] { return !in_cloud() && tombstones() == 0; }));
        EXPECT_TRUE(test_support::wait_until([] { return sync::publish_pending_changes() == 0; }));
        sync::disarm_retry();
        cases::set_cloud_env(cases::CloudEnv::system());
    }
    sync::set_unanswered_bound(sync::kUnansweredBound);
}

}  // namespace
