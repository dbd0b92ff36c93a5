// Crash safety of the case drain: 200 queued cases, a drain process killed (SIGKILL) at random
// moments and started again until it finishes. At every stop each record file in the outbox
// still opens as a whole payload and the delivered-cases map is whole; at the end every case
// is known to the fake cloud (once: cases are keyed by client uuid), the outbox is empty and
// the delivered map holds the server's id of every case.
//
// The drain process is this test program itself, run with the child test selected and the
// environment telling it where to work.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "cases/api/account.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/seal.hpp"
#include "cases/crypto/sodium.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "platform/process.hpp"
#include "support/crash_child_env.hpp"
#include "support/fake_cloud.hpp"
#include "support/private_home.hpp"
#include "util/atomic_file.hpp"

namespace {

namespace crypto = cases::crypto;
namespace sync = cases::sync;

constexpr const char* kKeyVariable = "QRV_CRASH_DRAIN_KEY";
constexpr int kCases = 200;

// The sealing, the mirror and the time limit of one drain process; the account comes from the
// account store (the environment variables set by the parent).
void install_env(const crypto::SecretKey& key) {
    cases::CloudEnv env = test_support::keyed_cloud_env(key);
    env.sync_timeout = std::chrono::milliseconds(5000);
    cases::set_cloud_env(std::move(env));
}

// The drain process: drains until the outbox is empty.
TEST(CaseDrainCrashChild, DrainUntilEmpty) {
    const char* key = std::getenv(kKeyVariable);
    if (key == nullptr) GTEST_SKIP() << "runs only as the drain process of the crash test";
    install_env(test_support::key_from_hex(key));
    for (int pass = 0; pass < 1000; ++pass) {
        auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
        ASSERT_TRUE(entries);
        if (entries->empty()) return;
        sync::drain_case_outbox();
    }
    FAIL() << "the outbox did not empty";
}

// Every record file opens whole, and the delivered map is a whole JSON object.
void expect_whole_files(const std::filesystem::path& config) {
    for (const auto& e : std::filesystem::directory_iterator(config / sync::kCaseOutboxDir)) {
        if (!sync::is_record_name(e.path())) continue;
        auto text = sync::open_sealed_file(e.path(), sync::kMaxCasePayloadBytes);
        ASSERT_TRUE(text) << "half-written record " << e.path();
        EXPECT_TRUE(cases::CasePayload::from_json(*text)) << e.path();
    }
    const auto map = config / sync::kDeliveredFile;
    if (std::filesystem::exists(map)) {
        auto text = util::read_file(map, 1 << 24);
        ASSERT_TRUE(text);
        EXPECT_TRUE(nlohmann::json::parse(*text, nullptr, false).is_object()) << "damaged delivered map";
    }
}

TEST(CaseDrainCrash, KilledDrainsLoseNothing) {
    test_support::PrivateHome home;
    test_support::FakeCloud cloud;
    crypto::SecretKey key;
    crypto::random_bytes(key.data(), key.size());
    install_env(key);

    std::set<std::string> uuids;
    for (int i = 0; i < kCases; ++i) {
        cases::CasePayload p;
        p.client_uuid = fmt::format("case-{:04}", i);
        p.status = "saved";
        p.plate = fmt::format("AAA{:04}", i);
        p.captures.push_back({"cap-" + p.client_uuid, "screenshot", R"({"markers":[1,2,3]})", std::nullopt});
        ASSERT_TRUE(sync::enqueue_case_payload(p));
        uuids.insert(p.client_uuid);
    }
    const auto config = sync::delivered_path()->parent_path();

    platform::SpawnOptions opts;
    opts.argv = {platform::current_exe()->string(), "--gtest_filter=CaseDrainCrashChild.*"};
    opts.env_overrides = {{kKeyVariable, test_support::key_hex(key)},
                          {cases::api::kApiBaseVariable, cloud.base_url()},
                          {cases::api::kAccessTokenVariable, "crash-token"}};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay_ms(2, 40);  // well inside one full drain of the queue
    int kills = 0;
    bool finished = false;
    for (int round = 0; round < 400 && !finished; ++round) {
        auto child = platform::spawn(opts);
        ASSERT_TRUE(child) << child.error();
        // After enough kills the last run goes to its end.
        const bool last = kills >= 40;
        auto ended = platform::wait_for(*child, std::chrono::milliseconds(last ? 120'000 : delay_ms(rng)));
        ASSERT_TRUE(ended);
        if (!*ended) {
            ::kill(child->pid(), SIGKILL);
            ++kills;
        }
        auto status = platform::reap(*child);
        ASSERT_TRUE(status);
        if (status->exited_normally()) {
            ASSERT_EQ(status->code, 0);
            finished = true;
        }
        expect_whole_files(config);
    }
    ASSERT_TRUE(finished);
    EXPECT_GT(kills, 0);

    install_env(key);
    EXPECT_TRUE(sync::read_case_outbox(config / sync::kCaseOutboxDir)->empty());
    const auto server = cloud.cases();
    ASSERT_EQ(server.size(), uuids.size());
    const sync::DeliveredMap delivered = sync::read_json_map(config / sync::kDeliveredFile);
    for (const std::string& u : uuids) {
        ASSERT_TRUE(server.contains(u)) << u;
        EXPECT_EQ(delivered.at(u), server.at(u).external_id) << u;
    }
    RecordProperty("kills", kills);
}

}  // namespace
