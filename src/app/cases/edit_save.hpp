#pragma once
// A saved diagnostic edited through the save form, as the edits' worker stores it: the cloud's
// payload queued and the mirror's cached record and rows rewritten. The case outbox and the
// mirror may be held by a sync pass for as long as its network calls take, so none of this runs
// on the UI thread.

#include "app/browser/edit_jobs.hpp"
#include "app/cases/state.hpp"
#include "cases/mirror/connection.hpp"
#include "ui/case_forms/save_case_form.hpp"
#include "util/result.hpp"

namespace app {

// Queues the edit for the cloud (nothing under `local_only`) and writes it into the mirror; the
// browser reads the vehicle again, and the status line says the diagnostic was updated or why
// it was not (the first failure, as "save-case-save-error" with its `error`).
[[nodiscard]] BrowserEditDone saved_diagnostic_edit(const cases::mirror::SharedConnection& mirror,
                                                    const EditTarget& target, const ui::SaveCaseResult& result,
                                                    bool local_only);

// The edited diagnostic's cached record and rows, in one transaction.
[[nodiscard]] util::Status store_edited_diagnostic(const cases::mirror::SharedConnection& mirror,
                                                   const EditTarget& target, const ui::SaveCaseResult& result,
                                                   const std::optional<std::string>& problem_label);

}  // namespace app
