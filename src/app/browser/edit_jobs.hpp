#pragma once
// The case browser's problem and vehicle edits and its deletions as work for a worker: each
// writes the mirror, rewrites the queued saves it touches, queues the cloud's side and starts its
// drain, and says what the frame is to show. The mirror and the case outbox may be held by a sync pass for as
// long as its network calls take, so none of this runs on the UI thread. The edits run one at a
// time in the order they were asked for, so a later edit of the same row lands last.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/browser/follow_up.hpp"
#include "app/cases/save_jobs.hpp"
#include "cases/mirror/connection.hpp"
#include "ui/case_forms/edit_vehicle_dialog.hpp"
#include "util/background_job.hpp"

namespace app {

// A saved diagnostic's edit through the save form that local-only storage refused
// (app/cases/edit_save.hpp).
struct RefusedDiagnosticEdit;

// What an edit did, for the frame to apply.
struct BrowserEditDone {
    BrowserFollowUp follow_up;
    // The problem (client uuid) whose label the queued saves took: the open case of it takes
    // `label` too, or its next save would put the old one back.
    std::optional<std::string> relabelled_problem;
    std::string label;
    // The queued cases moved from this normalised plate to `new_plate`: so does the open case.
    std::optional<std::string> moved_from_plate;
    std::string new_plate;
    // The storage mode refused the change: the message id that says what was not saved, shown
    // until the user closes it (a literal of the program's).
    std::optional<std::string_view> refusal;
    // The mirror or the storage mode refused the change: what the user typed, to show again.
    std::optional<ui::EditVehicleResult> unsaved_vehicle;
    struct ProblemText {
        std::string problem_id;
        std::string text;
    };
    std::optional<ProblemText> unsaved_label;
    std::optional<ProblemText> unsaved_notes;  // of a resolution
    // The save form's edit of a diagnostic, to show the form again as it was confirmed.
    std::shared_ptr<const RefusedDiagnosticEdit> unsaved_diagnostic;
    // A deletion's status line (message id), and what tells whether the open case went with it:
    // its client uuid among `deleted_cases`, or its plate matching `deleted_plate`.
    std::optional<std::string> hint;
    // The status line's text when it carries an error (resolved with its `error` argument).
    std::optional<std::string> status_text;
    std::vector<std::string> deleted_cases;
    std::optional<std::string> deleted_plate;
};

// The three edits, as run on the worker. Each first asks the storage mode as it stands now
// (storage_admits): a row the cloud knows is not changed in local-only storage, chosen here or
// in another window since the form opened; what was typed comes back with the reason.
[[nodiscard]] BrowserEditDone problem_status_edit(const cases::mirror::SharedConnection& mirror,
                                                  const std::string& problem_id, const std::string& status,
                                                  const std::string& notes);
[[nodiscard]] BrowserEditDone problem_label_edit(const cases::mirror::SharedConnection& mirror,
                                                 const std::string& problem_id, const std::string& label);
[[nodiscard]] BrowserEditDone vehicle_edit(const cases::mirror::SharedConnection& mirror,
                                           const ui::EditVehicleResult& edit);

// What each of the three edits gives back when the storage mode refuses it: nothing changed, the
// text typed to show again, and the reason as the browser's notice.
[[nodiscard]] BrowserEditDone status_refused(const std::string& problem_id, const std::string& status,
                                             const std::string& notes);
[[nodiscard]] BrowserEditDone label_refused(const std::string& problem_id, const std::string& label);
[[nodiscard]] BrowserEditDone vehicle_refused(const ui::EditVehicleResult& edit);

// The deletions, as run on the worker: one diagnostic (the id the browser shows), or a vehicle
// with all its diagnostics (`plate` as the browser shows it).
[[nodiscard]] BrowserEditDone diagnostic_delete(const cases::mirror::SharedConnection& mirror, const std::string& id);
[[nodiscard]] BrowserEditDone vehicle_delete(const cases::mirror::SharedConnection& mirror,
                                             const std::string& vehicle_id, const std::string& plate);

// The edits waiting and the one that runs ("cases-edit"). Each holds a save-job count from
// the moment it is asked for until it has run, so closing the window waits for it.
class BrowserEdits {
public:
    using Work = std::function<BrowserEditDone()>;

    // Starts `work` now when no edit runs, else after the ones asked for before it.
    void push(Work work);
    // An edit refused before it was asked of the worker: its outcome, taken by the next poll.
    void refuse(BrowserEditDone done);
    // The outcome of an edit refused since the last call, or else of the edit that ended since,
    // if one did; the next waiting edit starts then. Never waits.
    [[nodiscard]] std::optional<util::Result<BrowserEditDone>> poll();
    // No edit runs, waits or has an outcome not taken yet.
    [[nodiscard]] bool idle() const { return !running_.is_running() && waiting_.empty() && refused_.empty(); }
    // How many edits were handed to the worker so far.
    [[nodiscard]] uint64_t pushed() const { return pushed_; }

private:
    struct Waiting {
        Work work;
        std::shared_ptr<SaveJobCount> held;
    };
    void start(Waiting next);

    std::deque<Waiting> waiting_;
    std::deque<BrowserEditDone> refused_;
    util::BackgroundJob<util::Result<BrowserEditDone>> running_;
    uint64_t pushed_ = 0;
};

}  // namespace app
