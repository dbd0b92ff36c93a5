#pragma once
// The application over a cloud world that files the cases it accepts under vehicles and problems,
// with a diagnostic saved here into a new problem, and the steps the problem tests share: the
// case browser's rename and resolve, the backup jobs as the settings window runs them, and what
// the mirror and the cloud hold of the problem.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/case_world.hpp"
#include "cases/backup_job_outcome.hpp"
#include "cases/backup/backup_job.hpp"
#include "cases/sync/case_outbox.hpp"
#include "support/named_threads.hpp"

namespace app::problem_world {

namespace sync = cases::sync;
namespace bk = cases::backup;
using nlohmann::json;

constexpr const char* kCase = "c1";
constexpr const char* kProblemUuid = "prob-c1";
constexpr const char* kProblem = "local-p-prob-c1";
constexpr const char* kPlate = "ABC1D23";
using Problem = std::pair<std::optional<std::string>, std::optional<std::string>>;  // label, status
const Problem kEdited{"squeal", "resolved"};

class ProblemWorld : public CaseWorld {
protected:
    void SetUp() override {
        CaseWorld::SetUp();
        cloud_.derive_vehicles_from_cases();
    }

    // A diagnostic saved here into a new problem labelled "noise" under the vehicle ABC1D23, and,
    // unless storage is local-only, queued for the cloud as a save queues it.
    void save_case() {
        cases::CaseDetail d = detail(kCase, "", kPlate);
        d.vehicle_make = "VW";
        d.owner_name = "Rui";
        d.captures.front().media.clear();  // no media side here
        file_case(d);
        if (current_mode() == settings::CaseStorageMode::LocalOnly) return;
        cases::CasePayload p;
        p.client_uuid = kCase;
        p.status = "saved";
        p.plate = d.plate;
        p.vehicle_make = d.vehicle_make;
        p.owner_name = d.owner_name;
        p.problem = cases::ProblemPayload{kProblemUuid, "noise", std::nullopt};
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    }
    // Renamed "squeal" and resolved through the case browser.
    void rename_and_resolve() {
        ASSERT_TRUE(app.change_problem_label(kProblem, "squeal"));
        ASSERT_TRUE(app.change_problem_status(kProblem, "resolved", "belt replaced"));
        edits_settled();
    }
    // Until the browser's edits have run and every case worker they started has ended.
    void edits_settled() {
        frames_until([&] { return app.case_state.browser_edits.idle(); });
        ASSERT_TRUE(test_support::threads_ended("cases-"));
    }
    // A job of the backup worker run as the settings window runs it; its outcome.
    static bk::BackupOutcome run_job(const bk::BackupJob& job) { return cases_test::run_backup_job(job); }
    [[nodiscard]] std::filesystem::path package() const { return config_dir() / "backup.zip"; }
    // An export of everything here.
    void export_backup() {
        const auto exported = run_job(bk::BackupJob::export_to(package()));
        ASSERT_TRUE(exported) << exported.error().text;
        ASSERT_EQ(exported->cases, 1u);
    }
    // An import of that export.
    void import_backup(bk::ImportMode mode) {
        const auto imported = run_job(bk::BackupJob::import_from(package(), mode));
        ASSERT_TRUE(imported) << static_cast<int>(imported.error().kind) << " " << imported.error().text;
        ASSERT_EQ(imported->cases, 1u);
    }
    // An export of everything here, then a Replace import of it.
    void export_then_replace() {
        export_backup();
        import_backup(bk::ImportMode::Replace);
    }
    // The label and status of the problem's row here.
    Problem problem_here() {
        return {column("SELECT label FROM problems WHERE client_uuid = ?1", kProblemUuid),
                column("SELECT status FROM problems WHERE client_uuid = ?1", kProblemUuid)};
    }
    // Whether the cloud's problem has this label and status.
    bool cloud_problem_is(const std::string& label, const std::string& status) const {
        const auto p = cloud_.problem(kProblemUuid);
        return p && p->value("label", "") == label && p->value("status", "") == status;
    }
    // The body of the last upload of the case.
    json last_upload() const {
        const auto cases = cloud_.cases();
        const auto it = cases.find(kCase);
        return it == cases.end() ? json() : json::parse(it->second.body, nullptr, false);
    }
};

}  // namespace app::problem_world
