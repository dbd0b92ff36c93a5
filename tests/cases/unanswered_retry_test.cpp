// A version whose upload got no answer goes again only over the copy this computer made. The
// cloud stalls on a POST past the client's limit and stores it late; another computer then saves
// the diagnostic. Whatever sends the queued payload again (a restart, a start after the window was
// killed with its upload held, a take-over, the connection coming back) asks the cloud first, and
// the other computer's save stands in the cloud and here; a save made here since goes as it is;
// while the cloud cannot tell, nothing goes and nothing is dropped; and a pass asks each vehicle
// of the account once, however many cases it asks about.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/api/account.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/housekeeping.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/version_mark.hpp"
#include "support/crash_child_env.hpp"
#include "support/log_capture.hpp"
#include "support/test_child.hpp"
#include "unanswered_fixture.hpp"

namespace {

namespace sync = cases::sync;
using cases_test::TimedHold;

constexpr const char* kKeyVariable = "QRV_RETRY_WINDOW_KEY";
using cases_test::kOtherBench;
using cases_test::with_captures;

// The window that saved the case: one pass of the case drain, whose POST the cloud holds past the
// client's limit. It ends once it gave the POST up, or is killed while the cloud holds it.
TEST(UnansweredRetryWindow, OnePass) {
    const char* key = std::getenv(kKeyVariable);
    if (key == nullptr) GTEST_SKIP() << "runs only as the window of the retry tests";
    cases::CloudEnv env = test_support::keyed_cloud_env(test_support::key_from_hex(key));
    env.sync_timeout = std::chrono::milliseconds(1500);
    cases::set_cloud_env(std::move(env));
    (void)sync::drain_case_outbox();
}

// Another window of this store saves the case named by kSaveVariable ("<case>|<plate>|<problem>")
// with a new complaint, and ends.
constexpr const char* kSaveVariable = "QRV_RETRY_WINDOW_SAVE";
constexpr const char* kSavedInWindow = "rattle at idle, saved in the other window";

TEST(UnansweredRetryWindow, SavesTheCase) {
    const char* key = std::getenv(kKeyVariable);
    const char* what = std::getenv(kSaveVariable);
    if (key == nullptr || what == nullptr) GTEST_SKIP() << "runs only as the window of the retry tests";
    cases::set_cloud_env(test_support::keyed_cloud_env(test_support::key_from_hex(key)));
    const std::string parts = what;
    const size_t a = parts.find('|');
    const size_t b = parts.find('|', a + 1);
    using Test = cases_test::UnansweredCloudTest;
    Test::save(Test::detail(parts.substr(0, a), kSavedInWindow, parts.substr(a + 1, b - a - 1), parts.substr(b + 1)));
}

class UnansweredRetry : public cases_test::UnansweredCloudTest {
protected:
    test_support::ChildVariables window_variables() const {
        return {{kKeyVariable, test_support::key_hex(key_)},
                {cases::api::kApiBaseVariable, cloud_.base_url()},
                {cases::api::kAccessTokenVariable, cases_test::kTestToken}};
    }
    void start_here() {
        cases::crypto::CaseDataKey key;
        key.state = cases::crypto::DataKeyState::Loaded;
        sync::startup_sync_run([&] { sync::startup_housekeeping(key, config_dir()); });
    }
};

TEST_F(UnansweredRetry, AnotherComputersLaterSaveStandsOverTheRetry) {
    enum class Then { Restart, StartAfterKill, TakeOverAfterKill, ConnectionBack, SavedHereSince };
    struct Row {
        const char* what;
        Then then;
        bool drawn;  // another computer changed a capture's drawing, not the complaint
    };
    const Row rows[] = {
        {"a restart after the window gave the upload up", Then::Restart, false},
        {"a start after the window was killed while its upload was held", Then::StartAfterKill, false},
        {"a take-over after the window was killed while its upload was held", Then::TakeOverAfterKill, false},
        {"the connection back", Then::ConnectionBack, false},
        {"a save made here since, then the connection back", Then::SavedHereSince, false},
        {"a start after the window was killed, a drawing changed elsewhere", Then::StartAfterKill, true},
    };
    int n = 0;
    for (const auto& [what, then, drawn] : rows) {
        SCOPED_TRACE(what);
        const std::string uuid = fmt::format("case-retry-{}", ++n);
        const std::string plate = fmt::format("RTY{}A11", n);
        const std::string problem = "prob-" + uuid;
        const cases::CaseDetail first = with_captures(detail(uuid, "noise", plate, problem), {"cap-1"});
        save(first, cases_test::timed(payload(first), first, "2026-12-18T09:00:00Z", {"cap-1"}));
        TimedHold stalled({.apply_late = true});
        if (then == Then::ConnectionBack || then == Then::SavedHereSince) {
            ASSERT_NO_FATAL_FAILURE(post_stalls(stalled));
        } else {
            cloud_.script("POST", "/cases", stalled.reply());
            test_support::TestChild window("UnansweredRetryWindow.OnePass", window_variables());
            ASSERT_TRUE(window.started()) << window.started().error();
            ASSERT_TRUE(test_support::wait_until([&] { return stalled.held(); }));
            const auto ended = then == Then::Restart ? window.wait() : window.kill();
            ASSERT_TRUE(ended) << ended.error();
            if (then == Then::Restart) {
                ASSERT_TRUE(ended->exited_normally() && ended->code == 0);
            }
        }
        stalled.release();
        ASSERT_TRUE(test_support::wait_until([&] { return posts(uuid) == 1; })) << "the stalled POST was not stored";
        std::string stands = kOtherBench;
        if (drawn) {
            drawn_elsewhere(uuid, plate, problem);
            stands = "noise";
        } else {
            saved_elsewhere(uuid, plate, problem);
        }
        if (then == Then::SavedHereSince) {
            stands = "rattle at idle";
            save(detail(uuid, stands, plate, problem));
        }

        test_support::LogCapture log("cases::sync");
        if (then == Then::Restart || then == Then::StartAfterKill) start_here();
        else sync::kick_all_drains();
        EXPECT_TRUE(test_support::wait_until([] { return sync::drain_passes_running() == 0; }));
        EXPECT_EQ(cloud_version(uuid).first, stands);
        EXPECT_EQ(posts(uuid), then == Then::SavedHereSince ? 3 : 2);
        ASSERT_TRUE(here(uuid));
        EXPECT_EQ(here(uuid)->symptom, stands);
        EXPECT_FALSE(sync::has_queued_case(uuid));
        if (drawn) {
            EXPECT_EQ(cloud_.cases().at(uuid).state["captures"]["cap-1"]["annotations"], drawn_there());
            EXPECT_EQ(drawing_here(uuid, "cap-1"), drawing_mark_of(drawn_there()));
        }
        if (then != Then::SavedHereSince) {
            EXPECT_FALSE(sync::unanswered_case(uuid).value().has_value());
            EXPECT_EQ(sync::delivered_external_id(uuid), cloud_.cases().at(uuid).external_id);
            EXPECT_TRUE(log.logged(spdlog::level::info, {uuid, "not sent again"}));
        }
        sync::disarm_retry();
    }
}

// Another window saves the case while the retry learns that another computer's save stands (the
// cloud holds the fetch of that version): the payload the window queued is no retry, and it stays
// and goes; the cloud and this computer end with that save.
TEST_F(UnansweredRetry, ASaveInAnotherWindowMeanwhileStaysAndGoes) {
    const std::string uuid = "case-retry-meanwhile";
    const std::string plate = "MNW1E11";
    const std::string problem = "prob-" + uuid;
    save(detail(uuid, "noise", plate, problem));
    TimedHold stalled({.apply_late = true});
    ASSERT_NO_FATAL_FAILURE(post_stalls(stalled));
    stalled.release();
    ASSERT_TRUE(test_support::wait_until([&] { return posts(uuid) == 1; }));
    saved_elsewhere(uuid, plate, problem);
    TimedHold fetch({.apply_late = true});
    cloud_.script("GET", "/cases/" + cloud_.cases().at(uuid).external_id, fetch.reply());

    std::jthread drain([] { (void)sync::drain_case_outbox(); });
    ASSERT_TRUE(test_support::wait_until([&] { return fetch.held(); }));
    test_support::ChildVariables variables = window_variables();
    variables.emplace_back(kSaveVariable, uuid + "|" + plate + "|" + problem);
    test_support::TestChild window("UnansweredRetryWindow.SavesTheCase", std::move(variables));
    ASSERT_TRUE(window.started()) << window.started().error();
    const auto ended = window.wait();
    ASSERT_TRUE(ended && ended->exited_normally() && ended->code == 0);
    fetch.release();
    drain.join();
    EXPECT_TRUE(sync::has_queued_case(uuid)) << "the other window's save was dropped";
    EXPECT_EQ(posts(uuid), 2);

    sync::kick_all_drains();
    EXPECT_EQ(cloud_version(uuid).first, kSavedInWindow);
    ASSERT_TRUE(here(uuid));
    EXPECT_EQ(here(uuid)->symptom, kSavedInWindow);
    EXPECT_FALSE(sync::has_queued_case(uuid));
    sync::disarm_retry();
}

// The cloud cannot tell what it holds (the plate search fails): the payload still queued from an
// upload without an answer stays queued and unsent while another case of the pass goes, and the
// record of a resend due stays with nothing sent; a later run asks again, and then the other
// computer's save stands, or the later save goes again over the copy stored late.
TEST_F(UnansweredRetry, WhileTheCloudCannotTellNothingGoesAndNothingIsDropped) {
    constexpr auto kBound = std::chrono::seconds(3);
    for (const bool resend : {false, true}) {
        SCOPED_TRACE(resend ? "the resend after the bound" : "the retry of the queued payload");
        const std::string uuid = resend ? "case-untold-resend" : "case-untold-retry";
        const std::string plate = resend ? "UNT2B22" : "UNT1B11";
        const std::string problem = "prob-" + uuid;
        sync::set_unanswered_bound(kBound);
        install(true);
        save(detail(uuid, "noise", plate, problem));
        TimedHold stalled({.apply_late = true});
        ASSERT_NO_FATAL_FAILURE(post_stalls(stalled));
        std::string stands = kOtherBench;
        if (resend) {
            stands = "rattle at idle";
            save(detail(uuid, stands, plate, problem));
            ASSERT_EQ(sync::drain_case_outbox(), 1u) << "the later save was delivered";
        }
        stalled.release();
        ASSERT_TRUE(test_support::wait_until([&] { return posts(uuid) == (resend ? 2 : 1); }));
        if (!resend) saved_elsewhere(uuid, plate, problem);
        const int posts_before = posts(uuid);
        sync::disarm_retry();
        if (resend) {
            ASSERT_TRUE(test_support::wait_until(
                [&] { return !sync::unanswered_case(uuid).value()->storable_at(sync::WallClock::now()); }));
        }
        const std::string other = "case-untold-other-" + uuid;
        save(detail(other, "squeal", "OTH9C99", "prob-" + other));

        cloud_.script("GET", "/cases/vehicles", {.status = 503});
        (void)sync::drain_case_outbox();
        EXPECT_EQ(posts(uuid), posts_before) << "sent while the cloud could not tell";
        EXPECT_EQ(cloud_version(uuid).first, resend ? "noise" : kOtherBench) << "the cloud's copy changed";
        EXPECT_TRUE(sync::unanswered_case(uuid).value().has_value()) << "the record went";
        EXPECT_EQ(sync::has_queued_case(uuid), !resend) << "the queued payload went";
        EXPECT_EQ(posts(other), 1) << "the other case of the pass waited";

        sync::set_retry_timings({std::chrono::milliseconds(20), std::chrono::milliseconds(20)});
        EXPECT_TRUE(test_support::wait_until([&] {
            return !sync::unanswered_case(uuid).value().has_value() && !sync::has_queued_case(uuid) &&
                   sync::drain_passes_running() == 0;
        }));
        EXPECT_EQ(cloud_version(uuid).first, stands);
        EXPECT_EQ(posts(uuid), posts_before + (resend ? 1 : 0));
        ASSERT_TRUE(here(uuid));
        EXPECT_EQ(here(uuid)->symptom, stands);
        sync::set_retry_timings({});
        sync::disarm_retry();
    }
}

// A record the release before wrote keeps the marks of the versions it sent without their
// drawings: they are told apart by their fields. The payload still queued as such an upload
// carried it goes again over the copy that upload stored, and leaves another computer's save
// standing.
TEST_F(UnansweredRetry, ARecordOfTheReleaseBeforeTellsItsVersionsByTheirFields) {
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "another computer saved it since" : "the cloud holds the version the upload carried");
        const std::string uuid = elsewhere ? "case-before-2" : "case-before-1";
        const std::string plate = elsewhere ? "BFR2D22" : "BFR1D11";
        const std::string problem = "prob-" + uuid;
        const cases::CaseDetail sent = with_captures(detail(uuid, "noise", plate, problem), {"cap-1"});
        const cases::CasePayload queued = cases_test::timed(payload(sent), sent, "2026-12-17T08:00:00Z", {"cap-1"});
        save(sent, queued);
        (void)cloud_.post_case(nlohmann::json::parse(*queued.to_json()));
        if (elsewhere) saved_elsewhere(uuid, plate, problem);
        sync::UnansweredCase record{uuid, {plate}, problem, sync::unanswered_stamp()};
        record.sent_marks = {sync::version_mark(queued)};
        const std::string text = record.to_json();
        ASSERT_EQ(text.find("sentVersions"), std::string::npos);
        const auto records = *sync::outbox_dir(sync::kUnansweredDir);
        ASSERT_TRUE(sync::write_sealed_record(records / (sync::record_file_id(uuid) + ".json"), text));
        const int posts_before = posts(uuid);

        (void)sync::drain_case_outbox();
        EXPECT_FALSE(sync::has_queued_case(uuid));
        EXPECT_EQ(posts(uuid), posts_before + (elsewhere ? 0 : 1));
        const std::string stands = elsewhere ? kOtherBench : "noise";
        EXPECT_EQ(cloud_version(uuid).first, stands);
        ASSERT_TRUE(here(uuid));
        EXPECT_EQ(here(uuid)->symptom, stands);
        sync::disarm_retry();
    }
}

// A resend of many cases asks each vehicle of the account once: 100 cases over 20 vehicles cost
// a plate search and a detail per vehicle, and the 100 POSTs.
TEST_F(UnansweredRetry, TheResendAsksEachVehicleOnce) {
    constexpr int kCases = 100;
    constexpr int kVehicles = 20;
    const auto records = *sync::outbox_dir(sync::kUnansweredDir);
    for (int i = 0; i < kCases; ++i) {
        const std::string uuid = fmt::format("case-many-{:03}", i);
        const std::string plate = fmt::format("MNY{:02}A11", i % kVehicles);
        const std::string problem = fmt::format("prob-many-{:02}", i % kVehicles);
        // The copy an upload without an answer stored late over the later save delivered from here.
        const cases::CasePayload late = payload(detail(uuid, "noise", plate, problem));
        cases::CaseDetail later = detail(uuid, "rattle at idle", plate, problem);
        later.external_id = cloud_.post_case(nlohmann::json::parse(*late.to_json()));
        ASSERT_NO_FATAL_FAILURE(file_here(later));
        sync::mark_case_delivered(uuid, later.external_id);
        sync::UnansweredCase record{uuid, {plate}, problem, sync::unanswered_stamp() - 3'600'000, true, plate, plate};
        record.sent_marks = {sync::version_mark(late)};
        record.sent_versions = {sync::VersionMark::of(late)};
        ASSERT_TRUE(sync::write_sealed_record(records / (sync::record_file_id(uuid) + ".json"), record.to_json()));
    }

    const size_t before = cloud_.request_count();
    (void)sync::drain_case_outbox();
    const auto requests = cloud_.requests();
    size_t gets = 0;
    size_t case_posts = 0;
    for (size_t i = before; i < requests.size(); ++i) {
        gets += requests[i].method == "GET";
        case_posts += requests[i].method == "POST" && requests[i].target == "/cases";
    }
    EXPECT_EQ(case_posts, static_cast<size_t>(kCases));
    EXPECT_LE(gets, static_cast<size_t>(2 * kVehicles)) << "a vehicle was asked again for another case";
    for (int i = 0; i < kCases; i += 33) {
        EXPECT_EQ(cloud_version(fmt::format("case-many-{:03}", i)).first, "rattle at idle");
    }
    RecordProperty("requests", static_cast<int>(requests.size() - before));
}

}  // namespace
