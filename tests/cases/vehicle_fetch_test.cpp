// The vehicle downloads: the reply records and what makes them malformed, the page walk with
// its cap, the plate query, and the read jobs that correct the server's answers by the work
// still queued here before storing and showing them.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "cases/api/failure_marker.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/problem_drain.hpp"
#include "cases/sync/problem_ops.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "cloud_fixture.hpp"
#include "support/deadline.hpp"
#include "support/held_reply.hpp"

namespace {

namespace sync = cases::sync;
using nlohmann::json;
using Reply = test_support::FakeCloud::Reply;

TEST(VehicleRecords, RepliesThatDoNotRead) {
    // Each body breaks one rule: a null list, an entry without its id, a null count, a year
    // written as a fraction, a year one above the largest 32-bit signed value (2147483647), a
    // repeated key, a null page, a null hasNext, and a second document after the first.
    const char* bad[] = {
        R"({"vehicles":null})",
        R"({"vehicles":[{"plate":"A"}]})",
        R"({"vehicles":[{"externalId":"v","problemCount":null}]})",
        R"({"vehicles":[{"externalId":"v","vehicleYear":2.0}]})",
        R"({"vehicles":[{"externalId":"v","vehicleYear":2147483648}]})",
        R"({"vehicles":[{"externalId":"v","externalId":"w"}]})",
        R"({"page":null})",
        R"({"hasNext":null})",
        R"({} {})",
    };
    for (const char* b : bad) EXPECT_FALSE(sync::VehicleList::from_json(b)) << b;
    // Every field of the reply may be left out, and white space around the document is allowed. An
    // empty object reads as an empty last page.
    auto empty = sync::VehicleList::from_json(" {} ");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->vehicles.empty());
    EXPECT_FALSE(empty->has_next);
    // Null is accepted for the plate and means none, unlike for the count above. An unknown key is
    // skipped, a missing count reads as 0, and a negative year passes because only the type and
    // range are checked.
    auto one = sync::VehicleList::from_json(R"({"vehicles":[{"externalId":"v","plate":null,"vehicleYear":-3}],"x":[1]})");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->vehicles[0].problem_count, 0u);
    EXPECT_EQ(one->vehicles[0].vehicle_year, -3);
    EXPECT_FALSE(one->vehicles[0].plate);

    // A missing list and a null list differ: the first reads as empty, the second refuses the
    // whole detail, also when it sits in a nested problem.
    EXPECT_FALSE(sync::vehicle_detail_from_json(R"({"externalId":"v","problems":null})"));
    EXPECT_FALSE(sync::vehicle_detail_from_json(R"({"externalId":"v","problems":[{"externalId":"p","diagnostics":null}]})"));
    auto bare = sync::vehicle_detail_from_json(R"({"externalId":"v"})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->problems.empty());
}

TEST(VehicleRecords, FormEncoding) {
    // A space becomes a plus sign, while the tilde and the slash are escaped. The last letter is
    // two bytes in UTF-8, C3 and A7, and each byte is escaped on its own.
    EXPECT_EQ(sync::form_encode("AB C-1.*_~/ç"), "AB+C-1.*_%7E%2F%C3%A7");
}

class VehicleFetch : public cases_test::CloudTest {
protected:
    static json summary(const std::string& id, const std::string& plate) {
        return {{"externalId", id}, {"plate", plate}};
    }
    // Opens a connection of its own to the environment's mirror and wraps it in the shared form
    // that the jobs take, so a test can look at the same rows the job wrote.
    cases::mirror::SharedConnection shared() {
        auto s = std::make_shared<cases::mirror::SharedMirror>();
        s->connection = std::move(*cases::cloud_env()->open_mirror());
        return s;
    }
    // Takes the next message without waiting, so the job must have posted it already; the tests
    // get this by running the job on their own thread first. Messages come out in the order
    // posted, and std::get throws if the next one is of another kind.
    template <class T>
    T receive(util::Receiver<sync::CaseUiMessage>& rx) {
        auto m = rx.try_recv();
        EXPECT_TRUE(m.has_value());
        return std::get<T>(std::move(*m.value));
    }
};

TEST_F(VehicleFetch, PageQueryAndPlate) {
    cloud_.put_vehicle(summary("v1", "AB C"));
    cloud_.put_vehicle(summary("v2", "XYZ"));
    auto list = sync::fetch_vehicle_list(std::string("AB C"), 0);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->vehicles.size(), 1u);
    // The plate travels form-encoded, with its space as a plus sign.
    EXPECT_EQ(cloud_.requests().back().query, "page=0&placa=AB+C");
    ASSERT_TRUE(sync::fetch_vehicle_list(std::string(), 0));
    // An empty plate means no filter: the parameter is left out altogether, not sent empty.
    EXPECT_EQ(cloud_.requests().back().query, "page=0");
}

TEST_F(VehicleFetch, WholeListWalksPagesAndFailsAsAWhole) {
    cloud_.set_vehicle_page_size(2);
    for (int i = 0; i < 7; ++i) cloud_.put_vehicle(summary("v" + std::to_string(i), "P" + std::to_string(i)));
    auto all = sync::fetch_all_vehicles();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->vehicles.size(), 7u);
    EXPECT_FALSE(all->has_next);
    // Seven vehicles at two a page fill pages 0 to 3, the last with one vehicle. The walk stops
    // there because that page says nothing follows.
    EXPECT_EQ(cloud_.requests().back().query, "page=3");

}

TEST_F(VehicleFetch, AFailedPageFailsTheWalk) {
    // Three good pages come before the failing one. Their vehicles must not be returned as a short
    // list, since a caller could take the absent vehicles for deleted ones.
    for (int i = 0; i < 3; ++i) {
        cloud_.script("GET", "/cases/vehicles", {.status = 200, .body = R"({"vehicles":[{"externalId":"x"}],"hasNext":true})"});
    }
    cloud_.script("GET", "/cases/vehicles", {.status = 502});
    auto all = sync::fetch_all_vehicles();
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error(), cases::api::SyncError::server(502, ""));
}

TEST_F(VehicleFetch, AListStoppedByThePageCapIsIncomplete) {
    // Scripts one reply more than the cap allows, so it is the cap that ends the walk and not a
    // lack of scripted pages. A walk that went one page too far would show in the request count.
    cloud_.script("GET", "/cases/vehicles", {.status = 200, .body = R"({"vehicles":[{"externalId":"x"}],"hasNext":true})"},
                  sync::kMaxVehiclePages + 1);
    auto all = sync::fetch_all_vehicles();
    ASSERT_TRUE(all);
    // Each page brings the same id, and the size still equals the number of pages: the walk joins
    // pages without merging duplicates.
    EXPECT_EQ(all->vehicles.size(), sync::kMaxVehiclePages);
    // The flag stays set on the joined list. This is how a caller can tell a capped list from a
    // whole one, and it must not prune by the former.
    EXPECT_TRUE(all->has_next);
    EXPECT_EQ(cloud_.request_count(), sync::kMaxVehiclePages);
}

TEST_F(VehicleFetch, AnEmptyVehicleIdIsRefusedWithoutARequest) {
    cloud_.put_vehicle(summary("v1", "AB C"));
    auto detail = sync::fetch_vehicle_detail("");
    ASSERT_FALSE(detail);
    EXPECT_EQ(detail.error().kind, cases::api::SyncError::Kind::Rejected);
    EXPECT_EQ(cloud_.request_count(), 0u);
    // An id that is not empty is asked for, however odd.
    (void)sync::fetch_vehicle_detail(" ");
    // Only the request count matters here, so the result of the call is dropped.
    EXPECT_EQ(cloud_.request_count(), 1u);
}

TEST_F(VehicleFetch, LookupWithoutAccountPostsAuth) {
    install(false);
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    sync::vehicle_lookup_job(std::move(tx), "ABC");
    // The refusal still arrives as a message that carries the plate asked for, so the receiver can
    // match it to its question. Nothing was sent to the cloud.
    auto m = receive<sync::VehicleLookupMessage>(rx);
    EXPECT_EQ(m.plate, "ABC");
    EXPECT_EQ(m.result.error(), cases::api::SyncError::auth());
    EXPECT_EQ(cloud_.request_count(), 0u);
}

TEST_F(VehicleFetch, DetailJobAppliesQueuedDeletesAndEdits) {
    const json detail = {{"externalId", "veh"},
                         {"plate", "AAA1"},
                         {"problems",
                          {{{"externalId", "p1"},
                            {"label", "old"},
                            {"status", "open"},
                            {"resolutionNotes", "n"},
                            {"diagnostics", {{{"externalId", "d1"}}, {{"externalId", "d2"}}}}},
                           {{"externalId", "p2"}, {"label", "keep"}}}}};
    cloud_.put_vehicle(summary("veh", "AAA1"), detail);
    // The work queued here covers p1 alone: a delete of its diagnostic d1, a new status and a new
    // label. p2 and d2 are the controls that must come through unchanged.
    ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"c", "d1"}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{"p1", "resolved", "fixed"}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"p1", "new"}}));
    auto db = shared();
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    // The generation 42 and the final flag come back in the message as they were given, which lets
    // the receiver recognise an answer to an earlier question.
    sync::vehicle_detail_job(tx, 42, "veh", db, true);
    auto m = receive<sync::VehicleDetailLoadedMessage>(rx);
    EXPECT_EQ(m.generation, 42u);
    EXPECT_TRUE(m.had_cached);
    ASSERT_TRUE(m.result);
    ASSERT_EQ(m.result->problems.size(), 2u);
    // Looks the problems up by id, so the test does not depend on the order in which the job
    // returns them.
    const auto& p1 = m.result->problems[0].external_id == "p1" ? m.result->problems[0] : m.result->problems[1];
    const auto& p2 = m.result->problems[0].external_id == "p1" ? m.result->problems[1] : m.result->problems[0];
    ASSERT_EQ(p1.diagnostics.size(), 1u);
    EXPECT_EQ(p1.diagnostics[0].external_id, "d2");
    EXPECT_EQ(p1.status, "resolved");
    EXPECT_EQ(p1.label, "new");
    // The queued status edit carries the note "fixed", but it changes only the status shown here;
    // the notes remain the server's.
    EXPECT_EQ(p1.resolution_notes, "n");
    EXPECT_EQ(p2.label, "keep");
    // The mirror must hold the corrected detail, not the server's raw answer. Otherwise the next
    // load from the mirror would bring back d1 and the old label.
    EXPECT_EQ(cases::mirror::load_vehicle_detail(db, "veh"), m.result);

    // The save form's job shows the server's answer unchanged.
    sync::vehicle_problems_job(tx, "veh");
    // Both diagnostics are present although the delete of d1 is still queued.
    auto raw = receive<sync::VehicleProblemsMessage>(rx);
    ASSERT_TRUE(raw.result);
    EXPECT_EQ(raw.result->problems[0].diagnostics.size(), 2u);

    sync::vehicle_detail_job(tx, 43, "local-v-x", db, false);
    auto missing = receive<sync::VehicleDetailLoadedMessage>(rx);
    // A vehicle the cloud does not have ends in an error message with status 404, so the receiver
    // is not left waiting.
    EXPECT_EQ(missing.result.error(), cases::api::SyncError::server(404, R"({"error":"vehicle_not_found"})"));
}

// Edits of a problem queued before the server named it wait, never sent, until a vehicle's
// detail gives the problem's server id; they then show in the stored rows and go out under it.
TEST_F(VehicleFetch, DetailJobSendsEditsThatWaitedForTheServersIdOfTheirProblem) {
    // Each problem's diagnostic waits to go out.
    for (const char* problem : {"u1", "u9"}) {
        // Gives each problem a case in the mirror and the same case in the outbox. The problem is
        // thus known here by its client uuid alone, and the edits below name it by the local id
        // made from that uuid.
        const std::string uuid = std::string("case-") + problem;
        cases::CaseDetail d;
        d.client_uuid = uuid;
        d.status = "saved";
        d.plate = "AAA1";
        d.problem_client_uuid = problem;
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        cases::CasePayload queued;
        queued.client_uuid = uuid;
        queued.status = "saved";
        ASSERT_TRUE(sync::enqueue_case_payload(queued));
    }
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"local-p-u1", "new"}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemStatusOp{"local-p-u1", "resolved", "fixed"}}));
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"local-p-u9", "elsewhere"}}));
    // Sending now would put a local id into the request path, which means nothing to the cloud.
    // The drain has to pass over all three edits without dropping them.
    sync::drain_problem_outbox();
    EXPECT_EQ(cloud_.request_count(), 0u) << "the cloud has no case of these problems";
    EXPECT_EQ(sync::pending_problem_ops().size(), 3u) << "they still wait";
    const auto dir = *sync::problem_outbox_dir();

    // Queued under the server id before: the edit made under the local id is the later one.
    ASSERT_TRUE(sync::queue_problem_op({sync::ProblemLabelOp{"p1", "older"}}));
    // The client uuid u1 is the link: it tells the job that local-p-u1 and p1 are the same
    // problem. Nothing in this detail mentions u9.
    const json problem = {{"externalId", "p1"}, {"clientUuid", "u1"}, {"label", "old"}, {"status", "open"}};
    cloud_.put_vehicle(summary("veh", "AAA1"), json{{"externalId", "veh"}, {"problems", {problem}}});
    auto db = shared();
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    sync::vehicle_detail_job(tx, 1, "veh", db, false);
    auto m = receive<sync::VehicleDetailLoadedMessage>(rx);
    ASSERT_TRUE(m.result);
    ASSERT_EQ(m.result->problems.size(), 1u);
    // The label was edited under both ids. The one queued under the local id wins over "older", as
    // it does in the request sent below.
    EXPECT_EQ(m.result->problems[0].label, "new");
    EXPECT_EQ(m.result->problems[0].status, "resolved");
    EXPECT_EQ(cases::mirror::load_vehicle_detail(db, "veh"), m.result);

    // Collects the POST requests only, since the job's own download of the detail is in the same
    // log.
    std::vector<std::pair<std::string, std::string>> sent;
    for (const auto& r : cloud_.requests()) {
        if (r.method == "POST") sent.emplace_back(r.target, r.body);
    }
    // Exactly these two, in either order. A third request would mean that the replaced label
    // "older" went out as well.
    EXPECT_THAT(sent, ::testing::UnorderedElementsAre(
                          std::pair<std::string, std::string>{"/cases/problems/p1/label", R"({"label":"new"})"},
                          std::pair<std::string, std::string>{"/cases/problems/p1/status",
                                                              R"({"notes":"fixed","status":"resolved"})"}));
    const auto left = sync::read_problem_outbox(dir);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ(left->front().op, (sync::ProblemOp{sync::ProblemLabelOp{"local-p-u9", "elsewhere"}}))
        << "a problem the detail does not name keeps waiting";
}

// A full refresh follows the server's whole list, but keeps what was made here and not yet
// sent, and prunes nothing from a list that is incomplete or when the cloud cannot be reached.
TEST_F(VehicleFetch, FullRefreshOfTheVehicleList) {
    // Two of the three vehicles will be absent from the cloud's list. They differ in what hangs
    // under them: "gone" has a server problem, "gone-local" a problem made here.
    auto db = shared();
    {
        // The lock ends with this block, before the refreshes below use the same connection.
        std::lock_guard lock(db->mutex);
        ASSERT_TRUE(cases::mirror::upsert_vehicle(db->connection, {{.external_id = "gone"}, {.external_id = "gone-local"},
                                                                   {.external_id = "stays"}}));
        ASSERT_TRUE(cases::mirror::run_statement(db->connection,
                                                 "INSERT INTO problems (external_id, vehicle_external_id, client_uuid)"
                                                 " VALUES ('p-srv', 'gone', 'x'), ('local-p-1', 'gone-local', 'y')"));
    }
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    auto ids = [](const std::vector<cases::VehicleSummary>& list) {
        std::set<std::string> out;
        for (const auto& v : list) out.insert(v.external_id);
        return out;
    };

    // Unreachable: the error, the mirror untouched.
    cloud_.script("GET", "/cases/vehicles", {.drop = true});
    // The empty plate asks for the whole list, the one kind of refresh that may prune. A filtered
    // answer says nothing about the vehicles it leaves out.
    sync::apply_vehicle_list(tx, 1, "", {}, db);
    auto offline = receive<sync::VehicleListResultMessage>(rx);
    EXPECT_EQ(offline.result.error().kind, cases::api::SyncError::Kind::Network);
    EXPECT_EQ(cases::mirror::list_vehicles(db, std::nullopt).size(), 3u);

    // Capped: written, nothing pruned.
    cloud_.script("GET", "/cases/vehicles", {.status = 200, .body = R"({"vehicles":[{"externalId":"stays"}],"hasNext":true})"},
                  sync::kMaxVehiclePages);
    // Each scripted page promises another, so the walk ends at the cap. "gone" is not on those
    // pages, but in a cut-off list that does not prove that the cloud has dropped it.
    sync::apply_vehicle_list(tx, 2, "", {}, db);
    EXPECT_EQ(ids(*receive<sync::VehicleListResultMessage>(rx).result),
              (std::set<std::string>{"gone", "gone-local", "stays"}));

    // Complete: the unlisted server vehicle goes, the one filing local work stays.
    cloud_.put_vehicle(summary("stays", "S1"));
    cloud_.put_vehicle(summary("deleting", "D1"));
    ASSERT_TRUE(sync::write_tombstone({sync::VehicleTombstone{"deleting"}}));
    // The edit has spaces around the plate and a blank make, to show that the queued values are
    // tidied before they are laid over the server's.
    ASSERT_TRUE(sync::queue_vehicle_op({"stays", "  NEW 1 ", "S1", "  ", "Model", "Owner"}));
    sync::apply_vehicle_list(tx, 3, "", {}, db);
    auto full = receive<sync::VehicleListResultMessage>(rx);
    EXPECT_EQ(full.request, 3u);
    // "deleting" is in the server's list but has a queued delete, so it is neither shown nor
    // brought back. "gone" is pruned.
    EXPECT_EQ(ids(*full.result), (std::set<std::string>{"gone-local", "stays"}));
    for (const auto& v : *full.result) {
        if (v.external_id != "stays") continue;
        EXPECT_EQ(v.plate, "NEW 1");
        // A make of spaces alone reads as no make, not as blank text.
        EXPECT_FALSE(v.vehicle_make);
        EXPECT_EQ(v.vehicle_model, "Model");
    }
}

// A full refresh that no longer finds a server vehicle keeps it while it files a case whose
// version the gate keeps here (a save queued, a record of an upload without an answer): pruned,
// it would take that version's record with it. A vehicle whose cases have no version here, or
// none that stands, goes.
TEST_F(VehicleFetch, AFullRefreshKeepsAVehicleThatFilesAVersionKeptHere) {
    // What this computer holds of a vehicle's case. Filed means a detail record in the mirror; the
    // other parts are a save in the outbox or a note of an upload that got no answer. Keeping the
    // vehicle takes both: a record that could be lost, and a reason to hold on to it.
    enum class Here { Filed, FiledAndQueued, QueuedAlone, FiledAndUnanswered };
    struct Row {
        const char* what;
        Here here;
        bool kept;
    };
    const Row rows[] = {
        {"its case filed, nothing waiting", Here::Filed, false},
        {"its case filed and a save of it queued", Here::FiledAndQueued, true},
        {"a save of its case queued, no record of it here", Here::QueuedAlone, false},
        {"its case filed, a record of an upload without an answer", Here::FiledAndUnanswered, true},
    };
    auto db = shared();
    // The cloud will list this vehicle alone, so each vehicle made from the rows is a candidate
    // for pruning.
    std::set<std::string> expected = {"listed"};
    int n = 0;
    for (const Row& r : rows) {
        const std::string v = fmt::format("veh-{}", ++n);
        const std::string uuid = fmt::format("case-{}", n);
        {
            std::lock_guard lock(db->mutex);
            ASSERT_TRUE(cases::mirror::upsert_vehicle(db->connection, {{.external_id = v}}));
            // The problem and the diagnostic get ids without the local prefix. With a local row,
            // the vehicle would be kept for that reason, and the test would prove nothing about
            // versions.
            ASSERT_TRUE(cases::mirror::run_statement(
                db->connection, "INSERT INTO problems (external_id, vehicle_external_id, client_uuid) VALUES (?1, ?2, ?3)",
                "p-" + v, v, "pc-" + v));
            ASSERT_TRUE(cases::mirror::run_statement(
                db->connection, "INSERT INTO diagnostics (external_id, problem_external_id, client_uuid) VALUES (?1, ?2, ?3)",
                "srv-" + uuid, "p-" + v, uuid));
            // QueuedAlone gets the diagnostic row but no detail record, so pruning its vehicle
            // would lose no version.
            if (r.here != Here::QueuedAlone) {
                cases::CaseDetail d;
                d.client_uuid = uuid;
                d.external_id = "srv-" + uuid;
                d.status = "saved";
                ASSERT_TRUE(cases::mirror::upsert_case_detail(db->connection, d));
            }
        }
        if (r.here == Here::FiledAndQueued || r.here == Here::QueuedAlone) {
            cases::CasePayload p;
            p.client_uuid = uuid;
            p.status = "saved";
            ASSERT_TRUE(sync::enqueue_case_payload(p));
        }
        if (r.here == Here::FiledAndUnanswered) {
            // The record names the case by its client uuid, as the outbox does, so both lead to
            // the same case in the mirror.
            ASSERT_TRUE(sync::record_unanswered(uuid, std::string("ABC1D23"), std::nullopt, sync::unanswered_stamp()));
        }
        if (r.kept) expected.insert(v);
    }
    cloud_.put_vehicle(summary("listed", "L1"));
    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    sync::apply_vehicle_list(tx, 1, "", {}, db);
    const auto listed = receive<sync::VehicleListResultMessage>(rx);
    ASSERT_TRUE(listed.result) << listed.result.error().debug();
    std::set<std::string> shown;
    for (const auto& v : *listed.result) shown.insert(v.external_id);
    // The second and fourth rows survive, giving listed, veh-2 and veh-4.
    EXPECT_EQ(shown, expected);
    // Counts again from the start, so that each row meets the same case number as in the first
    // loop.
    n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string uuid = fmt::format("case-{}", ++n);
        std::lock_guard lock(db->mutex);
        // The vehicle's survival is not enough: the case record must have survived with it. For
        // the pruned first row the record is gone too; the third never had one.
        EXPECT_EQ(cases::mirror::case_external_id_on(db->connection, uuid).has_value(), r.kept);
    }
}

}  // namespace


namespace {

// The browser looks at a vehicle while a save of one of its diagnostics is queued; the detail
// leaves the cloud before the save is delivered, and reaches this computer after the delivery
// settled. The detail is older than this computer's version: filed, it would set the diagnostic's
// row back to the cloud's earlier text, which the next save from a window would build on.
TEST_F(VehicleFetch, ADetailThatLeftTheCloudBeforeAQueuedSaveWasDeliveredDoesNotSetItBack) {
    auto db = shared();
    // This computer's version, put below into both the diagnostic's row and the case record, with
    // the symptom that must still stand at the end.
    cases::CaseDetail saved;
    saved.client_uuid = "case-1";
    saved.external_id = "srv-1";
    saved.status = "saved";
    saved.plate = "ABC1D23";
    saved.symptom = "rattle at idle";
    saved.problem_client_uuid = "pc-1";
    {
        std::lock_guard lock(db->mutex);
        ASSERT_TRUE(cases::mirror::upsert_vehicle(db->connection, {{.external_id = "veh-1", .plate = "ABC1D23"}}));
        ASSERT_TRUE(cases::mirror::run_statement(
            db->connection,
            "INSERT INTO problems (external_id, vehicle_external_id, client_uuid) VALUES ('p-1', 'veh-1', 'pc-1')"));
        ASSERT_TRUE(cases::mirror::run_statement(
            db->connection,
            "INSERT INTO diagnostics (external_id, problem_external_id, client_uuid, symptom) VALUES ('srv-1', 'p-1', 'case-1', ?1)",
            *saved.symptom));
        ASSERT_TRUE(cases::mirror::upsert_case_detail(db->connection, saved));
    }
    cases::CasePayload queued;
    queued.client_uuid = "case-1";
    queued.status = "saved";
    queued.symptom = saved.symptom;
    ASSERT_TRUE(sync::enqueue_case_payload(queued));
    // The cloud's copy has the same ids but the earlier symptom "noise". If the job filed it, that
    // is the text the final check would find.
    json detail = summary("veh-1", "ABC1D23");
    detail["problems"] = json::array({{{"externalId", "p-1"}, {"clientUuid", "pc-1"}, {"status", "open"},
                                       {"diagnostics", json::array({{{"externalId", "srv-1"}, {"clientUuid", "case-1"},
                                                                     {"symptom", "noise"}}})}}});
    cloud_.put_vehicle(summary("veh-1", "ABC1D23"), detail);
    // Holds the answer back until it is released, so the queue can change between the request and
    // its reply.
    test_support::HeldReply left_before({.apply = true});
    cloud_.script("GET", "/cases/vehicles/veh-1", left_before.reply());

    auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
    // The job blocks on the held reply, so it needs a thread of its own. Run on this one, it would
    // never reach the release below.
    std::jthread look([&, tx = tx] { sync::vehicle_detail_job(tx, 1, "veh-1", db, true); });
    // Wait until the request is at the cloud. Were the queued save removed sooner, the job might
    // start with an empty queue and the overlap would not be tested.
    ASSERT_TRUE(test_support::wait_until([&] { return left_before.held(); }));
    // Delivered and settled: the queued save goes.
    std::filesystem::remove(*sync::case_record_path(*sync::case_outbox_dir(), "case-1"));
    left_before.release();
    // Join before reading: until the job has ended, it may still write to the mirror.
    look.join();

    std::lock_guard lock(db->mutex);
    // Reads the row itself rather than a loaded detail, because the row is what a late detail
    // would overwrite.
    auto row = cases::mirror::Statement::prepare(db->connection, "SELECT symptom FROM diagnostics WHERE external_id = 'srv-1'");
    ASSERT_TRUE(row);
    ASSERT_TRUE(*row->step());
    EXPECT_EQ(row->text(0).value_or(""), "rattle at idle") << "the older detail set the diagnostic back";
}

}  // namespace
