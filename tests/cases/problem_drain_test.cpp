// The problem drain's edits of problems the server has not named yet: it names them itself by the
// detail of their vehicle once the cloud has a case of the problem, keeps them while a case can
// still get there, and drops them once none can or the cloud answers that the problem is gone;
// a look-up that fails for one vehicle holds back that vehicle's edits alone.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "cases/api/failure_marker.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/problem_drain.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cloud_fixture.hpp"
#include "support/deadline.hpp"

namespace {

namespace sync = cases::sync;
using nlohmann::json;
using Reply = test_support::FakeCloud::Reply;
using ::testing::UnorderedElementsAre;

using namespace std::chrono_literals;

class ProblemDrain : public cases_test::CloudTest {
protected:
    // A case filed here under the problem `problem_uuid` of the vehicle with `plate`: under the
    // server's vehicle `server_vehicle` when given, else under a vehicle filed here.
    static void file_case(const std::string& case_uuid, const std::string& problem_uuid, const std::string& plate,
                          const std::optional<std::string>& server_vehicle = std::nullopt) {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        if (server_vehicle) {
            ASSERT_TRUE(cases::mirror::upsert_vehicle(*db, {{.external_id = *server_vehicle, .plate = plate}}));
        }
        cases::CaseDetail d;
        d.client_uuid = case_uuid;
        d.status = "saved";
        d.plate = plate;
        d.problem_client_uuid = problem_uuid;
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
    }
    static void queue_case(const std::string& case_uuid) {
        cases::CasePayload p;
        p.client_uuid = case_uuid;
        p.status = "saved";
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    // The cloud's vehicle `id` with the plate, its problem `server` named after `problem_uuid`.
    void cloud_vehicle(const std::string& id, const std::string& plate, const std::string& server,
                       const std::string& problem_uuid) {
        const json problem = {{"externalId", server}, {"clientUuid", problem_uuid}, {"label", "old"}, {"status", "open"}};
        cloud_.put_vehicle({{"externalId", id}, {"plate", plate}},
                           json{{"externalId", id}, {"plate", plate}, {"problems", {problem}}});
    }
    // The requests since `before`: the GETs and the POSTs, by target.
    std::pair<std::vector<std::string>, std::vector<std::string>> sent_since(size_t before) const {
        std::pair<std::vector<std::string>, std::vector<std::string>> out;
        const auto requests = cloud_.requests();
        for (size_t i = before; i < requests.size(); ++i) {
            (requests[i].method == "GET" ? out.first : out.second).push_back(requests[i].target);
        }
        return out;
    }
};

// Where the problem's one case stands, what the cloud answers, and what becomes of its edits.
TEST_F(ProblemDrain, EditsWaitingForTheirProblemsServerIdGoOutWaitOrAreDropped) {
    enum class Stand : uint8_t { Delivered, Queued, NeitherAnyMore };
    enum class Outcome : uint8_t { Sent, Kept, Dropped };
    struct Case {
        const char* name;
        bool server_vehicle;  // the mirror files the case under the server's vehicle
        Stand stand;
        std::optional<std::pair<std::string, Reply>> scripted;  // a GET's path, and its reply
        std::vector<std::string> asked;                         // the GETs, in order
        Outcome outcome;
        bool away = false;  // the cloud is marked unreachable
    };
    const std::string detail = "/cases/vehicles/veh";
    const std::string list = "/cases/vehicles?page=0&placa=AAA1";
    const Case table[] = {
        {"a vehicle filed here", false, Stand::Delivered, std::nullopt, {list, detail}, Outcome::Sent},
        {"a vehicle the server named", true, Stand::Delivered, std::nullopt, {detail}, Outcome::Sent},
        {"a case still to be delivered", false, Stand::Queued, std::nullopt, {}, Outcome::Kept},
        {"no case left that can reach the cloud", false, Stand::NeitherAnyMore, std::nullopt, {}, Outcome::Dropped},
        {"the detail cut off", true, Stand::Delivered, std::pair{detail, Reply{.drop = true}}, {detail}, Outcome::Kept,
         true},
        {"a server fault", true, Stand::Delivered, std::pair{detail, Reply{.status = 503}}, {detail}, Outcome::Kept},
        {"an unreadable detail", true, Stand::Delivered, std::pair{detail, Reply{.body = "{"}}, {detail},
         Outcome::Kept},
        {"the vehicle gone", true, Stand::Delivered, std::pair{detail, Reply{.status = 404}}, {detail},
         Outcome::Dropped},
        {"the problem gone from its vehicle", true, Stand::Delivered,
         std::pair{detail, Reply{.body = R"({"externalId":"veh","plate":"AAA1","problems":[]})"}}, {detail},
         Outcome::Dropped},
        {"no vehicle with the plate", false, Stand::Delivered,
         std::pair{std::string("/cases/vehicles"), Reply{.body = R"({"vehicles":[],"hasNext":false})"}}, {list},
         Outcome::Dropped},
    };
    const auto dir = *sync::problem_outbox_dir();
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        ++n;
        for (const char* folder : {"cases-outbox", "cases-problem-outbox"}) std::filesystem::remove_all(config_dir() / folder);
        cases::api::clear_cloud_failure();
        const std::string uuid = fmt::format("c{}", n), problem_uuid = fmt::format("u{}", n);
        const std::string local = "local-p-" + problem_uuid, server = fmt::format("p{}", n);
        {
            auto db = cases::cloud_env()->open_mirror();
            ASSERT_TRUE(db);
            ASSERT_TRUE(cases::mirror::run_statement(*db, "DELETE FROM vehicles"));
        }
        file_case(uuid, problem_uuid, "AAA1", c.server_vehicle ? std::optional<std::string>("veh") : std::nullopt);
        if (c.stand == Stand::Delivered) sync::mark_case_delivered(uuid, "srv-" + uuid);
        if (c.stand == Stand::Queued) queue_case(uuid);
        cloud_vehicle("veh", "AAA1", server, problem_uuid);
        if (c.scripted) cloud_.script("GET", c.scripted->first, c.scripted->second);
        ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{local, "new"}}));
        ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{local, "resolved", "fixed"}}));
        const size_t before = cloud_.request_count();

        sync::drain_problem_outbox();

        const auto [asked, posted] = sent_since(before);
        EXPECT_EQ(asked, c.asked);
        if (c.outcome == Outcome::Sent) {
            EXPECT_THAT(posted, UnorderedElementsAre("/cases/problems/" + server + "/label",
                                                     "/cases/problems/" + server + "/status"));
        } else {
            EXPECT_TRUE(posted.empty());
        }
        const sync::ProblemOp label{sync::ProblemLabelOp{local, "new"}};
        const sync::ProblemOp status{sync::ProblemStatusOp{local, "resolved", "fixed"}};
        if (c.outcome == Outcome::Kept) {
            EXPECT_THAT(sync::pending_problem_ops(), UnorderedElementsAre(label, status)) << "kept under the local id";
        } else {
            EXPECT_TRUE(sync::pending_problem_ops().empty());
        }
        // The problem counts while its edits are kept, beside its case when that is queued.
        EXPECT_EQ(sync::scan_outboxes(), (c.outcome == Outcome::Kept ? 1u : 0u) + (c.stand == Stand::Queued ? 1u : 0u));
        EXPECT_EQ(cases::api::last_cloud_failure_ms() != 0, c.away);
    }
}

// The cloud's plate search lists the longer plates that hold the plate too, 50 a page: the
// vehicle with exactly the plate of a vehicle filed here may stand on any page. Its problem is
// named from the whole search, and a search that fails or is cut short on a later page keeps the
// edit for a later pass instead of dropping it.
TEST_F(ProblemDrain, NamingAProblemReadsEveryPageOfItsPlatesSearch) {
    enum class Outcome : uint8_t { Sent, Kept, Dropped };
    constexpr uint32_t kLonger = 120;  // vehicles whose plates hold "AAA1": pages 0 to 2
    const auto page = [](uint32_t n) { return fmt::format("/cases/vehicles?page={}&placa=AAA1", n); };
    const auto pages = [&](uint32_t count) {
        std::vector<std::string> out;
        for (uint32_t n = 0; n < count; ++n) out.push_back(page(n));
        return out;
    };
    json first_page = {{"vehicles", json::array()}, {"page", 0}, {"hasNext", true}};
    for (uint32_t i = 0; i < 50; ++i) {
        first_page["vehicles"].push_back({{"externalId", fmt::format("long-{}", i)}, {"plate", fmt::format("AAA1{}", i)}});
    }
    const Reply endless = {.body = R"({"vehicles":[],"hasNext":true})"};
    struct Case {
        const char* name;
        bool exact = true;            // the cloud has a vehicle with exactly the plate, after the others
        std::vector<Reply> scripted;  // the replies to the searches' first pages, in order
        std::vector<std::string> asked;
        Outcome outcome;
        bool away = false;
    };
    std::vector<std::string> through_last = pages(3);
    through_last.push_back("/cases/vehicles/veh");
    // The vehicle with the plate, once put, stays in the cloud for the rows after.
    const Case table[] = {
        {"no vehicle with exactly the plate on any page", false, {}, pages(3), Outcome::Dropped},
        {"the plate's vehicle on the last page", true, {}, through_last, Outcome::Sent},
        {"a later page fails", true, {{.body = first_page.dump()}, {.status = 503}}, pages(2), Outcome::Kept},
        {"a later page cut off", true, {{.body = first_page.dump()}, {.drop = true}}, pages(2), Outcome::Kept, true},
        {"the search cut short at the page cap", false,
         std::vector<Reply>(sync::kMaxVehiclePages, endless), pages(sync::kMaxVehiclePages), Outcome::Kept},
    };
    sync::set_retry_timings({10min, 10min});  // the later pass a kept edit asks for waits for the test
    cloud_.match_plates_within(true);
    for (uint32_t i = 0; i < kLonger; ++i) {
        const std::string id = fmt::format("long-{}", i), plate = fmt::format("AAA1{}", i);
        cloud_.put_vehicle({{"externalId", id}, {"plate", plate}}, json{{"externalId", id}, {"plate", plate}, {"problems", json::array()}});
    }
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        ++n;
        std::filesystem::remove_all(config_dir() / "cases-problem-outbox");
        cases::api::clear_cloud_failure();
        const std::string uuid = fmt::format("c{}", n), problem_uuid = fmt::format("u{}", n);
        const std::string local = "local-p-" + problem_uuid, server = fmt::format("p{}", n);
        file_case(uuid, problem_uuid, "AAA1");
        sync::mark_case_delivered(uuid, "srv-" + uuid);
        if (c.exact) cloud_vehicle("veh", "AAA1", server, problem_uuid);
        for (const Reply& r : c.scripted) cloud_.script("GET", "/cases/vehicles", r);
        ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{local, "new"}}));
        const size_t before = cloud_.request_count();

        sync::drain_problem_outbox();

        const auto [asked, posted] = sent_since(before);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(posted, c.outcome == Outcome::Sent ? std::vector<std::string>{"/cases/problems/" + server + "/label"}
                                                     : std::vector<std::string>{});
        const sync::ProblemOp label{sync::ProblemLabelOp{local, "new"}};
        EXPECT_EQ(sync::pending_problem_ops(),
                  c.outcome == Outcome::Kept ? std::vector<sync::ProblemOp>{label} : std::vector<sync::ProblemOp>{});
        EXPECT_EQ(cases::api::last_cloud_failure_ms() != 0, c.away);
        sync::disarm_retry();
    }
}

// A vehicle whose detail fails holds back the edits of its own problem only: the other
// vehicle's problem is named and its edit goes out, as does the edit of a problem the cloud named
// long ago, and the cloud is not marked away for it. A later pass that the drain asks for itself
// sends the edit held back.
TEST_F(ProblemDrain, AFailingDetailOfOneVehicleHoldsBackOnlyTheEditsThatNeedIt) {
    sync::disarm_retry();
    sync::set_retry_timings({10min, 10min});  // the drain's own later pass waits for the test
    for (const char* v : {"a", "b"}) {
        const std::string vehicle = fmt::format("veh-{}", v), plate = fmt::format("PLT{}", v);
        file_case(fmt::format("c{}", v), fmt::format("u{}", v), plate, vehicle);
        sync::mark_case_delivered(fmt::format("c{}", v), fmt::format("srv-c{}", v));
        cloud_vehicle(vehicle, plate, fmt::format("p{}", v), fmt::format("u{}", v));
        ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{fmt::format("local-p-u{}", v), "new"}}));
    }
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"p-old", "renamed"}}));
    cloud_.script("GET", "/cases/vehicles/veh-a", {.status = 503});
    size_t before = cloud_.request_count();

    sync::drain_problem_outbox();
    EXPECT_THAT(sent_since(before).second, UnorderedElementsAre("/cases/problems/pb/label", "/cases/problems/p-old/label"));
    EXPECT_EQ(sync::pending_problem_ops(), (std::vector<sync::ProblemOp>{{sync::ProblemLabelOp{"local-p-ua", "new"}}}));
    EXPECT_EQ(sync::scan_outboxes(), 1u);
    EXPECT_EQ(cases::api::last_cloud_failure_ms(), 0u);
    EXPECT_FALSE(sync::retry_armed());

    // The held edit is not left for the next save: the drain's own later pass sends it.
    before = cloud_.request_count();
    sync::set_retry_timings({20ms, 20ms});
    EXPECT_TRUE(test_support::wait_until([] { return sync::pending_problem_ops().empty(); }))
        << "the held edit waited for another pass";
    EXPECT_EQ(sent_since(before).second, std::vector<std::string>{"/cases/problems/pa/label"});
    EXPECT_EQ(sync::scan_outboxes(), 0u);
    EXPECT_FALSE(sync::retry_armed());
}

}  // namespace
