#pragma once
// A cloud world for the steps that touch a case whose upload got no answer: the fake cloud files
// the cases it accepts under vehicles and problems and answers their fetches, the bound of an
// unanswered upload is long unless a test shortens it, and a case is saved, filed, stalled on and
// looked at as the tests of those steps need. The fake stalls on a POST past the client's limit
// and stores the case only once the test lets it go, as a stalled service does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cases/api/failure_marker.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_rows.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/sync/case_drain.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/vehicle_fetch.hpp"
#include "cases/sync/version_mark.hpp"
#include "cloud_fixture.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "timed_hold.hpp"
#include "util/json.hpp"

namespace cases_test {

namespace sync = cases::sync;
namespace m = cases::mirror;

inline constexpr const char* kPlate = "ABC1D23";
inline constexpr const char* kProblem = "prob-uuid";
// The complaint another computer saves.
inline constexpr const char* kOtherBench = "seen on the other bench";

class UnansweredCloudTest : public CloudTest {
public:
    static cases::CaseDetail detail(const std::string& uuid, const std::string& symptom, const std::string& plate,
                                    const std::string& problem = kProblem) {
        cases::CaseDetail d;
        d.client_uuid = uuid;
        d.status = "saved";
        d.plate = plate;
        d.symptom = symptom;
        d.problem_client_uuid = problem;
        d.problem_label = "Falha";
        return d;
    }
    static cases::CasePayload payload(const cases::CaseDetail& d) {
        cases::CasePayload p;
        p.client_uuid = d.client_uuid;
        p.status = "saved";
        p.plate = d.plate;
        p.symptom = d.symptom;
        p.problem = cases::ProblemPayload{*d.problem_client_uuid, "Falha", std::nullopt};
        return p;
    }
    // A save as the save jobs make it: the record and rows in the mirror, the payload queued.
    static void save(const cases::CaseDetail& d) { save(d, payload(d)); }
    static void save(const cases::CaseDetail& d, const cases::CasePayload& p) {
        ASSERT_NO_FATAL_FAILURE(file_here(d));
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    // The record and rows in the mirror, nothing queued: a version delivered.
    static void file_here(const cases::CaseDetail& d) {
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(m::upsert_case_detail(*db, d));
        ASSERT_TRUE(m::upsert_case_rows(*db, d));
    }

protected:
    void SetUp() override {
        CloudTest::SetUp();
        settings::update([](settings::Settings& s) { s.case_storage_mode = settings::CaseStorageMode::CloudSync; });
        cloud_.derive_vehicles_from_cases();
        cloud_.answer_case_fetches();
        sync::set_unanswered_bound(std::chrono::minutes(10));
    }
    void TearDown() override {
        CloudTest::TearDown();
        sync::set_unanswered_bound(sync::kUnansweredBound);
    }

    // The case drain's POST stalls past the client's limit (1.5 s) and the cloud stores the case
    // only once `stalled` lets it go; the pass has given the POST up when this returns.
    void post_stalls(TimedHold& stalled) {
        cloud_.script("POST", "/cases", stalled.reply());
        std::jthread drain([] { (void)sync::drain_case_outbox(); });
        ASSERT_TRUE(test_support::wait_until([&] { return stalled.held(); }));
        drain.join();
        // The run the given-up POST armed would send the case again on its own.
        sync::disarm_retry();
        cases::api::clear_cloud_failure();
    }
    // The browser's deletion: the tombstone, the queued record and the rows.
    void delete_case(const std::string& uuid) {
        ASSERT_TRUE(sync::write_tombstone({sync::CaseTombstone{uuid, std::nullopt}}));
        std::filesystem::remove(*sync::case_record_path(*sync::case_outbox_dir(), uuid));
        auto db = cases::cloud_env()->open_mirror();
        ASSERT_TRUE(db);
        ASSERT_TRUE(m::run_statement(*db, "DELETE FROM diagnostics WHERE client_uuid = ?1", uuid));
        ASSERT_TRUE(m::run_statement(*db, "DELETE FROM case_details WHERE case_client_uuid = ?1", uuid));
    }
    // The diagnostics of the case the cloud's vehicle details list, with their server ids.
    std::vector<std::string> listed_in_cloud(const std::string& uuid) {
        std::vector<std::string> ids;
        const auto problem = cloud_.problem(kProblem);
        if (!problem) return ids;
        for (const auto& d : (*problem)["diagnostics"]) {
            if (d.value("clientUuid", "") == uuid) ids.push_back(d.value("externalId", ""));
        }
        return ids;
    }
    bool in_cloud(const std::string& uuid) { return cloud_.cases().contains(uuid) || !listed_in_cloud(uuid).empty(); }
    // The symptom and plate of the version the cloud stored last.
    std::pair<std::string, std::string> cloud_version(const std::string& uuid) {
        const auto cases = cloud_.cases();
        const auto c = cases.find(uuid);
        if (c == cases.end()) return {"(none)", "(none)"};
        const auto body = nlohmann::json::parse(c->second.body);
        return {body.value("symptom", ""), body.value("plate", "")};
    }
    // How many POSTs of the case the cloud took, its own and other computers'.
    int posts(const std::string& uuid) {
        const auto cases = cloud_.cases();
        return cases.contains(uuid) ? cases.at(uuid).posts : 0;
    }
    // Another computer's save of the case: another complaint.
    void saved_elsewhere(const std::string& uuid, const std::string& plate, const std::string& problem) {
        (void)cloud_.post_case({{"clientUuid", uuid},
                                {"status", "saved"},
                                {"plate", plate},
                                {"symptom", kOtherBench},
                                {"problem", {{"clientUuid", problem}}}});
    }
    // Another computer's change of the drawing of the capture "cap-1", the complaint left "noise".
    void drawn_elsewhere(const std::string& uuid, const std::string& plate, const std::string& problem) {
        (void)cloud_.post_case(
            {{"clientUuid", uuid},
             {"status", "saved"},
             {"plate", plate},
             {"symptom", "noise"},
             {"problem", {{"clientUuid", problem}}},
             {"captures", {{{"clientUuid", "cap-1"}, {"kind", "screenshot"}, {"annotations", drawn_there()}}}}});
    }
    static nlohmann::json drawn_there() { return {{"arrows", {2, 3}}}; }
    // The mark of the drawing of the capture as this computer files it; "(none)" without one.
    std::string drawing_here(const std::string& uuid, const std::string& capture) {
        const std::optional<cases::CaseDetail> d = here(uuid);
        if (!d) return "(none)";
        for (const cases::CaseCaptureDetail& c : d->captures) {
            if (c.client_uuid == capture) return sync::drawing_mark(c.annotations);
        }
        return "(none)";
    }
    static std::string drawing_mark_of(const nlohmann::json& drawing) {
        return sync::drawing_mark(std::optional<std::string>(drawing.dump()));
    }
    size_t queued_deletions() { return sync::load_tombstones(*sync::delete_outbox_dir())->size(); }
    // The case's record as this computer holds it; none without one.
    std::optional<cases::CaseDetail> here(const std::string& uuid) {
        auto db = cases::cloud_env()->open_mirror();
        if (!db) return std::nullopt;
        for (cases::CaseDetail& d : m::load_case_details_on(*db, m::CaseDetailFilter::All)) {
            if (d.client_uuid == uuid) return std::move(d);
        }
        return std::nullopt;
    }
    static m::SharedConnection shared_mirror() {
        auto shared = std::make_shared<m::SharedMirror>();
        shared->connection = std::move(*cases::cloud_env()->open_mirror());
        return shared;
    }
    // The cloud's vehicle with the plate.
    static std::string cloud_vehicle(const std::string& plate) {
        auto listed = sync::fetch_vehicles_with_plate(plate);
        return listed && listed->vehicles.size() == 1u ? listed->vehicles.front().external_id : std::string();
    }
};

// A version with captures, as the save jobs queue one: the captures named carry their drawing and
// the time they were taken; the case carries its own time.
inline cases::CaseDetail with_captures(cases::CaseDetail d, const std::vector<std::string>& captures) {
    for (const std::string& c : captures) {
        d.captures.push_back({c, "screenshot", cases::JsonTree::from_value(*util::json::parse_strict(R"({"arrows":[1]})", 8)), {}});
    }
    return d;
}
inline cases::CasePayload timed(cases::CasePayload p, const cases::CaseDetail& d, const std::string& at,
                         const std::vector<std::string>& new_captures) {
    p.captured_at = at;
    for (const auto& c : d.captures) {
        if (std::ranges::find(new_captures, c.client_uuid) == new_captures.end()) continue;
        std::string drawing;
        c.annotations->write(drawing);
        p.captures.push_back({c.client_uuid, c.kind, drawing, at + "-" + c.client_uuid});
    }
    return p;
}

}  // namespace cases_test
