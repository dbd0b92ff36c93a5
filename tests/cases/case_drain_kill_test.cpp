// A case drain killed in the middle of a long pass: the cases the server had already accepted
// have left the outbox, all but the last few, so the next start sends again only a handful of
// them. The drain process is this test program itself, run with the child test selected.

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
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "platform/process.hpp"
#include "support/crash_child_env.hpp"
#include "support/deadline.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"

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
        const auto body = nlohmann::json::parse(requests[i].body);
        repeats += accepted.contains(body.at("clientUuid").get<std::string>());
    }
    EXPECT_LE(repeats, kHandful);
    // The pass folded the journal: the map alone holds every case.
    const auto map = *sync::delivered_path();
    EXPECT_EQ(sync::read_json_map(map).size(), static_cast<size_t>(kCases));
    EXPECT_FALSE(std::filesystem::exists(map.parent_path() / sync::kDeliveredJournal));
    cases::set_cloud_env(cases::CloudEnv::system());
}

}  // namespace
