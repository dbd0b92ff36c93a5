#pragma once
// A saved diagnostic edited through the save form, as the edits' worker stores it: the fields the
// user changed in the form applied to the diagnostic as the store holds it then, the record and
// rows written and the cloud's payload queued in one transaction (saved_version.hpp), so that a
// field changed elsewhere since the form was filled stays as it is now. The case outbox and the
// mirror may be held by a sync pass for as long as its network calls take, so none of this runs
// on the UI thread.

#include <optional>
#include <string>

#include "app/browser/edit_jobs.hpp"
#include "app/cases/current_case.hpp"
#include "app/cases/state.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "ui/case_forms/save_case_form.hpp"
#include "util/result.hpp"

namespace app {

// An edit that local-only storage refused: nothing of it was written or queued. The save form
// comes back with what was confirmed in it, still an edit of the same diagnostic.
struct RefusedDiagnosticEdit {
    EditTarget target;
    ui::SaveCaseResult typed;
    // The diagnostic as the mirror holds it, read when the edit was refused: the open case, which
    // took the edit when it was confirmed, takes these values back. None when it could not be read.
    std::optional<cases::CaseDetail> stored;
};

// Whether the storage mode refuses the edit: `local_only`, and the cloud knows the diagnostic.
[[nodiscard]] bool storage_refuses_edit(const EditTarget& target, bool local_only);

// What a refused edit gives back: nothing changed, the form to show again, and the reason as a
// notice the user closes. `stored` as in RefusedDiagnosticEdit.
[[nodiscard]] BrowserEditDone diagnostic_edit_refused(const EditTarget& target, const ui::SaveCaseResult& typed,
                                                      std::optional<cases::CaseDetail> stored = std::nullopt);

// Asks the storage mode as it stands now (settings/storage_mode.hpp), once for all the edit
// stores: local-only storage, chosen in this window or another since the form was confirmed,
// refuses the edit of a diagnostic the cloud knows; a diagnostic it admits is written into the
// mirror and, unless the mode is local-only, queued for the cloud. The browser reads the vehicle
// again, and the status line says the diagnostic was updated or why it was not (the first
// failure, as "save-case-save-error" with its `error`).
[[nodiscard]] BrowserEditDone saved_diagnostic_edit(const cases::mirror::SharedConnection& mirror,
                                                    const EditTarget& target, const ui::SaveCaseResult& result);

// The open case, the edited diagnostic, shows the fields the user changed in the edit at once;
// the rest follows the store once the edit is stored.
void apply_edit_to_open_case(CurrentCase& open, const ui::SaveCaseResult& result);
// The open case, the edited diagnostic, gives back what the refused edit changed of it: the
// values the mirror holds. Nothing changes when the mirror could not be read.
void take_back_edit(CurrentCase& open, const RefusedDiagnosticEdit& refused);

}  // namespace app
