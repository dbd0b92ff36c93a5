// The delete drain against the fake cloud: which request each tombstone sends, which outcome
// removes its file, which one ends the pass, and how the failure mark follows.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/api/failure_marker.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/vehicle_refresh.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/housekeeping.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/wipe_mark.hpp"
#include "cloud_fixture.hpp"
#include "timed_hold.hpp"

namespace {

namespace sync = cases::sync;
using Reply = test_support::FakeCloud::Reply;
using cases_test::TimedHold;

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
    enum class Mark { Cleared, Untouched, Marked };
    struct Case {
        const char* name;
        sync::Tombstone t;
        std::string path;
        int status;
        bool kept;
        Mark mark;
        bool set_aside = false;  // moved to "rejected/"
    };
    const Case table[] = {
        {"case accepted", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 204, false, Mark::Cleared},
        {"case unknown", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 404, false, Mark::Cleared},
        {"case gone", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 410, false, Mark::Cleared},
        {"case refused", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 409, false, Mark::Untouched, true},
        {"case other 4xx", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 422, true, Mark::Untouched},
        {"case server fault", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 500, true, Mark::Marked},
        {"case rate limited", {sync::CaseTombstone{"u", "srv-1"}}, "/cases/srv-1", 429, true, Mark::Marked},
        {"vehicle refused", {sync::VehicleTombstone{"veh-1"}}, "/cases/vehicles/veh-1", 409, false, Mark::Untouched,
         true},
        // A refused login is no sign of an unreachable cloud.
        {"vehicle login refused", {sync::VehicleTombstone{"veh-1"}}, "/cases/vehicles/veh-1", 401, true,
         Mark::Untouched},
        {"media unknown", {sync::MediaTombstone{"u", "srv-1", "m-1"}}, "/cases/srv-1/media/m-1", 404, false,
         Mark::Cleared},
        {"media gone", {sync::MediaTombstone{"u", "srv-1", "m-1"}}, "/cases/srv-1/media/m-1", 410, false, Mark::Cleared},
        {"media refused", {sync::MediaTombstone{"u", "srv-1", "m-1"}}, "/cases/srv-1/media/m-1", 409, false,
         Mark::Untouched, true},
        {"media bad request", {sync::MediaTombstone{"u", "srv-1", "m-1"}}, "/cases/srv-1/media/m-1", 400, false,
         Mark::Untouched, true},
        {"media server fault", {sync::MediaTombstone{"u", "srv-1", "m-1"}}, "/cases/srv-1/media/m-1", 503, true,
         Mark::Marked},
        {"remote only", {sync::CaseRemoteOnlyTombstone{"u", "srv-1"}}, "/cases/srv-1", 200, false, Mark::Cleared},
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
        EXPECT_EQ(sync::rejected_delete_count(), c.set_aside ? 1u : 0u);
        const uint64_t mark = cases::api::last_cloud_failure_ms();
        switch (c.mark) {
            case Mark::Marked: EXPECT_TRUE(mark != kSentinel && mark != 0); break;
            case Mark::Untouched: EXPECT_EQ(mark, kSentinel); break;
            case Mark::Cleared: EXPECT_EQ(mark, 0u); break;
        }
    }
}

// A tombstone the server refuses or has already forgotten no longer holds the ones behind it:
// the server copy's deletion behind it goes, and the refusal is counted with the refused edits.
TEST_F(DeleteDrain, ARefusedOrGoneTombstoneLetsTheOthersGo) {
    for (int gone_status : {409, 410}) {
        SCOPED_TRACE(gone_status);
        std::filesystem::remove_all(*sync::delete_outbox_dir());
        put({sync::MediaTombstone{"u", "srv-1", "m-1"}});
        put({sync::CaseRemoteOnlyTombstone{"u7", "srv-7"}});
        cloud_.script("DELETE", "/cases/srv-1/media/m-1", {.status = gone_status});
        sync::drain_delete_outbox();
        EXPECT_EQ(queued(), 0u);
        EXPECT_FALSE(sync::has_pending_remote_case_delete());
        cases::sync::publish_pending_changes();
        EXPECT_EQ(cases::sync::sync_counts().rejected_edits.load(), gone_status == 409 ? 1u : 0u);
        EXPECT_EQ(cases::sync::sync_counts().pending_changes.load(), 0u);
    }
}

// A case still queued waits for its upload, delivered or not: an upload after the deletion would
// make the copy again.
TEST_F(DeleteDrain, CaseWithoutServerIdWaitsForItsUpload) {
    queue_case("u1");
    put({sync::CaseTombstone{"u1", std::nullopt}});
    sync::drain_delete_outbox();
    EXPECT_TRUE(deletes().empty());
    EXPECT_EQ(queued(), 1u);

    sync::mark_case_delivered("u1", "srv-u1");  // and saved again during that upload
    sync::drain_delete_outbox();
    EXPECT_TRUE(deletes().empty());
    EXPECT_EQ(queued(), 1u);

    std::filesystem::remove(*sync::case_record_path(*sync::case_outbox_dir(), "u1"));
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

// While the wipe that queued the deletion runs, a case delivered again or queued since is an
// upload that was under way when the wipe took it: its copy goes, also one delivered again under
// another id than the copy the wipe listed, and the case here loses the server id its delivery
// wrote back; one still queued waits for its upload.
TEST_F(DeleteDrain, RemoteOnlyDeleteOfARunningWipeTakesTheCopyAnUploadMadeAgain) {
    ASSERT_TRUE(sync::mark_wipe_started());
    const std::optional<std::string> wipe = sync::name_of_marked_wipe();
    ASSERT_TRUE(wipe);
    struct Row {
        const char* what;
        const char* uuid;
        const char* listed;     // the copy the wipe listed and queued the deletion of
        const char* delivered;  // the copy the upload under way made
    };
    const Row rows[] = {
        {"delivered again as the copy listed", "u8", "srv-8", "srv-8"},
        {"delivered again under another id", "u7", "srv-7", "srv-7-again"},
    };
    std::set<std::string> expected;
    for (const Row& r : rows) {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        cases::CaseDetail d;
        d.client_uuid = r.uuid;
        d.external_id = r.delivered;
        d.status = "saved";
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        sync::mark_case_delivered(r.uuid, r.delivered);
        put({sync::CaseRemoteOnlyTombstone{r.uuid, r.listed, wipe}});
        expected.insert(std::string("/cases/") + r.listed);
        expected.insert(std::string("/cases/") + r.delivered);
    }
    queue_case("u9");
    put({sync::CaseRemoteOnlyTombstone{"u9", "srv-9", wipe}});
    sync::drain_delete_outbox();
    const std::vector<std::string> sent = deletes();
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), expected);
    EXPECT_EQ(sent.size(), expected.size());
    EXPECT_EQ(queued(), 1u) << "the deletion of a case whose upload waits is not kept";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(sync::delivered_external_id(r.uuid), std::nullopt);
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        const auto id = cases::mirror::case_external_id_on(*db, r.uuid);
        EXPECT_TRUE(!id || id->empty()) << "the case keeps the server id of its deleted copy: " << *id;
    }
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

// A pass that begins while another sends, as a resumed cloud wipe's beside a start's run of every
// drain: it waits for the first and finds what that one sent gone, so every tombstone is sent
// once, and none is answered 404 for having gone already.
TEST_F(DeleteDrain, APassBegunDuringAnotherSendsNothingTwice) {
    install(true, true, test_support::kPatience);  // the held request must not time out
    for (int i = 0; i < 6; ++i) put({sync::CaseRemoteOnlyTombstone{fmt::format("u{}", i), fmt::format("srv-{}", i)}});
    const auto listed = sync::load_tombstones(*sync::delete_outbox_dir());
    ASSERT_TRUE(listed);
    const auto& first = std::get<sync::CaseRemoteOnlyTombstone>(listed->front().tombstone.v);
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    cloud_.script("DELETE", "/cases/" + first.case_external_id,
                  {.status = 204, .hold = [&] {
                       held = true;
                       (void)test_support::wait_until([&] { return release.load(); });
                   }});
    std::thread first_pass([] { sync::drain_delete_outbox(); });
    ASSERT_TRUE(test_support::wait_until([&] { return held.load(); }));
    std::atomic<bool> second_done{false};
    std::thread second_pass([&] {
        sync::drain_delete_outbox();
        second_done = true;
    });
    // A second pass that does not wait sends all it listed within this time on the loopback
    // fake; one that waits sends nothing until the first is let go.
    (void)test_support::wait_until([&] { return second_done.load(); }, std::chrono::seconds(2));
    release = true;
    first_pass.join();
    second_pass.join();
    std::map<std::string, int> sent;
    for (const std::string& target : deletes()) ++sent[target];
    EXPECT_EQ(sent.size(), 6u);
    for (const auto& [target, times] : sent) EXPECT_EQ(times, 1) << target;
    EXPECT_EQ(queued(), 0u);
}

// A case whose upload got no answer, deleted before the upload is sent again: the cloud that
// filed it (under the vehicle with its plate, as the service does) may hold it, though nothing
// here names its server id. The case's vehicle is the last of several that the plate search
// lists (the search also finds longer plates that hold the plate), one a page. Unless a test
// says otherwise, the cloud stores nothing once its client gave up, so a deletion asks at once.
class UnansweredUpload : public DeleteDrain {
protected:
    static constexpr const char* kPlate = "ABC1D23";
    static constexpr const char* kProblem = "prob-uuid";

    void SetUp() override {
        DeleteDrain::SetUp();
        sync::set_unanswered_bound(std::chrono::milliseconds(0));
        cloud_.derive_vehicles_from_cases();
        cloud_.set_vehicle_page_size(1);
        cloud_.match_plates_within(true);
        for (const auto& [id, plate] : {std::pair{"veh-x", "ABC1D234"}, {"veh-a", kPlate}, {"veh-b", kPlate}}) {
            const nlohmann::json v = {{"externalId", id}, {"plate", plate}};
            nlohmann::json detail = v;
            detail["problems"] = nlohmann::json::array();
            cloud_.put_vehicle(v, detail);
        }
    }
    void TearDown() override {
        DeleteDrain::TearDown();
        sync::set_unanswered_bound(sync::kUnansweredBound);
    }
    static cases::CasePayload filed(const std::string& uuid) {
        cases::CasePayload p;
        p.client_uuid = uuid;
        p.status = "saved";
        p.plate = kPlate;
        p.problem = cases::ProblemPayload{kProblem, "Falha", std::nullopt};
        return p;
    }
    // The browser's deletion of a case filed here: its tombstone, then its queued record.
    void delete_case(const std::string& uuid) {
        put({sync::CaseTombstone{uuid, std::nullopt}});
        std::filesystem::remove(*sync::case_record_path(*sync::case_outbox_dir(), uuid));
    }
    // Whether the cloud holds the case: stored, or listed in its vehicle's detail.
    bool in_cloud(const std::string& uuid) {
        if (cloud_.cases().contains(uuid)) return true;
        const auto problem = cloud_.problem(kProblem);
        if (!problem) return false;
        for (const auto& d : (*problem)["diagnostics"]) {
            if (d.value("clientUuid", "") == uuid) return true;
        }
        return false;
    }
    size_t vehicle_searches() {
        size_t n = 0;
        for (const auto& r : cloud_.requests()) n += r.method == "GET" && r.target.starts_with("/cases/vehicles?");
        return n;
    }
};

// However the POST went without an answer, the deletion asks the cloud and deletes the copy it
// holds, or settles once the cloud says it holds none; an answer that says the case was not
// stored leaves nothing to ask.
TEST_F(UnansweredUpload, TheDeletionReachesTheCloudWhateverTheUploadLeftThere) {
    struct Case {
        const char* what;
        Reply reply;
        bool unreachable = false;  // no connection to the cloud at all
        bool stored;               // the cloud holds the case after the POST
        bool asks;                 // the deletion asks the cloud for it
    };
    const Case table[] = {
        {"answered after the client gave up", {.delay_ms = 2500, .apply = true}, false, true, true},
        {"connection dropped after the store", {.drop = true, .apply = true}, false, true, true},
        {"gateway time-out after the store",
         {.raw = "HTTP/1.1 504 Gateway Timeout\r\nContent-Length: 0\r\n\r\n", .apply = true}, false, true, true},
        {"acknowledgement unreadable",
         {.raw = "HTTP/1.1 201 Created\r\nContent-Length: 6\r\n\r\n<html>", .apply = true}, false, true, true},
        {"time-out, nothing stored", {.delay_ms = 2500}, false, false, true},
        {"server fault, nothing stored", {.status = 503}, false, false, true},
        {"refused", {.status = 409}, false, false, false},
        {"slow down", {.status = 429}, false, false, false},
        {"login refused", {.status = 401}, false, false, false},
        {"no connection", {}, true, false, false},
    };
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        const std::string uuid = fmt::format("case-{}", ++n);
        ASSERT_TRUE(sync::enqueue_case_payload(filed(uuid)));
        if (c.unreachable) {
            cases::CloudEnv env = *cases::cloud_env();
            env.account = [] { return cases::api::CloudAccount{"http://127.0.0.1:1", cases_test::kTestToken}; };
            cases::set_cloud_env(std::move(env));
        } else {
            cloud_.script("POST", "/cases", c.reply);
        }
        sync::drain_case_outbox();
        sync::disarm_retry();  // its run would send the case again in a later row
        install(true);
        ASSERT_TRUE(sync::has_queued_case(uuid)) << "no answer acknowledged the case";
        ASSERT_EQ(in_cloud(uuid), c.stored);

        delete_case(uuid);
        EXPECT_EQ(sync::publish_pending_changes(), 1u);
        const size_t searches = vehicle_searches();
        sync::drain_delete_outbox();
        EXPECT_FALSE(in_cloud(uuid));
        EXPECT_EQ(queued(), 0u);
        EXPECT_EQ(vehicle_searches() > searches, c.asks);
        EXPECT_EQ(sync::publish_pending_changes(), 0u);
    }
}

// While the cloud cannot tell whether it holds the case, its deletion waits and is counted, the
// deletions behind it go, the cloud is not marked away for it, and a later pass of its own asks
// again and deletes the copy.
TEST_F(UnansweredUpload, TheDeletionWaitsCountedUntilTheCloudCanTell) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Reply>> failing;  // scripted in order
    };
    const Case table[] = {
        {"search fails", {{"/cases/vehicles", {.status = 503}}}},
        {"second page fails", {{"/cases/vehicles", {.apply = true}}, {"/cases/vehicles", {.status = 500}}}},
        {"search unreadable", {{"/cases/vehicles", {.status = 200, .body = "[]"}}}},
        {"vehicle detail fails", {{"/cases/vehicles/veh-b", {.status = 500}}}},
    };
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        const std::string uuid = fmt::format("case-{}", ++n);
        ASSERT_TRUE(sync::enqueue_case_payload(filed(uuid)));
        cloud_.script("POST", "/cases", {.drop = true, .apply = true});
        sync::drain_case_outbox();
        ASSERT_TRUE(in_cloud(uuid));
        // The cloud-away run the dropped POST armed would delete the copy as well.
        sync::disarm_retry();
        cases::api::clear_cloud_failure();
        delete_case(uuid);
        put({sync::CaseTombstone{"other", "srv-other"}});
        for (const auto& [path, reply] : c.failing) cloud_.script("GET", path, reply);

        sync::drain_delete_outbox();
        EXPECT_TRUE(in_cloud(uuid));
        EXPECT_EQ(deletes().back(), "/cases/srv-other") << "the deletion behind it went";
        EXPECT_EQ(queued(), 1u);
        EXPECT_EQ(sync::publish_pending_changes(), 1u);
        EXPECT_EQ(cases::api::last_cloud_failure_ms(), 0u);
        EXPECT_FALSE(sync::retry_armed()) << "the cloud is taken for away";

        sync::set_retry_timings({std::chrono::milliseconds(20), std::chrono::milliseconds(20)});
        EXPECT_TRUE(test_support::wait_until([&] { return !in_cloud(uuid) && queued() == 0; }));
        EXPECT_TRUE(test_support::wait_until([] { return sync::publish_pending_changes() == 0; }));
        sync::set_retry_timings({});
    }
}

// A case sent again under another plate while its first upload is still unanswered: the copy the
// first one made is filed under the first plate, which the deletion asks about as well, also
// when the second upload was refused (which says nothing of the first).
TEST_F(UnansweredUpload, EveryPlateTheCaseWasSentWithIsAsked) {
    for (const Reply& retry : {Reply{.drop = true}, Reply{.status = 409}}) {
        SCOPED_TRACE(retry.drop ? "second upload dropped" : "second upload refused");
        const std::string uuid = retry.drop ? "case-1" : "case-2";
        ASSERT_TRUE(sync::enqueue_case_payload(filed(uuid)));
        cloud_.script("POST", "/cases", {.drop = true, .apply = true});
        sync::drain_case_outbox();
        cases::CasePayload moved = filed(uuid);
        moved.plate = "XYZ9K88";
        ASSERT_TRUE(sync::enqueue_case_payload(moved));
        cloud_.script("POST", "/cases", retry);
        sync::drain_case_outbox();
        sync::disarm_retry();
        ASSERT_TRUE(in_cloud(uuid));

        delete_case(uuid);
        sync::drain_delete_outbox();
        EXPECT_FALSE(in_cloud(uuid));
        EXPECT_EQ(queued(), 0u);
    }
}

// A record of an upload without an answer that does not open: with no key loaded the deletion
// waits for one, counted; under a key made since (a reset of the key) it names no plate to ask
// the cloud by, and the deletion settles rather than wait for good.
TEST_F(UnansweredUpload, ARecordThatDoesNotOpenWaitsForTheKeyOrSettles) {
    namespace crypto = cases::crypto;
    ASSERT_TRUE(sync::enqueue_case_payload(filed("case-1")));
    cloud_.script("POST", "/cases", {.drop = true, .apply = true});
    sync::drain_case_outbox();
    sync::disarm_retry();
    delete_case("case-1");

    cases::CloudEnv keyless = *cases::cloud_env();
    keyless.seal = [](crypto::ByteView) { return std::optional<crypto::Bytes>(); };
    keyless.unseal = [](crypto::ByteView) { return std::optional<crypto::Bytes>(); };
    keyless.media_key = [] { return std::optional<crypto::SecretKey>(); };
    cases::set_cloud_env(std::move(keyless));
    sync::drain_delete_outbox();
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(sync::publish_pending_changes(), 1u);

    crypto::random_bytes(key_.data(), key_.size());
    install(true);
    sync::drain_delete_outbox();
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(vehicle_searches(), 0u);
    EXPECT_EQ(sync::publish_pending_changes(), 0u);
}

// The cloud stalls on the POST past the client's limit and stores the case only later, after
// the deletion: the deletion waits, counted, until the cloud can no longer store the case, then
// asks by itself and deletes the copy. So also when a POST sent again at once was answered and
// its copy deleted meanwhile (the first POST then makes a second copy), and when the case was
// deleted while the first POST was under way.
TEST_F(UnansweredUpload, ADeletionOutlastsAPostTheCloudStoresLate) {
    constexpr auto kBound = std::chrono::seconds(3);
    struct Case {
        const char* what;
        bool deleted_in_flight;
        bool sent_again;
    };
    const Case table[] = {
        {"deleted after the client gave up", false, false},
        {"deleted while the POST was under way", true, false},
        {"sent again at once and answered, then deleted", false, true},
    };
    sync::set_unanswered_bound(kBound);
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        const std::string uuid = fmt::format("case-{}", ++n);
        install(true);  // the client gives up after 1.5 s
        ASSERT_TRUE(sync::enqueue_case_payload(filed(uuid)));
        TimedHold stalled({.apply_late = true});
        cloud_.script("POST", "/cases", stalled.reply());
        {
            std::jthread drain([] { sync::drain_case_outbox(); });
            ASSERT_TRUE(test_support::wait_until([&] { return stalled.held(); }));
            if (c.deleted_in_flight) delete_case(uuid);
        }
        sync::disarm_retry();  // its run would send the case again
        if (c.sent_again) {
            sync::drain_case_outbox();
            ASSERT_TRUE(in_cloud(uuid)) << "the POST sent again was answered";
        }
        if (!c.deleted_in_flight) delete_case(uuid);

        install(true, true, std::chrono::seconds(15));  // the look-ups wait for held answers
        TimedHold lookup({.apply_late = true});
        cloud_.script("GET", "/cases/vehicles", lookup.reply());
        sync::drain_delete_outbox();
        EXPECT_FALSE(in_cloud(uuid)) << "the copy known here stays";
        EXPECT_EQ(queued(), 1u) << "the deletion settled while the cloud could still store the case";
        EXPECT_EQ(sync::publish_pending_changes(), 1u);

        stalled.release();
        ASSERT_TRUE(test_support::wait_until([&] { return in_cloud(uuid); })) << "the cloud stored the first POST";
        ASSERT_TRUE(test_support::wait_until([&] { return lookup.held(); })) << "the deletion never asked again";
        EXPECT_GE(lookup.came_at() - stalled.came_at(), kBound) << "asked while the cloud could still store the case";
        lookup.release();
        EXPECT_TRUE(test_support::wait_until([&] { return !in_cloud(uuid) && queued() == 0; }));
        EXPECT_TRUE(test_support::wait_until([] { return sync::publish_pending_changes() == 0; }));
    }
}

// A POST of unknown time may have left before this process saw the sign of it: a record the
// release before this one wrote before every POST, which holds no time, or the listing of a pass
// that was cut off by the end of its process. The deletion waits, counted, for the whole bound
// from the first look at it, then asks by itself and deletes the copy.
TEST_F(UnansweredUpload, AnUploadOfUnknownTimeIsAskedForOnceTheWholeBoundHasPassed) {
    constexpr auto kBound = std::chrono::seconds(3);
    struct Case {
        const char* what;
        std::string file;  // in the folder of the records, in place of this process's record
        std::string text;  // sealed there
    };
    const Case table[] = {
        {"record of the release before", "case-1.json", fmt::format(R"({{"clientUuid":"case-1","plates":["{}"]}})", kPlate)},
        {"listing of a cut-off pass", "0123456789abcdef-4.batch",
         fmt::format(R"({{"cases":[{{"clientUuid":"case-2","plate":"{}","problem":"{}"}},)"
                     R"({{"clientUuid":"delivered","plate":"{}","problem":null}}]}})",
                     kPlate, kProblem, kPlate)},
    };
    int n = 0;
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        const std::string uuid = fmt::format("case-{}", ++n);
        sync::set_unanswered_bound(std::chrono::milliseconds(0));
        ASSERT_TRUE(sync::enqueue_case_payload(filed(uuid)));
        cloud_.script("POST", "/cases", {.drop = true, .apply = true});
        sync::drain_case_outbox();
        sync::disarm_retry();
        ASSERT_TRUE(in_cloud(uuid));
        const auto records = config_dir() / sync::kUnansweredDir;
        ASSERT_TRUE(std::filesystem::remove(records / (uuid + ".json")));
        ASSERT_TRUE(sync::write_sealed_record(records / c.file, c.text));
        sync::mark_case_delivered("delivered", "srv-delivered");
        delete_case(uuid);

        sync::set_unanswered_bound(kBound);
        install(true, true, std::chrono::seconds(15));  // the look-up waits for a held answer
        TimedHold lookup({.apply_late = true});
        cloud_.script("GET", "/cases/vehicles", lookup.reply());
        const auto first_look = TimedHold::Clock::now();
        sync::drain_delete_outbox();
        EXPECT_EQ(queued(), 1u) << "the deletion settled while the cloud could still store the case";
        EXPECT_EQ(sync::publish_pending_changes(), 1u);
        EXPECT_FALSE(std::filesystem::exists(records / "delivered.json")) << "a delivered case was recorded";
        ASSERT_TRUE(test_support::wait_until([&] { return lookup.held(); })) << "the deletion never asked again";
        EXPECT_GE(lookup.came_at() - first_look, kBound) << "asked while the cloud could still store the case";
        lookup.release();
        EXPECT_TRUE(test_support::wait_until([&] { return !in_cloud(uuid) && queued() == 0; }));
        EXPECT_TRUE(test_support::wait_until([] { return sync::publish_pending_changes() == 0; }));
        EXPECT_FALSE(std::filesystem::exists(records / c.file));
    }
}

// The vehicle the case went to changed its plate after the upload that got no answer, on another
// computer, and the mirror here has the new plate or not yet: the deletion asks the vehicle the
// mirror files the case under, by its server id and by its plate now, and deletes the copy.
TEST_F(UnansweredUpload, TheCopyIsFoundAfterItsVehicleChangedPlate) {
    int n = 0;
    for (const bool fetched_here : {false, true}) {
        SCOPED_TRACE(fetched_here ? "the mirror has the new plate" : "the mirror has the old plate");
        const std::string uuid = fmt::format("case-{}", ++n);
        const std::string vehicle = fmt::format("veh-p{}", n);
        const std::string plate = fmt::format("PLT{}A11", n);
        const std::string problem = fmt::format("prob-p{}", n);
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        const auto vehicle_row = [&](const std::string& p) {
            cases::VehicleSummary v;
            v.external_id = vehicle;
            v.plate = p;
            return v;
        };
        cloud_.put_vehicle({{"externalId", vehicle}, {"plate", plate}},
                           nlohmann::json{{"externalId", vehicle}, {"plate", plate}, {"problems", nlohmann::json::array()}});
        // Saved here under the cloud's vehicle with that plate, as a save files it once the
        // vehicle list was fetched.
        ASSERT_TRUE(cases::mirror::refresh_vehicle_table(*db, {vehicle_row(plate)}, false));
        cases::CaseDetail d;
        d.client_uuid = uuid;
        d.status = "saved";
        d.plate = plate;
        d.problem_client_uuid = problem;
        d.problem_label = "Falha";
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
        cases::CasePayload p = filed(uuid);
        p.plate = plate;
        p.problem->client_uuid = problem;
        ASSERT_TRUE(sync::enqueue_case_payload(p));
        cloud_.script("POST", "/cases", {.drop = true, .apply = true});
        sync::drain_case_outbox();
        sync::disarm_retry();
        ASSERT_TRUE(in_cloud(uuid));

        const std::string moved = fmt::format("NEW{}B22", n);
        cloud_.change_vehicle_plate(vehicle, moved);
        if (fetched_here) {
            ASSERT_TRUE(cases::mirror::refresh_vehicle_table(*db, {vehicle_row(moved)}, false));
        }
        // The browser's deletion takes the diagnostic's row with it.
        ASSERT_TRUE(cases::mirror::run_statement(*db, "DELETE FROM diagnostics WHERE client_uuid = ?1", uuid));
        delete_case(uuid);
        sync::drain_delete_outbox();
        EXPECT_FALSE(in_cloud(uuid));
        EXPECT_EQ(queued(), 0u);
    }
}

// What the start makes of the records: one whose case was delivered since goes once the cloud
// can no longer store a copy from it; one whose case is not delivered stays, as the only sign
// that the cloud may hold it; one without a time is stamped and stays; and the listing of a
// cut-off pass turns into records of the cases in it that are not delivered.
TEST_F(UnansweredUpload, TheStartKeepsTheRecordsThatCanStillBeOfUse) {
    const auto records = *sync::outbox_dir(sync::kUnansweredDir);
    const int64_t now = sync::unanswered_stamp();
    struct Record {
        const char* uuid;
        std::optional<int64_t> sent_at_ms;
        bool delivered;
        bool stays;
    };
    const Record table[] = {
        {"delivered-long-ago", now - 200'000, true, false},
        {"delivered-just-now", now - 1'000, true, true},
        {"undelivered-long-ago", now - 200'000, false, true},
        {"delivered-time-unknown", std::nullopt, true, true},
    };
    sync::set_unanswered_bound(std::chrono::minutes(1));
    for (const Record& r : table) {
        sync::UnansweredCase c{r.uuid, {kPlate}, std::nullopt, r.sent_at_ms};
        ASSERT_TRUE(sync::write_sealed_record(records / (std::string(r.uuid) + ".json"), c.to_json()));
        if (r.delivered) sync::mark_case_delivered(r.uuid, std::string("srv-") + r.uuid);
    }
    ASSERT_TRUE(sync::write_sealed_record(
        records / "fedcba9876543210-0.batch",
        R"({"cases":[{"clientUuid":"listed","plate":"X1","problem":null},{"clientUuid":"delivered-just-now","plate":"X2","problem":null}]})"));

    cases::crypto::CaseDataKey key;
    key.state = cases::crypto::DataKeyState::Loaded;
    sync::startup_housekeeping(key, config_dir());
    for (const Record& r : table) {
        SCOPED_TRACE(r.uuid);
        auto kept = sync::unanswered_case(r.uuid);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->has_value(), r.stays);
    }
    auto listed = sync::unanswered_case("listed");
    ASSERT_TRUE(listed && *listed);
    EXPECT_EQ((*listed)->plates, (std::vector<std::optional<std::string>>{"X1"}));
    EXPECT_GE((*listed)->sent_at_ms.value_or(0), now);
    auto delivered = sync::unanswered_case("delivered-just-now");
    ASSERT_TRUE(delivered && *delivered);
    EXPECT_EQ((*delivered)->plates.size(), 1u) << "a delivered case of the listing was recorded";
    EXPECT_FALSE(std::filesystem::exists(records / "fedcba9876543210-0.batch"));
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

// A vehicle known here alone deleted with its cases, whose uploads got no answer while the cloud
// stored them under a vehicle it made for that plate, and whose plate another computer changed
// since: no plate known here leads to that vehicle, and each deletion asks the cloud's vehicles
// for its case. The account holds other vehicles too.
class LateVehicle : public DeleteDrain {
protected:
    static constexpr const char* kPlate = "NEW1A11";
    static constexpr int kOtherVehicles = 9;

    void SetUp() override {
        DeleteDrain::SetUp();
        sync::set_unanswered_bound(std::chrono::milliseconds(0));
        cloud_.derive_vehicles_from_cases();
        for (int v = 0; v < kOtherVehicles; ++v) {
            const nlohmann::json summary = {{"externalId", fmt::format("veh-other-{}", v)}, {"plate", fmt::format("OTH{}C33", v)}};
            nlohmann::json detail = summary;
            detail["problems"] = nlohmann::json::array();
            cloud_.put_vehicle(summary, detail);
        }
    }
    void TearDown() override {
        DeleteDrain::TearDown();
        sync::set_unanswered_bound(sync::kUnansweredBound);
    }
    // The cases' copies stored by uploads that got no answer, their vehicle's plate changed
    // elsewhere since, and their deletions queued as the browser's deletion of the vehicle queues
    // them: the cloud's vehicle they were filed under.
    std::string delete_cases_stored_late(int cases) {
        const int64_t long_ago = sync::unanswered_stamp() - 600'000;
        for (int i = 0; i < cases; ++i) {
            const std::string uuid = fmt::format("late-{}", i);
            (void)cloud_.post_case({{"clientUuid", uuid}, {"status", "saved"}, {"plate", kPlate},
                                    {"problem", {{"clientUuid", "prob-late"}}}});
            EXPECT_TRUE(sync::record_unanswered(uuid, std::string(kPlate), std::string("prob-late"), long_ago));
            put({sync::CaseTombstone{uuid, std::nullopt, true}});
        }
        const auto made = sync::fetch_vehicles_with_plate(std::string(kPlate));
        if (!made || made->vehicles.size() != 1u) return {};
        const std::string vehicle = made->vehicles.front().external_id;
        cloud_.change_vehicle_plate(vehicle, "OTH2B22");
        return vehicle;
    }
    // How many times each vehicle's detail was asked for.
    std::map<std::string, int> details_asked() {
        std::map<std::string, int> out;
        for (const auto& r : cloud_.requests()) {
            if (r.method == "GET" && r.segments.size() == 3 && r.segments[1] == "vehicles") ++out[r.segments[2]];
        }
        return out;
    }
};

// The look-ups of one pass share what the cloud said of its vehicles: each vehicle's detail is
// asked for once for all the cases, and the vehicle the copies were under once more, to see that
// it lists nothing else before it goes.
TEST_F(LateVehicle, OnePassAsksEachVehicleOnceForAllItsCases) {
    const std::string vehicle = delete_cases_stored_late(4);
    ASSERT_FALSE(vehicle.empty());
    sync::drain_delete_outbox();
    EXPECT_EQ(cloud_.case_count(), 0u);
    EXPECT_EQ(cloud_.vehicle_count(), static_cast<size_t>(kOtherVehicles)) << "the vehicle the uploads made stays";
    EXPECT_EQ(queued(), 0u);
    const std::map<std::string, int> asked = details_asked();
    EXPECT_EQ(asked.size(), static_cast<size_t>(kOtherVehicles + 1));
    for (const auto& [id, times] : asked) EXPECT_EQ(times, id == vehicle ? 2 : 1) << id;
}

// The vehicle goes by a deletion of its own, queued once a copy was found under it: one that
// fails waits for a later pass, as every deletion does, and so does one whose copy's deletion went
// through without an answer (no look-up finds that copy again to lead to the vehicle); a vehicle
// that lists another case by then (another computer's) stays.
TEST_F(LateVehicle, TheVehicleGoesByItsOwnDeletionOnlyOnceItListsNothingElse) {
    enum class Then { VehicleDeletionFails, CopyDeletedWithoutAnAnswer, AnotherCaseListed };
    struct Row {
        const char* what;
        Then then;
        size_t waiting;  // deletions waiting after the first pass
    };
    const Row rows[] = {
        {"its deletion fails once", Then::VehicleDeletionFails, 1},
        {"the copy's deletion goes through without an answer", Then::CopyDeletedWithoutAnAnswer, 2},
        {"it lists another computer's case", Then::AnotherCaseListed, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const bool other_case = r.then == Then::AnotherCaseListed;
        const std::string vehicle = delete_cases_stored_late(1);
        ASSERT_FALSE(vehicle.empty());
        const std::string copy = cloud_.cases().at("late-0").external_id;
        if (other_case) {
            (void)cloud_.post_case({{"clientUuid", "elsewhere"}, {"status", "saved"}, {"plate", "OTH2B22"},
                                    {"problem", {{"clientUuid", "prob-elsewhere"}}}});
        }
        if (r.then == Then::VehicleDeletionFails) cloud_.script("DELETE", "/cases/vehicles/" + vehicle, {.status = 503});
        if (r.then == Then::CopyDeletedWithoutAnAnswer) cloud_.script("DELETE", "/cases/" + copy, {.drop = true, .apply = true});
        sync::drain_delete_outbox();
        EXPECT_FALSE(cloud_.cases().contains("late-0"));
        EXPECT_EQ(queued(), r.waiting);
        cases::api::clear_cloud_failure();
        sync::drain_delete_outbox();
        EXPECT_EQ(queued(), 0u);
        EXPECT_EQ(cloud_.vehicle_count(), static_cast<size_t>(kOtherVehicles) + (other_case ? 1 : 0));
        EXPECT_EQ(cloud_.cases().contains("elsewhere"), other_case);
        if (other_case) cloud_.remove_vehicle(vehicle);
    }
}

}  // namespace

