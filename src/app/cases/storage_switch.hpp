#pragma once
// The storage-mode switch: the three jobs a change of the case storage mode can start (the
// download before the cloud copies go, the deletion of the cloud copies, the upload of the
// diagnostics stored only here), what the frame keeps of each while it runs, and the messages
// that end each flow.
//
// Only one of the jobs runs at a time: a switch asked for while one runs waits until it has
// ended (the download can be cancelled from its progress window); at a start it also waits
// until it is known whether a cloud wipe cut off in an earlier run is to run again. A job that
// ends without its report ends its flow with the error message of its kind, the download
// included, so no window stays up after its worker is gone.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cases/sync/hydrate.hpp"
#include "cases/sync/push_local.hpp"
#include "cases/sync/remote_wipe.hpp"
#include "settings/settings.hpp"
#include "util/background_job.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"

namespace app {

// A running download-before-delete ("cases-wipe-hydrate").
struct HydrateJob {
    util::Receiver<cases::sync::HydrateReport> messages;
    std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
    uint32_t done = 0;
    uint32_t total = 0;
    bool canceling = false;
};

// A storage mode the user chose, being saved: its outcome comes from the save's worker.
struct ChoiceSave {
    util::Receiver<util::Status> outcome;
    std::string hint_id;  // the status line once saved; empty: none of its own
};

struct StorageSwitchState {
    std::optional<ChoiceSave> choice_save;
    std::optional<HydrateJob> hydrate_job;
    std::optional<util::Receiver<cases::sync::WipeReport>> wipe_job;
    std::optional<util::Receiver<cases::sync::PushReport>> promote_job;
    // The Information window's text (resolved), shown until dismissed.
    std::optional<std::string> storage_notice;
    // A start's question whether a cloud wipe that an earlier run began is to run again
    // (cases::sync::wipe_to_resume); it is asked on a worker once the mirror has opened, and a
    // yes starts the wipe as the user's switch does. Empty once asked, or when never to be.
    std::function<bool()> wipe_resume_question;
    // The same question, kept to be asked again when this window takes the outboxes over from
    // the window that drained them (ask_wipe_resume_again); empty: never.
    std::function<bool()> resume_wipe;
    util::BackgroundJob<util::Result<bool>> wipe_resume_check;

    [[nodiscard]] bool job_running() const {
        return choice_save || hydrate_job || wipe_job || promote_job || wipe_resume_question ||
               wipe_resume_check.is_running();
    }
};

// What ends a flow: a status line, an Information window, or both (resolved texts).
struct StorageOutcome {
    std::optional<std::string> status_hint;
    std::optional<std::string> notice;
    friend bool operator==(const StorageOutcome&, const StorageOutcome&) = default;
};

// The upload's report; none when the worker ended without one.
[[nodiscard]] StorageOutcome promote_outcome(const std::optional<cases::sync::PushReport>& report);
// The cloud deletion's report; none when the worker ended without one.
[[nodiscard]] StorageOutcome wipe_outcome(const std::optional<cases::sync::WipeReport>& report);
// A chosen storage mode's save: the hint `hint_id` (none when empty) once saved; when the choice
// was not applied (or the save ended without saying), the user is told why and the status line
// names no mode.
[[nodiscard]] StorageOutcome choice_outcome(const std::optional<util::Status>& saved, std::string_view hint_id);

// One frame of a running download: every waiting message taken, progress kept. The final
// report when one came; a worker gone without one counts as a failure.
[[nodiscard]] std::optional<cases::sync::HydrateReport> drain_hydrate(HydrateJob& job);

// Sets the storage mode the user chose, counts the waiting changes again and saves it off the UI
// thread; the outcome comes on the receiver. A cloud wipe marked from before the choice is declined
// first, with the deletions it queued taken back unless the cloud says they went through
// (cases/sync/wipe_take_back.hpp): a later start must not run that wipe against this choice, nor
// may its deletions go out. A deletion the cloud cannot answer for now waits under the declined
// mark, which keeps it from going out, for a later take-back; the choice stands. When that
// cannot be done the choice is not applied: the mode is not saved and is taken back, the mark stays
// (declined when that much was recorded, for a start to finish), and the outcome says why. The wipe
// job's own save of local-only storage, after it wrote its mark, does not come through here.
[[nodiscard]] util::Receiver<util::Status> save_chosen_storage_mode(settings::CaseStorageMode mode);
// The same, its outcome kept in `s` for the frame (poll_choice_save), which shows `hint_id` once
// the choice is saved.
void choose_storage_mode(StorageSwitchState& s, settings::CaseStorageMode mode, std::string hint_id = {});
// A frame's look at the choice being saved: its outcome once it came, and the save forgotten.
[[nodiscard]] std::optional<StorageOutcome> poll_choice_save(StorageSwitchState& s);

// From any thread: the frame is to ask the wipe question again (StorageSwitchState::resume_wipe),
// as a window that takes the outboxes over is now the one to finish a wipe an earlier window left
// unfinished; the frame loop is woken. The frame takes the request once no storage job runs.
void ask_wipe_resume_again();
[[nodiscard]] bool take_wipe_resume_request();

// The "delete from the cloud" button is offered: no network failure noted within the last
// 120 s (`mark` and `now` on the failure clock).
[[nodiscard]] bool wipe_offered(uint64_t mark, uint64_t now);

}  // namespace app
