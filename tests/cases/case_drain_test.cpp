// The case outbox end to end against the fake cloud: a saved payload is sealed into the
// outbox, merged with one already queued, posted with its exact bytes, and the server's id
// lands in the delivered-cases map and the mirror; plate changes hold cases back; each answer
// leaves the record where it belongs.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "cases/api/failure_marker.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cloud_fixture.hpp"
#include "map_writes.hpp"
#include "util/atomic_file.hpp"

namespace {

using cases::CapturePayload;
using cases::CasePayload;
using Reply = test_support::FakeCloud::Reply;
namespace sync = cases::sync;
namespace crypto = cases::crypto;

CasePayload payload(std::string uuid, std::optional<std::string> plate = "ABC-1234") {
    CasePayload p;
    p.client_uuid = std::move(uuid);
    p.status = "saved";
    p.plate = std::move(plate);
    p.vehicle_km = -5;
    p.symptom = "falha \"no\" motor";
    p.captures.push_back({"cap-1", "screenshot", R"({"b":[1,2.50],"a":null})", "2026-01-02T03:04:05Z"});
    return p;
}

class CaseDrain : public cases_test::CloudTest {
protected:
    std::vector<std::filesystem::path> outbox_files() {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(*sync::case_outbox_dir())) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> posted_uuids() {
        std::vector<std::string> out;
        for (const auto& r : cloud_.requests()) {
            if (r.method != "POST" || r.target != "/cases") continue;
            if (auto p = CasePayload::from_json(r.body)) out.push_back(p->client_uuid);
        }
        return out;
    }
};

TEST_F(CaseDrain, SavedPayloadReachesTheServerWithItsExactBytes) {
    // The mirror knows the case without a server id yet.
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        cases::CaseDetail d;
        d.client_uuid = "case-1";
        d.status = "saved";
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
    }
    ASSERT_TRUE(sync::enqueue_case_payload(payload("case-1")));
    // A later save of the same case adds a capture and replaces the first one's drawing.
    CasePayload second = payload("case-1");
    second.captures[0].annotations = "[true]";
    second.captures.push_back({"cap-2", "background", std::nullopt, std::nullopt});
    second.symptom.reset();
    ASSERT_TRUE(sync::enqueue_case_payload(second));

    // The file is the sealed payload and nothing else.
    const auto files = outbox_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "case-1.json");
    const std::string expected =
        R"({"clientUuid":"case-1","status":"saved","plate":"ABC-1234","vehicleKm":-5,"captures":[)"
        R"({"clientUuid":"cap-1","kind":"screenshot","annotations":[true],"capturedAt":"2026-01-02T03:04:05Z"},)"
        R"({"clientUuid":"cap-2","kind":"background"}]})";
    auto raw = util::read_file(files[0], 1 << 20);
    ASSERT_TRUE(raw);
    auto plain = crypto::unseal_with(key_, crypto::ByteView(reinterpret_cast<const uint8_t*>(raw->data()), raw->size()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(plain->begin(), plain->end()), expected);

    sync::drain_case_outbox();

    const auto reqs = cloud_.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/cases");
    EXPECT_EQ(reqs[0].body, expected);
    EXPECT_EQ(reqs[0].content_type, "application/json");
    EXPECT_EQ(reqs[0].authorization, "Bearer tok-123");
    EXPECT_TRUE(outbox_files().empty());
    EXPECT_EQ(sync::delivered_external_id("case-1"), "srv-1");
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    EXPECT_EQ(cases::mirror::case_external_id_on(*db, "case-1"), "srv-1");
}

TEST_F(CaseDrain, PlateChangeHoldsTheCaseBackUntilSent) {
    ASSERT_TRUE(sync::enqueue_case_payload(payload("held", "abc 1234")));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("free", "XYZ9999")));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("noplate", std::nullopt)));
    ASSERT_TRUE(sync::queue_vehicle_op({"veh-1", "ABC-1234", "OLD-0001", "Fiat", "Uno", ""}));
    // A pending edit that keeps its plate holds nothing back.
    ASSERT_TRUE(sync::queue_vehicle_op({"veh-2", "xyz-9999", "XYZ 9999", "", "", ""}));

    sync::drain_case_outbox();
    auto sent = posted_uuids();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"free", "noplate"}));
    EXPECT_TRUE(sync::has_queued_case("held"));

    sync::drain_vehicle_outbox();  // the plate change leaves the vehicle outbox
    sync::drain_case_outbox();
    EXPECT_FALSE(sync::has_queued_case("held"));
    EXPECT_EQ(cloud_.case_count(), 3u);
}

TEST_F(CaseDrain, EachAnswerLeavesTheRecordWhereItBelongs) {
    struct Case {
        const char* what;
        Reply reply;
        bool later_sent;    // the case queued behind it is sent in the same pass
        bool marks;         // the failure mark is set
    };
    const Case cases[] = {
        {"401", {.status = 401}, false, false},
        {"403", {.status = 403}, false, false},
        {"429", {.status = 429}, false, false},
        {"400 with code", {.status = 400, .body = R"({"error":"quota_exceeded"})"}, true, false},
        {"409 without code", {.status = 409, .body = "conflict"}, true, false},
        {"404", {.status = 404}, true, false},
        {"422", {.status = 422}, true, false},
        {"500", {.status = 500}, false, false},
        {"503", {.status = 503}, false, false},
        {"time-out", {.delay_ms = 2500}, false, true},
        {"dropped", {.drop = true}, false, true},
        {"201 without externalId", {.status = 201, .body = R"({"clientUuid":"a","status":"saved"})"}, false, false},
        {"200 not JSON", {.status = 200, .body = "<html>"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& f : outbox_files()) std::filesystem::remove(f);
        cases::api::clear_cloud_failure();
        // Listing order is the folder's; find which file comes first and script its answer.
        ASSERT_TRUE(sync::enqueue_case_payload(payload("a")));
        ASSERT_TRUE(sync::enqueue_case_payload(payload("b")));
        auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
        ASSERT_TRUE(entries && entries->size() == 2);
        const std::string first = (*entries)[0].payload.client_uuid;
        const std::string second = (*entries)[1].payload.client_uuid;
        cloud_.script("POST", "/cases", c.reply);
        // A case an earlier row left unanswered is asked about before it goes again: the POSTs
        // alone are counted.
        const size_t before = posted_uuids().size();

        sync::drain_case_outbox();

        EXPECT_TRUE(sync::has_queued_case(first));
        EXPECT_EQ(!sync::has_queued_case(second), c.later_sent);
        EXPECT_EQ(posted_uuids().size() - before, c.later_sent ? 2u : 1u);
        EXPECT_EQ(cases::api::last_cloud_failure_ms() != 0, c.marks);
        EXPECT_FALSE(sync::delivered_external_id(first).has_value());
    }
}

TEST_F(CaseDrain, NoTokenOrEmptyOutboxSendsNothing) {
    sync::drain_case_outbox();  // empty: not even the account is needed
    install(false);
    ASSERT_TRUE(sync::enqueue_case_payload(payload("a")));
    cases::api::mark_cloud_failure();
    const uint64_t mark = cases::api::last_cloud_failure_ms();
    sync::drain_case_outbox();
    EXPECT_EQ(cloud_.request_count(), 0u);
    EXPECT_TRUE(sync::has_queued_case("a"));
    EXPECT_EQ(cases::api::last_cloud_failure_ms(), mark);
}

// Ids that differ only in characters a file name cannot hold, or that are too long for one, are
// separate cases: each is queued in its own record and reaches the server once, with its own
// capture, also when one of them waits behind a failed send.
TEST_F(CaseDrain, IdsThatShareNoFileNameStaySeparateCases) {
    const std::string long_id(300, 'X');
    cloud_.script("POST", "/cases", {.status = 503});
    ASSERT_TRUE(sync::enqueue_case_payload(payload("X")));
    sync::drain_case_outbox();
    ASSERT_TRUE(sync::has_queued_case("X"));

    const std::string others[] = {"X.", "X/", long_id, long_id + "."};
    for (const std::string& id : others) {
        CasePayload p = payload(id);
        p.captures = {{"cap-" + id, "screenshot", std::nullopt, std::nullopt}};
        ASSERT_TRUE(sync::enqueue_case_payload(p)) << id;
    }
    EXPECT_EQ(outbox_files().size(), 1 + std::size(others));
    sync::drain_case_outbox();

    EXPECT_TRUE(outbox_files().empty());
    const auto stored = cloud_.cases();
    EXPECT_EQ(stored.size(), 1 + std::size(others));
    for (const auto& [id, c] : stored) {
        SCOPED_TRACE(id);
        EXPECT_EQ(c.posts, 1);
        auto body = CasePayload::from_json(c.body);
        ASSERT_TRUE(body);
        ASSERT_EQ(body->captures.size(), 1u);
        EXPECT_EQ(body->captures[0].client_uuid, id == "X" ? "cap-1" : "cap-" + id);
    }
}

TEST_F(CaseDrain, CaseRewrittenDuringItsPostStaysQueued) {
    using test_support::kPatience;
    install(true, true, 3 * kPatience);  // the held answer is not given up by the client
    ASSERT_TRUE(sync::enqueue_case_payload(payload("a")));
    // The fake cloud holds its answer until the case has been rewritten, however long that takes.
    std::promise<void> rewritten;
    std::shared_future<void> released = rewritten.get_future().share();
    cloud_.script("POST", "/cases",
                  {.status = 201,
                   .body = R"({"externalId":"srv-7","clientUuid":"a","status":"saved"})",
                   .hold = [released] { released.wait_for(2 * kPatience); }});
    std::thread drain([] { sync::drain_case_outbox(); });
    const bool posted = test_support::wait_until([&] { return cloud_.request_count() > 0; });
    CasePayload newer = payload("a");
    newer.captures.push_back({"cap-9", "screenshot", std::nullopt, std::nullopt});
    const bool queued = sync::enqueue_case_payload(newer).has_value();
    rewritten.set_value();
    drain.join();
    ASSERT_TRUE(posted);
    ASSERT_TRUE(queued);
    EXPECT_TRUE(sync::has_queued_case("a"));
    EXPECT_EQ(sync::delivered_external_id("a"), "srv-7");
    sync::drain_case_outbox();
    EXPECT_FALSE(sync::has_queued_case("a"));
    EXPECT_NE(cloud_.cases().at("a").body.find("cap-9"), std::string::npos);
}

// An acknowledged case is settled (its record gone, its server id recorded) a moment after its
// acknowledgement even while the drain waits for the next request: the fake cloud holds the
// second POST until the first case is seen settled.
TEST_F(CaseDrain, AnAcknowledgedCaseIsSettledWhileTheNextRequestIsHeld) {
    using test_support::kPatience;
    install(true, true, 3 * kPatience);  // the held request is not given up by the client
    ASSERT_TRUE(sync::enqueue_case_payload(payload("a")));
    ASSERT_TRUE(sync::enqueue_case_payload(payload("b")));
    auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
    ASSERT_TRUE(entries && entries->size() == 2);
    const std::string first = (*entries)[0].payload.client_uuid;
    auto ack = [](const char* id) { return fmt::format(R"({{"externalId":"{}","clientUuid":"x","status":"saved"}})", id); };
    std::promise<void> let_go;
    std::shared_future<void> released = let_go.get_future().share();
    std::promise<void> second_arrived;
    std::future<void> arrived = second_arrived.get_future();
    cloud_.script("POST", "/cases", {.status = 201, .body = ack("srv-first")});
    cloud_.script("POST", "/cases", {.status = 201, .body = ack("srv-second"), .hold = [released, &second_arrived] {
                                         second_arrived.set_value();
                                         released.wait_for(2 * kPatience);
                                     }});

    std::atomic<bool> drained{false};
    std::thread drain([&] {
        sync::drain_case_outbox();
        drained.store(true);
    });
    // The second request is held first (it may come late on a loaded machine), then the first
    // case is settled while the drain still waits for its answer.
    const bool second_held = arrived.wait_for(kPatience) == std::future_status::ready;
    const bool settled = test_support::wait_until(
        [&] { return !sync::has_queued_case(first) && sync::delivered_external_id(first) == "srv-first"; });
    const bool still_waiting = !drained.load();
    let_go.set_value();
    drain.join();
    EXPECT_TRUE(second_held);
    EXPECT_TRUE(settled) << "the first case waited for the next request's answer";
    EXPECT_TRUE(still_waiting);
    EXPECT_EQ(cloud_.request_count(), 2u);
    EXPECT_TRUE(outbox_files().empty());
}

// A pass over many batches writes the delivered-cases map once, at its end, however many
// batches it settled: the map holds every case ever delivered, so a rewrite per batch would
// make a long drain's disk writes grow with the square of its cases.
TEST_F(CaseDrain, APassWritesTheDeliveredMapOnce) {
    sync::mark_case_delivered("earlier", "srv-0");
    constexpr int kCases = 20;  // more than two batches
    for (int i = 0; i < kCases; ++i) ASSERT_TRUE(sync::enqueue_case_payload(payload(fmt::format("c{:02}", i))));
    const int map_writes = cases_test::delivered_map_writes(config_dir(), [] { sync::drain_case_outbox(); });
    EXPECT_EQ(map_writes, 1);
    EXPECT_TRUE(outbox_files().empty());
    const sync::DeliveredMap map = sync::read_json_map(config_dir() / sync::kDeliveredFile);
    EXPECT_EQ(map.size(), kCases + 1u);
    for (const auto& [uuid, c] : cloud_.cases()) EXPECT_EQ(map.at(uuid), c.external_id) << uuid;
    EXPECT_FALSE(std::filesystem::exists(config_dir() / sync::kDeliveredJournal));
}

}  // namespace
