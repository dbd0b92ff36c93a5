// What a second window saves and edits while this window's wipe of the cloud copies runs is kept
// as made: a diagnostic saved into a vehicle whose rows the wipe deletes stays listed in the case
// browser, a problem renamed keeps its new name and a problem resolved stays resolved with its
// notes. The second window acts at the wipe's step of the cases (as the wipe marks their cached
// media local-only) or at its step of the vehicles (the fake cloud holding the wipe's look at
// the vehicle list), each time after the wipe listed the cases. It is this test program run
// again with the child test selected, and saves and edits through the program's own save job and
// the case browser's edits.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "app/browser/edit_jobs.hpp"
#include "app/cases/media_store.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "settings/storage_mode.hpp"
#include "cases/api/account.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/mirror/sqlite_api.hpp"
#include "cases/mirror/vehicle_detail.hpp"
#include "cases/mirror/vehicle_list.hpp"
#include "cases/sync/delete_outbox.hpp"
#include "cases/sync/media_side.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "cases/synced_cases.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "support/deadline.hpp"
#include "support/test_child.hpp"
#include "support/two_windows.hpp"

namespace app {
namespace {

namespace sync = cases::sync;

constexpr const char* kWindowVariable = "QRV_WIPE_EDITS_WINDOW";
constexpr int kCases = 20;  // two vehicles, ten cases each, each vehicle's cases of one problem
constexpr const char* kSaved = "saved-in-the-second-window";
constexpr const char* kNewProblem = "problem-of-the-second-window";
constexpr const char* kRenamed = "squeal";
constexpr const char* kNotes = "belt replaced";

// The problems of the synced cases, by vehicle: their client uuids and the ids the browser shows.
std::string problem_uuid(int v) { return fmt::format("prob-{:02}", v); }
std::string problem_id(int v) { return "local-p-" + problem_uuid(v); }

// The second window: a diagnostic saved by the save job into a new problem under the first
// vehicle's plate, in the storage mode it finds saved (local-only, which the switch saved); the
// second vehicle's problem renamed and the first's resolved by the browser's edits.
// Exit codes: 10 no mirror, 11 the save failed, 12 an edit failed.
TEST(WipeKeepsEditsChild, Window) {
    if (!test_support::in_window_child() || std::getenv(kWindowVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the second window of the wipe edits test";
    }
    test_support::install_window_cloud_env();
    settings::load_settings();
    const auto mirror = std::make_shared<cases::mirror::SharedMirror>();
    auto opened = cases::cloud_env()->open_mirror();
    if (!opened) std::_Exit(10);
    mirror->connection = std::move(*opened);

    cases::CaseDetail saved;
    saved.client_uuid = kSaved;
    saved.status = "saved";
    saved.plate = cases_test::plate(0);
    saved.problem_client_uuid = kNewProblem;
    saved.problem_label = "knock";
    saved.symptom = "knock when cold";
    ScreenshotSaveJob job;
    job.save.mine = saved;
    job.mirror = mirror;
    job.media = case_media_store();
    job.local_only = settings::local_only_storage_now();
    if (screenshot_save_job(std::move(job)).error) std::_Exit(11);

    if (problem_label_edit(mirror, problem_id(1), kRenamed).follow_up.notice) std::_Exit(12);
    if (problem_status_edit(mirror, problem_id(0), "resolved", kNotes).follow_up.notice) std::_Exit(12);
    std::_Exit(0);
}

// Each diagnostic the case browser lists (by client uuid) with the problem it is listed under.
std::map<std::string, cases::ProblemView> listed_diagnostics() {
    std::map<std::string, cases::ProblemView> out;
    auto db = cases::cloud_env()->open_mirror();
    if (!db) return out;
    const auto vehicles = cases::mirror::query_vehicles(*db, std::nullopt);
    if (!vehicles) return out;
    for (const cases::VehicleSummary& v : *vehicles) {
        const auto detail = cases::mirror::load_vehicle_detail_on(*db, v.external_id);
        if (!detail || !*detail) continue;
        for (const cases::ProblemView& p : (*detail)->problems) {
            for (const cases::DiagnosticSummary& d : p.diagnostics) {
                if (d.client_uuid) out[*d.client_uuid] = p;
            }
        }
    }
    return out;
}

// Where the second window acts.
enum class Step : uint8_t { Cases, Vehicles };

struct Meanwhile {
    const char* name;
    Step step;
};

void PrintTo(const Meanwhile& m, std::ostream* os) { *os << m.name; }

class WipeKeepsEdits : public ::testing::TestWithParam<Meanwhile> {
protected:
    void TearDown() override {
        cases::set_cloud_env(cases::CloudEnv::system());
        sync::set_media_side(*side_before_);
        settings::update([&](settings::Settings& s) { s = settings_before_; });
    }

    settings::Settings settings_before_ = settings::get();
    std::shared_ptr<const sync::MediaSide> side_before_ = sync::media_side();
};

TEST_P(WipeKeepsEdits, OfASecondWindow) {
    test_support::TwoWindows w;
    ASSERT_TRUE(w.ready());
    cases::CloudEnv env = test_support::keyed_cloud_env(w.key);
    env.account = [base = w.cloud.base_url()] { return cases::api::CloudAccount{base, test_support::kWindowToken}; };
    // The vehicle list the cloud holds while the second window acts is not given up meanwhile.
    env.sync_timeout = 2 * test_support::kPatience;
    cases::set_cloud_env(std::move(env));
    ASSERT_NO_FATAL_FAILURE(cases_test::put_synced_cases(w.cloud, kCases, true));

    // The second window runs once, at the chosen step, and the wipe goes on once it has ended.
    std::optional<util::Result<platform::ExitStatus>> edited;
    const auto edit = [&] {
        if (edited) return;
        test_support::TestChild window("WipeKeepsEditsChild.Window", w.variables(kWindowVariable, "edit"));
        edited = window.wait(test_support::kRunLimit);
    };
    if (GetParam().step == Step::Cases) {
        sync::MediaSide side;
        side.mark_cases_local_only = [&](std::span<const std::pair<std::string, std::string>>) {
            edit();
            return 0u;
        };
        sync::set_media_side(std::move(side));
    } else {
        w.cloud.script("GET", "/cases/vehicles", {.hold = edit, .apply = true});
    }

    auto [reports, report] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(reports), sync::WipeStart::Switch);
    ASSERT_TRUE(edited) << "the second window never ran";
    ASSERT_TRUE(*edited) << edited->error();
    ASSERT_TRUE((*edited)->exited_normally() && (*edited)->code == 0) << "code " << (*edited)->code;
    const auto wiped = report.try_recv().value;
    ASSERT_TRUE(wiped);
    EXPECT_EQ(wiped->cases, uint32_t{kCases});
    EXPECT_EQ(w.cloud.vehicle_count(), 0u);

    const auto listed = listed_diagnostics();
    for (int i = 0; i < kCases; ++i) EXPECT_TRUE(listed.contains(cases_test::case_id(i))) << cases_test::case_id(i);
    // A field of the problem a diagnostic is listed under.
    using Field = std::optional<std::string> cases::ProblemView::*;
    const auto listed_under = [&](const std::string& diagnostic, Field field) {
        const auto it = listed.find(diagnostic);
        return it == listed.end() ? std::optional<std::string>("(not listed)") : it->second.*field;
    };
    EXPECT_EQ(listed_under(kSaved, &cases::ProblemView::client_uuid), std::string(kNewProblem))
        << "the diagnostic saved meanwhile";
    EXPECT_EQ(listed_under(cases_test::case_id(kCases - 1), &cases::ProblemView::label), std::string(kRenamed))
        << "the problem renamed meanwhile";
    EXPECT_EQ(listed_under(cases_test::case_id(0), &cases::ProblemView::status), std::string("resolved"))
        << "the problem resolved meanwhile";
    EXPECT_EQ(listed_under(cases_test::case_id(0), &cases::ProblemView::resolution_notes), std::string(kNotes));
}

INSTANTIATE_TEST_SUITE_P(Steps, WipeKeepsEdits,
                         ::testing::Values(Meanwhile{"AtTheCases", Step::Cases},
                                           Meanwhile{"AtTheVehicles", Step::Vehicles}),
                         [](const ::testing::TestParamInfo<Meanwhile>& info) { return std::string(info.param.name); });

// The wipe's step of a vehicle reads its cases, deletes its rows and files the cases again in one
// write transaction: a rename another window makes while the step runs lands before the read or
// after the step, never between the read and the deletion, where the step would file the problem
// again under the name it read. The other window tries its rename at each statement the step
// begins from its read of the vehicle's cases up to its first deletion, and this window goes on
// only once the rename has landed or waits for the mirror's write lock. The other window is this
// test program run again with the child test selected.
constexpr const char* kStepVariable = "QRV_WIPE_VEHICLE_STEP_WINDOW";
constexpr const char* kProbe = "probe";      // holds the number of the statement the wipe is at
constexpr const char* kRenamedMark = "renamed";

std::filesystem::path stage_file(const char* name) {
    return std::filesystem::path(std::getenv(test_support::kStageMarksVariable)) / name;
}

// The number in the probe mark; 0 before the first.
int probe_number(const std::filesystem::path& marks) {
    int n = 0;
    std::ifstream(marks / kProbe) >> n;
    return n;
}

// The other window's wait for the write lock: it says at which statement of the wipe it found the
// lock held, and tries again.
int busy_at_probe(void*, int) {
    static const test_support::Deadline deadline(test_support::kRunLimit);
    const std::filesystem::path marks = stage_file(kProbe).parent_path();
    std::ofstream(marks / fmt::format("busy-{}", probe_number(marks))).put('x');
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return deadline.passed() ? 0 : 1;
}

// Exit codes: 10 no mirror, 11 never probed, 12 the rename failed.
TEST(WipeVehicleStepChild, Window) {
    if (!test_support::in_window_child() || std::getenv(kStepVariable) == nullptr) {
        GTEST_SKIP() << "runs only as the other window of the wipe's vehicle step test";
    }
    test_support::install_window_cloud_env();
    settings::load_settings();
    const auto mirror = std::make_shared<cases::mirror::SharedMirror>();
    auto opened = cases::cloud_env()->open_mirror();
    if (!opened) std::_Exit(10);
    sqlite3_busy_handler(opened->handle(), busy_at_probe, nullptr);
    mirror->connection = std::move(*opened);
    if (!test_support::wait_until([] { return std::filesystem::exists(stage_file(kProbe)); }, test_support::kRunLimit)) {
        std::_Exit(11);
    }
    if (problem_label_edit(mirror, problem_id(1), kRenamed).follow_up.notice) std::_Exit(12);
    test_support::mark_stage(kRenamedMark);
    std::_Exit(0);
}

// This window's side: each statement the wipe begins on the connections of its thread, from the
// read of the second vehicle's cases (the first statement naming that vehicle once its deletion
// is queued) to its first deletion, is held until the other window has renamed or waits for the
// lock at it.
struct VehicleStepProbe {
    std::filesystem::path marks;
    std::filesystem::path tombstone;  // the second vehicle's deletion
    std::string vehicle;
    int phase = 0;  // 0 before the read, 1 from the read to the first deletion, 2 after
    int probes = 0;

    void statement(std::string_view sql) {
        if (phase == 0 && sql.find("'" + vehicle + "'") != std::string_view::npos &&
            std::filesystem::exists(tombstone)) {
            phase = 1;
        }
        if (phase != 1) return;
        ++probes;
        const std::filesystem::path tmp = marks / "probe.tmp";
        std::ofstream(tmp) << probes;
        std::filesystem::rename(tmp, marks / kProbe);
        (void)test_support::wait_until([&] {
            return std::filesystem::exists(marks / kRenamedMark) ||
                   std::filesystem::exists(marks / fmt::format("busy-{}", probes));
        });
        if (sql.starts_with("DELETE")) phase = 2;
    }
};

VehicleStepProbe* g_probe = nullptr;

int on_statement(unsigned type, void*, void* statement, void*) {
    if (type != SQLITE_TRACE_STMT || g_probe == nullptr) return 0;
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql != nullptr) {
        g_probe->statement(sql);
        sqlite3_free(sql);
    }
    return 0;
}

TEST_F(WipeKeepsEdits, ARenameDuringAVehicleStepLandsOutsideIt) {
    test_support::TwoWindows w;
    ASSERT_TRUE(w.ready());
    cases::CloudEnv env = test_support::keyed_cloud_env(w.key);
    env.account = [base = w.cloud.base_url()] { return cases::api::CloudAccount{base, test_support::kWindowToken}; };
    env.open_mirror = [open = env.open_mirror, wiping = std::this_thread::get_id()] {
        auto c = open();
        if (c && std::this_thread::get_id() == wiping) sqlite3_trace_v2(c->handle(), SQLITE_TRACE_STMT, on_statement, nullptr);
        return c;
    };
    cases::set_cloud_env(std::move(env));
    ASSERT_NO_FATAL_FAILURE(cases_test::put_synced_cases(w.cloud, kCases, true));
    VehicleStepProbe probe{w.marks, *sync::delete_outbox_dir() / ("v-" + cases_test::vehicle_id(1) + ".json"),
                           cases_test::vehicle_id(1)};
    g_probe = &probe;

    test_support::TestChild window("WipeVehicleStepChild.Window", w.variables(kStepVariable, "rename"));
    auto [reports, report] = util::make_channel<sync::WipeReport>();
    sync::wipe_remote_job(std::move(reports), sync::WipeStart::Switch);
    g_probe = nullptr;
    const auto renamed = window.wait();
    ASSERT_TRUE(renamed) << renamed.error();
    ASSERT_TRUE(renamed->exited_normally() && renamed->code == 0) << "code " << renamed->code;
    ASSERT_GT(probe.probes, 0) << "the wipe never came to the second vehicle's step";
    ASSERT_TRUE(report.try_recv().value);

    const auto listed = listed_diagnostics();
    const auto it = listed.find(cases_test::case_id(kCases - 1));
    ASSERT_NE(it, listed.end());
    EXPECT_EQ(it->second.label, std::string(kRenamed)) << "the rename made during the vehicle's step is lost";
}

}  // namespace
}  // namespace app
