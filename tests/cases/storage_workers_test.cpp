// The storage-mode workers against the fake cloud: the push of local-only cases, the hydration
// before a switch to local storage, and the remote wipe that follows it.

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/ranges.h>

#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/hydrate.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cloud_fixture.hpp"
#include "map_writes.hpp"
#include "test_support.hpp"

namespace {

namespace sync = cases::sync;
using nlohmann::json;
using Reply = test_support::FakeCloud::Reply;

cases::CaseDetail case_detail(const std::string& uuid, const std::string& external, const std::string& plate) {
    cases::CaseDetail d;
    d.client_uuid = uuid;
    d.external_id = external;
    d.status = "saved";
    d.plate = plate;
    d.problem_client_uuid = "prob-" + uuid;
    d.problem_label = "noise";
    d.symptom = "rattle";
    d.captures.push_back({"cap-" + uuid, "screenshot", std::nullopt, {{"med-" + uuid, "screenshot", std::nullopt}}});
    return d;
}

class StorageWorkers : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        sync::set_media_side({});
    }
    void TearDown() override {
        sync::set_media_side({});
        CloudTest::TearDown();
    }

    // A case known here and on the server, filed under the server vehicle `vehicle`.
    void synced_case(const cases::CaseDetail& d, const std::string& vehicle) {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(cases::mirror::upsert_vehicle(*db, {{.external_id = vehicle, .plate = d.plate}}));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        sync::mark_case_delivered(d.client_uuid, d.external_id);
        cloud_.put_case_detail(d.external_id, d.to_json());
        vehicles_[vehicle].push_back(d.external_id);
        publish_vehicles();
    }
    void publish_vehicles() {
        for (const auto& [id, diagnostics] : vehicles_) {
            json diags = json::array();
            for (const auto& d : diagnostics) diags.push_back({{"externalId", d}});
            cloud_.put_vehicle({{"externalId", id}, {"plate", "P-" + id}},
                               json{{"externalId", id}, {"problems", {{{"externalId", "p-" + id}, {"diagnostics", diags}}}}});
        }
    }
    // A case that exists only here.
    void local_case(const cases::CaseDetail& d) {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
    }
    std::vector<cases::CaseDetail> mirror_cases() {
        auto db = cases::cloud_env()->open_mirror();
        return cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All);
    }
    size_t gets_of(std::string_view prefix) {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.method == "GET" && r.target.starts_with(prefix);
        return n;
    }
    std::vector<sync::HydrateReport> hydrate(bool cancel = false) {
        auto [tx, rx] = util::make_channel<sync::HydrateReport>();
        auto flag = std::make_shared<std::atomic<bool>>(cancel);
        sync::hydrate_local_store(std::move(tx), flag);
        std::vector<sync::HydrateReport> out;
        for (auto r = rx.try_recv(); r.has_value(); r = rx.try_recv()) out.push_back(std::move(*r.value));
        return out;
    }

    std::map<std::string, std::vector<std::string>> vehicles_;
};

TEST_F(StorageWorkers, PushQueuesLocalCasesAndCasesTheServerForgot) {
    synced_case(case_detail("known", "srv-known", "AAA1"), "veh-a");
    synced_case(case_detail("forgotten", "srv-forgotten", "BBB2"), "veh-b");
    synced_case(case_detail("forgotten-too", "srv-forgotten-too", "DDD4"), "veh-d");
    cloud_.script("GET", "/cases/srv-forgotten", {.status = 404, .body = R"({"error":"case_not_found"})"});
    cloud_.script("GET", "/cases/srv-forgotten-too", {.status = 404, .body = R"({"error":"case_not_found"})"});
    local_case(case_detail("local", "", "CCC3"));
    std::vector<std::vector<std::pair<std::string, std::string>>> marked;
    std::vector<std::vector<std::string>> staged;
    int stages = 0;
    sync::set_media_side({.mark_cases_local_only = [&](std::span<const std::pair<std::string, std::string>> ids) {
                              marked.emplace_back(ids.begin(), ids.end());
                              return 2u;
                          },
                          .local_only_stage = [&] {
                              ++stages;
                              return sync::MediaSide::LocalOnlyStage([&](std::span<const std::string> ids, const sync::MediaSide::MediaPicks&) {
                                  staged.emplace_back(ids.begin(), ids.end());
                                  return 2u;
                              });
                          }});

    const auto report = sync::push_local_cases(true);
    EXPECT_EQ(std::get<sync::PushDone>(report), (sync::PushDone{3, 2, 0, 0}));
    // One pass over the media cache to mark the media of every forgotten case, and one to stage
    // those of every queued case, not one per case: after a large restore a pass per case costs
    // the cache's size times the case count.
    ASSERT_EQ(marked.size(), 1u);
    std::ranges::sort(marked[0]);
    EXPECT_EQ(marked[0], (std::vector<std::pair<std::string, std::string>>{{"forgotten", "srv-forgotten"},
                                                                          {"forgotten-too", "srv-forgotten-too"}}));
    EXPECT_EQ(stages, 1);
    ASSERT_EQ(staged.size(), 1u);
    std::ranges::sort(staged[0]);
    EXPECT_EQ(staged[0], (std::vector<std::string>{"forgotten", "forgotten-too", "local"}));
    EXPECT_TRUE(sync::has_queued_case("forgotten"));
    EXPECT_TRUE(sync::has_queued_case("local"));
    EXPECT_FALSE(sync::has_queued_case("known"));
    EXPECT_FALSE(sync::delivered_external_id("forgotten"));
    const auto entries = sync::read_case_outbox(*sync::case_outbox_dir());
    for (const auto& e : *entries) {
        EXPECT_EQ(e.payload.status, "saved");
        ASSERT_TRUE(e.payload.problem);
        EXPECT_EQ(e.payload.problem->label, "noise");
        EXPECT_EQ(e.payload.captures.size(), 1u);
    }
}

TEST_F(StorageWorkers, PushStopsAskingOnceTheCloudIsUnreachable) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    synced_case(case_detail("b", "srv-b", "BBB2"), "veh-b");
    local_case(case_detail("local", "", "CCC3"));
    cloud_.script("GET", "/cases/srv-a", {.drop = true});
    cloud_.script("GET", "/cases/srv-b", {.drop = true});
    const auto report = std::get<sync::PushDone>(sync::push_local_cases(true));
    EXPECT_EQ(report.unverified, 2u);
    EXPECT_EQ(report.cases_queued, 1u);
    EXPECT_EQ(gets_of("/cases/srv-"), 1u);
}

TEST_F(StorageWorkers, PushWaitsForQueuedDeletions) {
    local_case(case_detail("local", "", "CCC3"));
    ASSERT_TRUE(sync::write_tombstone({sync::CaseRemoteOnlyTombstone{"gone", "srv-gone"}}));
    cloud_.script("DELETE", "/cases/srv-gone", {.status = 500});
    auto [tx, rx] = util::make_channel<sync::PushReport>();
    sync::storage_to_cloud_worker(std::move(tx));
    EXPECT_TRUE(std::holds_alternative<sync::PushDeferred>(*rx.try_recv().value));
    EXPECT_FALSE(sync::has_queued_case("local"));
    EXPECT_EQ(cloud_.request_count(), 1u);  // the delete drain's one attempt, no drain run after
}

// A diagnostic the user deletes here while the download runs is not brought back by it, whether
// the deletion comes before its vehicle's detail is read or while its own detail is fetched: its
// deletion waits to go to the cloud, and the case stays gone, its pictures not downloaded.
TEST_F(StorageWorkers, HydrationBringsBackNoDiagnosticDeletedMeanwhile) {
    struct Row {
        const char* name;
        std::string held;  // the request during which the user deletes "b"
    };
    for (const Row& r : {Row{"before its vehicle's detail", "/cases/vehicles/veh-a"}, Row{"during its fetch", "/cases/srv-b"}}) {
        SCOPED_TRACE(r.name);
        synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
        synced_case(case_detail("b", "srv-b", "AAA1"), "veh-a");
        const auto delete_b = [] {
            auto db = cases::cloud_env()->open_mirror();
            ASSERT_TRUE(db);
            ASSERT_TRUE(cases::mirror::run_statement(*db, "DELETE FROM case_details WHERE case_client_uuid = ?1", "b"));
            ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{"b", "srv-b"}}));
        };
        cloud_.script("GET", r.held, {.hold = delete_b, .apply = true});
        std::vector<std::string> downloaded;
        sync::set_media_side({.download = [&](std::string_view, const cases::MediaMeta& m) -> util::Result<std::string> {
                                  downloaded.push_back(m.media_client_uuid);
                                  return "bytes";
                              },
                              .store = [](std::string_view, const cases::MediaMeta&, std::string) -> util::Status { return {}; }});

        const auto reports = hydrate();
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::holds_alternative<sync::HydrateDone>(reports.back()));
        const auto here = mirror_cases();
        EXPECT_EQ(std::ranges::count(here, std::string("b"), &cases::CaseDetail::client_uuid), 0)
            << "the deleted diagnostic came back";
        EXPECT_EQ(std::ranges::count(here, std::string("a"), &cases::CaseDetail::client_uuid), 1);
        EXPECT_EQ(downloaded, (std::vector<std::string>{"med-a"}));
        std::filesystem::remove_all(*sync::delete_outbox_dir());
        vehicles_.clear();
    }
}

TEST_F(StorageWorkers, HydrationStoresEveryCaseWithProgress) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    synced_case(case_detail("b", "srv-b", "AAA1"), "veh-a");
    synced_case(case_detail("c", "srv-c", "BBB2"), "veh-b");
    // The server's copy differs from the local one; the local one of a queued case stays.
    auto changed = case_detail("a", "srv-a", "AAA1");
    changed.symptom = "from the server";
    cloud_.put_case_detail("srv-a", changed.to_json());
    std::set<std::string> cached = {"med-b"};
    std::vector<std::string> downloaded;
    sync::set_media_side({.is_cached = [&](const cases::MediaMeta& m) { return cached.contains(m.media_client_uuid); },
                          .download = [&](std::string_view, const cases::MediaMeta& m) -> util::Result<std::string> {
                              downloaded.push_back(m.media_client_uuid);
                              return "bytes";
                          },
                          .store = [](std::string_view, const cases::MediaMeta&, std::string) -> util::Status { return {}; }});

    const auto reports = hydrate();
    ASSERT_EQ(reports.size(), 7u);  // three cases, three media, the end
    EXPECT_EQ(std::get<sync::HydrateProgress>(reports[0]), (sync::HydrateProgress{1, 4}));
    EXPECT_EQ(std::get<sync::HydrateProgress>(reports[5]), (sync::HydrateProgress{6, 6}));
    EXPECT_EQ(std::get<sync::HydrateDone>(reports[6]).total, 6u);
    EXPECT_EQ(downloaded, (std::vector<std::string>{"med-a", "med-c"}));
    for (const auto& d : mirror_cases()) {
        if (d.client_uuid == "a") {
            EXPECT_EQ(d.symptom, "from the server");
        }
    }
}

// A picture that only this computer holds (the cloud refused it for its quota) stays named by
// its capture when the server's copy of the case, which lacks it, is stored here.
TEST_F(StorageWorkers, HydrationKeepsThePicturesOnlyThisComputerHolds) {
    auto local = case_detail("a", "srv-a", "AAA1");
    local.captures[0].media.push_back({"kept-a", "background", std::nullopt});
    local.captures[0].media.push_back({"gone-a", "background", std::nullopt});
    synced_case(local, "veh-a");
    cloud_.put_case_detail("srv-a", case_detail("a", "srv-a", "AAA1").to_json());
    sync::set_media_side({.is_cached = [](const cases::MediaMeta& m) { return m.media_client_uuid != "gone-a"; }});

    const auto reports = hydrate();
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::holds_alternative<sync::HydrateDone>(reports.back()));
    const auto stored = mirror_cases();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].captures.size(), 1u);
    std::vector<std::string> media;
    for (const auto& m : stored[0].captures[0].media) media.push_back(m.client_uuid);
    EXPECT_EQ(media, (std::vector<std::string>{"med-a", "kept-a"}));
}

// A case whose record of an upload without an answer no longer opens (damaged, or sealed under an
// earlier data key) with no version of it here: the cloud's copy is the only one there is, and the
// download files it, so that the wipe after it deletes no case for good. With a version here, that
// version stays.
TEST_F(StorageWorkers, HydrationFilesTheOnlyVersionThereIs) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    auto mine = case_detail("c", "srv-c", "AAA1");
    mine.symptom = "as saved here";
    synced_case(mine, "veh-a");
    cloud_.put_case_detail("srv-c", case_detail("c", "srv-c", "AAA1").to_json());
    const auto cloud_only = case_detail("b", "srv-b", "AAA1");
    cloud_.put_case_detail("srv-b", cloud_only.to_json());
    vehicles_["veh-a"].push_back("srv-b");
    publish_vehicles();
    const auto records = sync::outbox_dir(sync::kUnansweredDir);
    ASSERT_TRUE(records);
    for (const char* uuid : {"b", "c"}) {
        cases_test::write_bytes(*records / (std::string(uuid) + ".json"), cases_test::bytes_of("does not open"));
    }
    sync::set_media_side({.is_cached = [](const cases::MediaMeta&) { return true; }});

    ASSERT_TRUE(std::holds_alternative<sync::HydrateDone>(hydrate().back()));
    (void)sync::wipe_remote();
    EXPECT_FALSE(cloud_.has_case_detail("srv-b"));
    std::map<std::string, std::string> here;
    for (const auto& d : mirror_cases()) here[d.client_uuid] = d.symptom.value_or("");
    EXPECT_EQ(here, (std::map<std::string, std::string>{{"a", "rattle"}, {"b", "rattle"}, {"c", "as saved here"}}));
}

TEST_F(StorageWorkers, HydrationStopsAtItsFirstFailure) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string expected;
    };
    const Case table[] = {
        {"case unknown", [&] { cloud_.script("GET", "/cases/srv-a", {.status = 404, .body = "{}"}); },
         R"(case detail: Server(404, "{}"))"},
        {"vehicle list capped",
         [&] {
             cloud_.script("GET", "/cases/vehicles", {.status = 200, .body = R"({"vehicles":[],"hasNext":true})"},
                           sync::kMaxVehiclePages);
         },
         "vehicle list: incomplete list"},
        {"vehicle unreachable", [&] { cloud_.script("GET", "/cases/vehicles/veh-a", {.status = 503, .body = "x"}); },
         R"(vehicle detail: Server(503, "x"))"},
        {"store fails",
         [&] {
             cases::CloudEnv env = *cases::cloud_env();
             env.open_mirror = [] { return std::optional<cases::mirror::MirrorConnection>(); };
             cases::set_cloud_env(std::move(env));
         },
         "case store: the local case store does not open"},
        {"media store fails",
         [&] {
             sync::set_media_side({.download = [](std::string_view, const cases::MediaMeta&) -> util::Result<std::string> {
                 return std::string("b");
             }});
         },
         "media store: local write failed (disk?)"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        install(true);
        sync::set_media_side({});
        c.arrange();
        const auto reports = hydrate();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(std::get<sync::HydrateFailed>(reports.back()).message, c.expected);
    }
}

TEST_F(StorageWorkers, HydrationWaitsForQueuedWorkAndHonoursCancel) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    auto reports = hydrate(true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<sync::HydrateCancelled>(reports[0]));
    EXPECT_EQ(gets_of("/cases/vehicles"), 0u);

    cases::CasePayload p;
    p.client_uuid = "unsent";
    p.status = "saved";
    ASSERT_TRUE(sync::enqueue_case_payload(p));
    cloud_.script("POST", "/cases", {.drop = true});
    reports = hydrate();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<sync::HydratePending>(reports[0]));
}

// The switch to local storage: everything comes down, then the cloud copies go while the local
// copies stay and open.
TEST_F(StorageWorkers, SwitchToLocalStorageKeepsEveryCaseHere) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    synced_case(case_detail("b", "srv-b", "BBB2"), "veh-b");
    uint32_t media_marked = 0;
    sync::set_media_side({.is_cached = [](const cases::MediaMeta&) { return true; },
                          .mark_cases_local_only = [&](std::span<const std::pair<std::string, std::string>> ids) {
                              media_marked += static_cast<uint32_t>(ids.size());
                              return static_cast<uint32_t>(ids.size());
                          }});
    ASSERT_TRUE(std::holds_alternative<sync::HydrateDone>(hydrate().back()));

    const sync::WipeReport report = sync::wipe_remote();
    EXPECT_EQ(report, (sync::WipeReport{2, 2, 2, 0, false}));
    EXPECT_FALSE(cloud_.has_case_detail("srv-a"));
    EXPECT_FALSE(cloud_.has_case_detail("srv-b"));
    EXPECT_EQ(cloud_.vehicle_count(), 0u);
    const auto kept = mirror_cases();
    ASSERT_EQ(kept.size(), 2u);
    for (const auto& d : kept) {
        EXPECT_TRUE(d.external_id.empty());
        EXPECT_EQ(d.symptom, "rattle");
        EXPECT_FALSE(sync::delivered_external_id(d.client_uuid));
    }
    // Every vehicle row is a local one now.
    auto db = cases::cloud_env()->open_mirror();
    const auto vehicles = cases::mirror::query_vehicles(*db, std::nullopt);
    ASSERT_TRUE(vehicles);
    EXPECT_EQ(vehicles->size(), 2u);
    for (const auto& v : *vehicles) EXPECT_TRUE(v.external_id.starts_with("local-"));
}

// A diagnostic deleted in another window while the wipe takes up the vehicles, after it read the
// cases it files again once their vehicles' rows are gone: no rows come back for it.
TEST_F(StorageWorkers, WipeFilesNoRowsForACaseDeletedWhileItRuns) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    synced_case(case_detail("b", "srv-b", "BBB2"), "veh-b");
    cloud_.script("GET", "/cases/vehicles",
                  {.body = R"({"vehicles":[{"externalId":"veh-a","plate":"AAA1"},{"externalId":"veh-b","plate":"BBB2"}],)"
                           R"("hasNext":false})",
                   .hold = [] {
                       auto db = cases::cloud_env()->open_mirror();
                       ASSERT_TRUE(db);
                       ASSERT_TRUE(db->exec("DELETE FROM diagnostics WHERE client_uuid = 'b'"));
                       ASSERT_TRUE(db->exec("DELETE FROM case_details WHERE case_client_uuid = 'b'"));
                   }});
    (void)sync::wipe_remote();
    auto db = cases::cloud_env()->open_mirror();
    ASSERT_TRUE(db);
    auto st = cases::mirror::Statement::prepare(*db, "SELECT group_concat(client_uuid) FROM diagnostics");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->step().value_or(false));
    EXPECT_EQ(st->opt_text(0).value_or(std::nullopt), "a");
}

// The server deletes a vehicle's cases with it: the wipe's pass asks for every case's deletion
// before any vehicle's, so that no case request finds its case gone already.
TEST_F(StorageWorkers, WipeDeletesTheCasesBeforeTheirVehicles) {
    constexpr int kCases = 30;
    for (int i = 0; i < kCases; ++i) {
        const std::string id = fmt::format("c{:02}", i);
        synced_case(case_detail(id, "srv-" + id, fmt::format("P{}", i / 10)), fmt::format("veh-{}", i / 10));
    }
    const sync::WipeReport report = sync::wipe_remote();
    EXPECT_EQ(report, (sync::WipeReport{kCases, 3, 0, 0, false}));
    std::vector<std::string> deletes;
    for (const auto& r : cloud_.requests()) {
        if (r.method == "DELETE") deletes.push_back(r.target);
    }
    ASSERT_EQ(deletes.size(), size_t{kCases + 3});
    const auto vehicle = [](const std::string& target) { return target.starts_with("/cases/vehicles/"); };
    EXPECT_TRUE(std::is_partitioned(deletes.begin(), deletes.end(), [&](const auto& t) { return !vehicle(t); }))
        << fmt::format("{}", fmt::join(deletes, " "));
}

TEST_F(StorageWorkers, WipeKeepsTheVehicleOfACaseItCouldNotSwitch) {
    synced_case(case_detail("keep", "srv-keep", "AAA1"), "veh-a");
    synced_case(case_detail("go", "srv-go", "BBB2"), "veh-b");
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db->exec("CREATE TRIGGER hold BEFORE UPDATE OF external_id ON case_details"
                             " WHEN OLD.case_client_uuid = 'keep' BEGIN SELECT RAISE(ABORT, 'held'); END;"));
    }
    const sync::WipeReport report = sync::wipe_remote();
    EXPECT_EQ(report.cases, 1u);
    EXPECT_EQ(report.kept, 1u);
    EXPECT_EQ(report.vehicles, 1u);
    EXPECT_TRUE(cloud_.has_case_detail("srv-keep"));
    EXPECT_FALSE(cloud_.has_case_detail("srv-go"));
    EXPECT_EQ(cloud_.vehicle_count(), 1u);
    bool found = false;
    for (const auto& d : mirror_cases()) found = found || (d.client_uuid == "keep" && d.external_id == "srv-keep");
    EXPECT_TRUE(found);
}

// A case whose tombstone cannot be written stays synced: turned local without it, its cloud copy
// would be left for ever, as a later wipe takes only cases with a server id.
TEST_F(StorageWorkers, WipeKeepsSyncedACaseWhoseTombstoneCannotBeWritten) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    std::filesystem::create_directories(config_dir());
    ASSERT_TRUE(cases::write_atomic(config_dir() / sync::kDeleteOutboxDir, "not a folder"));
    const sync::WipeReport report = sync::wipe_remote();
    EXPECT_EQ(report, (sync::WipeReport{0, 0, 0, 1, false}));
    EXPECT_TRUE(cloud_.has_case_detail("srv-a"));
    EXPECT_EQ(cloud_.vehicle_count(), 1u);
    const auto cases = mirror_cases();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases.front().external_id, "srv-a");
    EXPECT_EQ(sync::delivered_external_id("a"), "srv-a");
}

TEST_F(StorageWorkers, OfflineWipeQueuesTheMirrorsVehicles) {
    synced_case(case_detail("a", "srv-a", "AAA1"), "veh-a");
    cloud_.script("GET", "/cases/vehicles", {.drop = true});
    cloud_.script("DELETE", "/cases/srv-a", {.drop = true});
    cloud_.script("DELETE", "/cases/vehicles/veh-a", {.drop = true});
    const sync::WipeReport report = sync::wipe_remote();
    EXPECT_EQ(report.cases, 1u);
    EXPECT_EQ(report.vehicles, 1u);
    EXPECT_TRUE(report.pending);
    EXPECT_EQ(sync::pending_vehicle_delete_count(), 1u);
    EXPECT_TRUE(sync::has_pending_remote_case_delete());
}

// Turning many cases back into local ones forgets them in the delivered-cases map a batch at a
// time: the map holds every case ever delivered, so a rewrite per case would make a wipe or a
// push of a large store write the square of its size.
class ManyCasesForgotten : public StorageWorkers {
protected:
    static constexpr int kCases = 300;  // more than one batch

    // kCases synced cases; the server has forgotten them when `server_forgot`.
    void synced_cases(bool server_forgot) {
        for (int i = 0; i < kCases; ++i) {
            const std::string id = fmt::format("c{:03}", i);
            synced_case(case_detail(id, "srv-" + id, fmt::format("P{:03}", i)), "veh-" + id);
            if (server_forgot) cloud_.script("GET", "/cases/srv-" + id, {.status = 404, .body = R"({"error":"case_not_found"})"});
        }
    }
    // Runs `forget` over kCases synced cases and checks that every one ended local, with few
    // writes of the map.
    void check(bool server_forgot, const std::function<void()>& forget) {
        synced_cases(server_forgot);
        EXPECT_LE(cases_test::delivered_map_writes(config_dir(), forget), 4);
        const auto cases = mirror_cases();
        EXPECT_EQ(cases.size(), size_t{kCases});
        for (const auto& d : cases) {
            EXPECT_TRUE(d.external_id.empty()) << d.client_uuid;
            EXPECT_FALSE(sync::delivered_external_id(d.client_uuid)) << d.client_uuid;
        }
    }
};

TEST_F(ManyCasesForgotten, ByTheWipe) {
    check(false, [] { (void)sync::wipe_remote(); });
}

// Cases the wipe cannot switch stay synced and known to the map, which takes them back a batch
// at a time too.
TEST_F(ManyCasesForgotten, NorByAWipeThatCannotSwitchThem) {
    synced_cases(false);
    {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db->exec("CREATE TRIGGER hold BEFORE UPDATE OF external_id ON case_details"
                             " BEGIN SELECT RAISE(ABORT, 'held'); END;"));
    }
    sync::WipeReport report;
    EXPECT_LE(cases_test::delivered_map_writes(config_dir(), [&] { report = sync::wipe_remote(); }), 4);
    EXPECT_EQ(report.kept, uint32_t{kCases});
    for (const auto& d : mirror_cases()) EXPECT_EQ(sync::delivered_external_id(d.client_uuid), d.external_id);
}

TEST_F(ManyCasesForgotten, ByThePushOfCasesTheServerForgot) {
    check(true, [] { (void)sync::push_local_cases(true); });
}

}  // namespace
