// The push of restored and other local cases, as the import's job, the run of the drains and the
// switch to cloud storage run it: what it does where the cloud cannot tell whether it holds a case,
// where a save made here while it fetched the cloud's copy keeps that copy out, and how many
// requests one local case costs in an account of few or many vehicles.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cases/backup/backup_job.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/outbox_scan.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/restore_queue.hpp"
#include "backup_job_outcome.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"

namespace {

namespace sync = cases::sync;
namespace bk = cases::backup;
using namespace std::chrono_literals;
using test_support::wait_until;

class RestoredPush : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        sync::set_media_side({});
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        sync::set_retry_run([] {});
        cloud_.derive_vehicles_from_cases();
        cloud_.answer_case_fetches();
    }
    void TearDown() override {
        sync::set_retry_run({});
        sync::disarm_retry();
        (void)wait_until([] { return sync::drain_passes_running() == 0; });
        settings::update([](settings::Settings& s) { s.case_storage_mode.reset(); });
        CloudTest::TearDown();
    }

    static cases::CaseDetail a_case(const std::string& id, const std::string& plate) {
        cases::CaseDetail d;
        d.client_uuid = id;
        d.status = "saved";
        d.plate = plate;
        d.problem_client_uuid = "prob-" + id;
        d.problem_label = "noise";
        d.conclusion = "as the backup holds it";
        return d;
    }
    // The case in the cloud, as another computer (or this one, before) saved it; its server id.
    std::string in_the_cloud(const cases::CaseDetail& d, const std::string& conclusion = "in the cloud") {
        return cloud_.post_case({{"clientUuid", d.client_uuid}, {"status", "saved"}, {"plate", *d.plate},
                                 {"conclusion", conclusion}, {"problem", {{"clientUuid", *d.problem_client_uuid}}}});
    }
    static void file(const cases::CaseDetail& d) {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(cases::mirror::upsert_case_detail(*db, d));
        ASSERT_TRUE(cases::mirror::upsert_case_rows(*db, d));
    }
    // A case restored here by the release before this one: filed without a server id under a
    // vehicle known here alone, and marked to be queued, with nothing kept of what its backup said.
    static void restored_by_an_earlier_release(const cases::CaseDetail& d) {
        file(d);
        sync::mark_cases_for_a_later_push(std::vector<std::string>{d.client_uuid});
    }
    // The case exported while delivered, then lost here with its vehicle and problem (as on a new
    // computer) and restored from that backup with Merge by the import's job, which pushes it.
    // `deleted_since`: the cloud's copy was deleted on another computer after the export.
    void restored_from_a_backup(const cases::CaseDetail& delivered, bool deleted_since = false) {
        file(delivered);
        sync::mark_case_delivered(delivered.client_uuid, delivered.external_id);
        const auto package = home_ / "backup.zip";
        ASSERT_TRUE(cases_test::run_backup_job(bk::BackupJob::export_to(package)));
        lose(delivered);
        if (deleted_since) cloud_.delete_case(delivered.external_id);
        const auto imported = cases_test::run_backup_job(bk::BackupJob::import_from(package, bk::ImportMode::Merge));
        ASSERT_TRUE(imported);
        ASSERT_EQ(imported->cases, 1u);
    }
    static void lose(const cases::CaseDetail& d) {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        for (const char* sql : {"DELETE FROM diagnostics WHERE client_uuid = ?1", "DELETE FROM problems WHERE client_uuid = ?2",
                                "DELETE FROM vehicles WHERE plate = ?3", "DELETE FROM case_details WHERE case_client_uuid = ?1"}) {
            ASSERT_TRUE(cases::mirror::run_statement(*db, sql, d.client_uuid, *d.problem_client_uuid, *d.plate));
        }
    }
    // The case's record here; an empty one when it is not here.
    static cases::CaseDetail here(const std::string& id) {
        auto db = cases::cloud_env()->open_mirror();
        if (!db) return {};
        for (cases::CaseDetail& d : cases::mirror::load_case_details_on(*db, cases::mirror::CaseDetailFilter::All)) {
            if (d.client_uuid == id) return std::move(d);
        }
        return {};
    }
    size_t posts_of(const std::string& id, size_t from = 0) const {
        size_t n = 0;
        const auto requests = cloud_.requests();
        for (size_t i = from; i < requests.size(); ++i) {
            n += requests[i].method == "POST" && requests[i].target == "/cases" &&
                 requests[i].body.find(id) != std::string::npos;
        }
        return n;
    }
    static bool marked(const std::string& id) {
        const auto marks = sync::cases_marked_to_queue();
        return std::ranges::find(marks, id) != marks.end();
    }
};

struct Unanswered {
    const char* name;
    bool by_its_id;  // restored from a backup that names its server id, else by an earlier release
    friend void PrintTo(const Unanswered& u, std::ostream* os) { *os << u.name; }
};

class CannotTell : public RestoredPush, public ::testing::WithParamInterface<Unanswered> {};

// The cloud fails the question about the case: it is neither sent nor taken, and stays marked;
// once the cloud answers, a later run takes the cloud's copy.
TEST_P(CannotTell, LeavesTheCaseMarked) {
    cases::CaseDetail d = a_case("restored-1", "TELL01");
    d.external_id = in_the_cloud(d);
    if (GetParam().by_its_id) {
        cloud_.script("GET", "/cases/" + d.external_id, {.status = 500}, 2);
        restored_from_a_backup(d);
    } else {
        cloud_.script("GET", "/cases/vehicles", {.status = 500}, 2);
        cases::CaseDetail local = d;
        local.external_id.clear();
        restored_by_an_earlier_release(local);
        EXPECT_EQ(sync::queue_marked_cases(), 0u);
    }
    sync::kick_all_drains();
    EXPECT_TRUE(marked(d.client_uuid));
    EXPECT_EQ(posts_of(d.client_uuid), 0u) << "sent while the cloud could not tell";
    EXPECT_EQ(here(d.client_uuid).external_id, "") << "taken while the cloud could not tell";
    EXPECT_EQ(here(d.client_uuid).conclusion, "as the backup holds it");

    sync::kick_all_drains();  // the second scripted failure
    sync::kick_all_drains();
    EXPECT_TRUE(wait_until([&] { return !marked(d.client_uuid); }));
    EXPECT_EQ(here(d.client_uuid).external_id, d.external_id);
    EXPECT_EQ(here(d.client_uuid).conclusion, "in the cloud");
    EXPECT_EQ(posts_of(d.client_uuid), 0u);
}

INSTANTIATE_TEST_SUITE_P(Questions, CannotTell,
                         ::testing::Values(Unanswered{"TheQuestionByItsServerId", true},
                                           Unanswered{"ThePlateSearch", false}),
                         [](const auto& info) { return info.param.name; });

// The push finds the cloud holding a restored case and fetches its copy; meanwhile the user saves
// the case here. That save stands: the copy is not filed over it, the case is not counted as
// delivered under the copy's id (its media would go there before the save), it stays marked, and
// the save goes to the cloud.
TEST_F(RestoredPush, ACopyKeptOutByASaveMadeMeanwhileIsNeitherTakenNorDelivered) {
    cases::CaseDetail d = a_case("restored-2", "KEEP01");
    const std::string id = in_the_cloud(d);
    restored_by_an_earlier_release(d);
    cases::CaseDetail saved = d;
    saved.conclusion = "saved here meanwhile";
    cloud_.script("GET", "/cases/" + id, {.hold = [&] {
                                              file(saved);
                                              ASSERT_TRUE(sync::enqueue_case_payload(sync::payload_of_local_case(saved)));
                                          },
                                          .apply_late = true});
    (void)sync::queue_marked_cases();
    EXPECT_EQ(here(d.client_uuid).conclusion, "saved here meanwhile") << "the cloud's copy was filed over the save";
    EXPECT_EQ(sync::delivered_external_id(d.client_uuid), std::nullopt) << "counted as delivered, though not taken";
    EXPECT_TRUE(marked(d.client_uuid));

    sync::kick_all_drains();
    EXPECT_EQ(cloud_.cases().at(d.client_uuid).state["conclusion"], "saved here meanwhile");
    EXPECT_EQ(here(d.client_uuid).external_id, id);
}

// One local case the cloud lacks, pushed into an account of a few vehicles and then, another one,
// into the same account grown by many more vehicles: the requests of the push and of the drains
// that send it are as many both times.
class PushRequests;
struct Kind {
    const char* name;
    void (PushRequests::*push)(const cases::CaseDetail& d);
    friend void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }
};

class PushRequests : public RestoredPush, public ::testing::WithParamInterface<Kind> {
public:
    // Restored from a backup naming its server id; the cloud's copy was deleted since.
    void restored_by_id(const cases::CaseDetail& d) {
        cases::CaseDetail delivered = d;
        delivered.external_id = in_the_cloud(d);
        restored_from_a_backup(delivered, true);
        sync::kick_all_drains();
    }
    // Restored by an earlier release; the cloud lacks it.
    void restored_earlier(const cases::CaseDetail& d) {
        restored_by_an_earlier_release(d);
        (void)sync::queue_marked_cases();
        sync::kick_all_drains();
    }
    // Saved here while storage was local-only, then pushed by the switch to cloud storage.
    void saved_local_only(const cases::CaseDetail& d) {
        file(d);
        ASSERT_TRUE(std::holds_alternative<sync::PushDone>(sync::push_local_cases(false)));
        sync::kick_all_drains();
    }

protected:
    void add_vehicles(int from, int to) {
        for (int v = from; v < to; ++v) {
            const std::string id = fmt::format("other-{:03}", v);
            const std::string plate = fmt::format("OTH{:03}", v);
            cloud_.put_vehicle({{"externalId", id}, {"plate", plate}},
                               nlohmann::json{{"externalId", id}, {"plate", plate}, {"problems", nlohmann::json::array()}});
        }
    }
    size_t requests_for(const cases::CaseDetail& d) {
        const size_t before = cloud_.request_count();
        (this->*GetParam().push)(d);
        EXPECT_TRUE(wait_until([] { return sync::publish_pending_changes() == 0; }));
        EXPECT_TRUE(cloud_.cases().contains(d.client_uuid));
        EXPECT_FALSE(here(d.client_uuid).external_id.empty()) << "not settled";
        return cloud_.request_count() - before;
    }
};

TEST_P(PushRequests, DoNotGrowWithTheAccountsVehicles) {
    cloud_.set_vehicle_page_size(5);
    add_vehicles(0, 3);
    const size_t few = requests_for(a_case("local-a", "PUSH0A"));
    add_vehicles(3, 30);
    const size_t many = requests_for(a_case("local-b", "PUSH0B"));
    EXPECT_EQ(many, few) << "3 vehicles: " << few << " requests, 30: " << many;
}

INSTANTIATE_TEST_SUITE_P(
    LocalCases, PushRequests,
    ::testing::Values(Kind{"RestoredFromABackupNamingItsServerId", &PushRequests::restored_by_id},
                      Kind{"RestoredByAnEarlierRelease", &PushRequests::restored_earlier},
                      Kind{"SavedWhileStorageWasLocalOnly", &PushRequests::saved_local_only}),
    [](const auto& info) { return info.param.name; });

}  // namespace
