#pragma once
// A save made from a window, applied to the version of its case this computer holds now. A
// window works from the copy of the case it filled when it opened it, saved it or showed its
// form; since then another window may have edited the case, or a copy of it fetched from the
// cloud may have been filed into the store. A save therefore sends and stores only the change
// the user makes in it (the capture or clip it adds, the fields the user changed in its form)
// over the case as the store holds it then (as the user last left it: mirror/edited_case.hpp),
// and every field the user did not touch stays as stored. The read, the change, the write and
// the queueing of the payload are one write transaction of the mirror, so no save or edit of
// another window lands between the read and the queue.
//
// Every save made from a window goes through here: a capture (screenshot_save_job.hpp), a whole
// video or a clip (app/video/media_job.hpp), the save form confirmed on the open case, and the
// edit of a saved diagnostic through the form (edit_save.hpp).

#include <optional>
#include <string>

#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "cases/model/case_fields.hpp"
#include "cases/sync/case_payload.hpp"

namespace app {

// What a save made from a window changes of its case.
struct WindowSave {
    // The window's copy of the case with this save's change in it: where the changed fields, the
    // added capture and the clip's capture come from, and the whole record while the store holds
    // no version of the case (its first save).
    cases::CaseDetail mine;
    // The fields of `mine` the user changed in this save; a capture or a clip alone changes none.
    cases::CaseFields fields;
    // The capture this save adds, its drawing and pictures as `mine` lists them; with `clip`, the
    // capture the clip joins.
    std::optional<std::string> capture_uuid;
    std::optional<cases::MediaRef> clip;
    // That capture as the payload carries it. A payload carries only what its save adds: the case
    // outbox merges the captures of successive saves.
    std::optional<cases::CapturePayload> sent_capture;
    bool vehicle_known = true;    // make, model and owner go only with a vehicle new to the cloud
    bool reopen_problem = false;  // the save reopens the case's resolved problem
};

// What a save stored and queued.
struct SavedVersion {
    std::optional<cases::CaseDetail> stored;  // the case as stored; none when the store failed
    bool queued = false;                      // its payload is in the case outbox
    std::optional<std::string> error;         // the first failure ("case store", "case outbox")
};

// The case payload of `version`, a case as a save stored it: its fields, the problem by client
// uuid with the label as stored (status "open" only when the save reopens it), make, model and
// owner only for a vehicle new to the cloud, and the capture the save adds.
[[nodiscard]] cases::CasePayload payload_of_saved_version(const cases::CaseDetail& version, const WindowSave& save);

// In one write transaction of the mirror, under its mutex: the case read as the user last left it,
// the save's change applied, the result written with its rows, and its payload queued unless the
// save decided on local-only storage. An outbox that cannot be written leaves the case stored,
// and the error says so. A store that cannot be written at all leaves the window's copy as all
// there is of the case: its payload is queued as the window holds it.
[[nodiscard]] SavedVersion save_over_stored_version(const cases::mirror::SharedConnection& mirror,
                                                    const WindowSave& save, bool local_only);

}  // namespace app
