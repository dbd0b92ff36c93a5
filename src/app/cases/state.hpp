#pragma once
// The App's open case: the case itself, whether the canvas has been saved into it, a confirmed
// save form waiting for its capture, and the save jobs still running with what the status line says when each ends.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browser/edit_jobs.hpp"
#include "app/browser/jobs.hpp"
#include "app/capture/schedule.hpp"
#include "app/cases/background_copy_job.hpp"
#include "app/cases/cached_lookup.hpp"
#include "app/cases/current_case.hpp"
#include "app/cases/media_store.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "app/cases/worker.hpp"
#include "cases/sync/delivered.hpp"
#include "cases/sync/vehicle_records.hpp"
#include "ui/case_forms/save_case_form.hpp"

namespace app {

// A save job that runs; its status message once it has ended well.
struct RunningSave {
    util::BackgroundJob<util::Result<SaveJobOutcome>> job;
    std::string case_uuid;
    std::string done_message;  // "save-case-queued", "save-case-updated", ...
    uint64_t store_change = 0;  // CaseWorker::store_changes as the save started
};

// A background copy that runs, and the capture whose reserved background it fills.
struct RunningBackgroundCopy {
    util::BackgroundJob<util::Status> job;
    std::string case_uuid;
    std::string capture_uuid;
    std::string media_id;
};

// A reserved background that a failed copy left unnamed, being dropped from the case's record.
struct RunningBackgroundDrop {
    util::BackgroundJob<util::Status> job;
    std::string case_uuid;
};

// A save form confirmed while no case was open: it becomes a case and a capture once due.
struct PendingFormSave {
    ui::SaveCaseResult form;
    DeferredAction wait;
};

// A saved diagnostic the save form is editing.
struct EditTarget {
    std::string case_client_uuid;
    std::optional<std::string> problem_client_uuid;
    std::string external_id;    // its server id; empty while the server does not know it
    std::string diagnostic_id;  // the id its rows carry: the server id, or "local-d-" + uuid
    // The diagnostic as the form was filled from it: the record of one the store does not hold
    // yet (fetched from the cloud for the form).
    cases::CaseDetail filled_from;
    friend bool operator==(const EditTarget&, const EditTarget&) = default;
};

// The notices of a row the cloud knows that local-only storage does not let the user change.
inline constexpr std::string_view kRemoteDiagnosticNotice = "local-mode-remote-case-body";
inline constexpr std::string_view kRemoteProblemNotice = "local-mode-remote-problem-body";
inline constexpr std::string_view kRemoteVehicleNotice = "local-mode-remote-vehicle-body";

struct CaseState {
    std::optional<CurrentCase> current_case;
    // The server id of an opened diagnostic, with the client uuid of the case it belongs to:
    // media that are not on this computer are downloaded under it.
    std::optional<std::pair<std::string, std::string>> opened_server_id;
    // The open case has captures and the drawing differs from the one last saved.
    bool drawing_dirty = false;
    std::optional<uint64_t> saved_drawing_hash;  // content hash of the drawing as last saved

    std::optional<PendingFormSave> pending_form_save;
    std::vector<RunningSave> save_jobs;
    std::vector<RunningBackgroundCopy> background_copies;
    std::vector<RunningBackgroundDrop> background_drops;
    // Local-only storage refused to open or change a row the cloud knows: the message id of the
    // notice that says which (kRemoteDiagnosticNotice, kRemoteProblemNotice, kRemoteVehicleNotice,
    // or what a change refused at its save did not save: BrowserEditDone::refusal).
    std::optional<std::string_view> remote_case_notice;
    // The browser asked for a new diagnostic: a new case starts when the save form is confirmed.
    bool new_case_on_save = false;
    // The diagnostic the save form edits, and whether the browser comes back when it closes.
    std::optional<EditTarget> edit_target;
    bool reopen_browser_after_edit = false;
    std::shared_ptr<MediaStore> media = case_media_store();
    // The "cases-read" jobs' results and the numbers that tell a stale one.
    CaseWorker worker;
    // The browser's latest vehicle load: the mirror's copy being read.
    MirrorDetailRead vehicle_detail_read;
    // The open case's server id from the delivered-cases list, read on a worker when the case
    // changes and again whenever a save job or a sync drain pass has ended (it may have
    // delivered the case).
    CachedLookup<std::optional<std::string>> server_id{"cases-read", [](const std::string& case_uuid) {
        return util::Result<std::optional<std::string>>(cases::sync::delivered_external_id(case_uuid));
    }};
    uint32_t drain_passes_seen = 0;
    // The plates of every stored vehicle but the one the edit-vehicle dialog opened for, read
    // on a worker while the dialog shows.
    util::BackgroundJob<util::Result<std::vector<std::string>>> vehicle_plates;
    // The browser's problem and vehicle edits, run on a worker one after the other.
    BrowserEdits browser_edits;

    // The drawing with this content hash counts as saved: no unsaved change.
    void drawing_saved(uint64_t content_hash) {
        saved_drawing_hash = content_hash;
        drawing_dirty = false;
    }
    // Whether the canvas, of this content hash, is a change of the drawing last saved. Only a
    // case that holds a capture has a drawing that can be unsaved.
    void update_drawing_dirty(uint64_t content_hash) {
        drawing_dirty = current_case && !current_case->captures.empty() &&
                        (!saved_drawing_hash || *saved_drawing_hash != content_hash);
    }
};

}  // namespace app
