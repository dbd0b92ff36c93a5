// A case fetched from the cloud is stored in the mirror only when nothing of it changed here
// while the copy was on its way: the cloud's answer may have been made before a local edit was
// sent and acknowledged, and storing it then would write the older text over the edit. The
// fake cloud makes each local change while it holds the fetch's answer back.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cases/mirror/case_details.hpp"
#include "cases/sync/case_outbox.hpp"
#include "cases/sync/media_hold.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/read_jobs.hpp"
#include "cloud_fixture.hpp"

namespace {

namespace sync = cases::sync;
namespace m = cases::mirror;

class FetchedOverLocal : public cases_test::CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        mirror_->connection = std::move(*cases::cloud_env()->open_mirror());
    }
    static cases::CaseDetail copy(const std::string& id, const std::string& conclusion) {
        cases::CaseDetail d;
        d.client_uuid = "case-" + id;
        d.external_id = "srv-" + id;
        d.status = "saved";
        d.conclusion = conclusion;
        return d;
    }
    void file(const cases::CaseDetail& d) {
        std::lock_guard lock(mirror_->mutex);
        ASSERT_TRUE(m::upsert_case_detail(mirror_->connection, d));
    }
    // The conclusion of the case's record, "(none)" without a record.
    std::string stored_conclusion(const std::string& id) {
        std::lock_guard lock(mirror_->mutex);
        auto st = m::Statement::prepare(mirror_->connection,
                                        "SELECT detail_json FROM case_details WHERE case_client_uuid = ?1");
        if (!st) return "(unreadable)";
        st->bind(1, "case-" + id);
        auto row = st->step();
        if (!row || !*row) return "(none)";
        auto d = cases::CaseDetail::from_json(*st->text(0));
        return d ? d->conclusion.value_or("") : "(unreadable)";
    }

    m::SharedConnection mirror_ = std::make_shared<m::SharedMirror>();
};

TEST_F(FetchedOverLocal, AFetchedCopyIsStoredOnlyWhenNothingOfTheCaseChangedHereMeanwhile) {
    enum class Job { Refresh, EditRefresh, Fetch };
    const char* const job_names[] = {"refreshed for the canvas", "refreshed for the edit form", "fetched uncached"};
    // What this computer holds of the case when the fetch begins: nothing, or its record
    // ("local"), maybe with a save of it queued or under way (the record written, the payload
    // not yet queued).
    enum class Start { Nothing, Filed, Queued, Saving };
    struct Row {
        const char* name;
        Start start;
        std::function<void(const std::string& id)> meanwhile;  // done here while the cloud answers
        const char* kept;  // the conclusion stored afterwards
        bool stale;
    };
    const auto queue_save = [](const std::string& id) {
        cases::CasePayload p;
        p.client_uuid = "case-" + id;
        p.status = "saved";
        ASSERT_TRUE(sync::enqueue_case_payload(p));
    };
    const auto sent = [](const std::string& id) {
        std::filesystem::remove(*sync::case_record_path(*sync::case_outbox_dir(), "case-" + id));
    };
    std::optional<sync::CaseMediaHoldAllWindows> save_under_way;
    const Row rows[] = {
        {"nothing changes: the cloud's newer copy is stored", Start::Filed, {}, "cloud", false},
        {"nothing filed, nothing changes", Start::Nothing, {}, "cloud", false},
        {"the record is edited", Start::Filed, [&](const std::string& id) { file(copy(id, "edit")); }, "edit", true},
        {"the record is deleted", Start::Filed,
         [&](const std::string& id) {
             std::lock_guard lock(mirror_->mutex);
             ASSERT_TRUE(m::run_statement(mirror_->connection, "DELETE FROM case_details WHERE external_id = ?1",
                                          "srv-" + id));
         },
         "(none)", true},
        {"a record of the case is filed", Start::Nothing, [&](const std::string& id) { file(copy(id, "edit")); },
         "edit", true},
        {"a queued save is sent and acknowledged", Start::Queued, sent, "local", true},
        {"a save is queued", Start::Filed, queue_save, "local", true},
        {"another fetch stores the same copy", Start::Filed, [&](const std::string& id) { file(copy(id, "cloud")); },
         "cloud", false},
        {"a save of the case starts", Start::Filed, [&](const std::string& id) { save_under_way.emplace("case-" + id); },
         "local", true},
        {"a save under way is queued, sent and acknowledged", Start::Saving,
         [&](const std::string& id) {
             queue_save(id);
             save_under_way.reset();
             sent(id);
         },
         "local", true},
    };
    int n = 0;
    for (Job job : {Job::Refresh, Job::EditRefresh, Job::Fetch}) {
        for (const Row& row : rows) {
            const std::string id = std::to_string(++n);
            SCOPED_TRACE(std::string(row.name) + ", " + job_names[static_cast<int>(job)]);
            if (row.start != Start::Nothing) file(copy(id, "local"));
            if (row.start == Start::Queued) queue_save(id);
            if (row.start == Start::Saving) save_under_way.emplace("case-" + id);
            test_support::FakeCloud::Reply answer{.body = copy(id, "cloud").to_json()};
            if (row.meanwhile) answer.hold = [&row, id] { row.meanwhile(id); };
            cloud_.script("GET", "/cases/srv-" + id, answer);
            auto [tx, rx] = util::make_channel<sync::CaseUiMessage>();
            switch (job) {
                case Job::Refresh: sync::refresh_case_job(tx, mirror_, "srv-" + id, 1, 0, "case-" + id); break;
                case Job::EditRefresh: sync::edit_refresh_job(tx, mirror_, "srv-" + id); break;
                case Job::Fetch: sync::fetch_case_job(tx, mirror_, "srv-" + id, 1); break;
            }
            auto posted = rx.try_recv();
            ASSERT_TRUE(posted.has_value());
            const sync::CaseUiMessage& message = *posted.value;
            if (const auto* refreshed = std::get_if<sync::CaseRefreshMessage>(&message)) {
                EXPECT_TRUE(refreshed->result);
                EXPECT_EQ(refreshed->stale, row.stale) << "the canvas takes no copy older than what it shows";
            } else if (const auto* edit = std::get_if<sync::EditCaseMessage>(&message)) {
                EXPECT_TRUE(edit->result);
            }
            EXPECT_EQ(stored_conclusion(id), row.kept);
            save_under_way.reset();
        }
    }
}

}  // namespace
