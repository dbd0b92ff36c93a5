#pragma once
// The remote wipe ("cases-wipe-remote"), run after hydration when the storage becomes
// local-only and the cloud copy is to go: every synced case becomes local-only and its server
// copy is queued for deletion, every vehicle of the account is queued for deletion, the mirror's
// vehicle rows are rebuilt from the local case records, and one delete-drain pass runs. The
// cases stay on this machine. A wipe cut off before its report (the process killed or ended) is
// run again by the next start (wipe_resume.hpp).
//
// The tombstones it queues name the wipe of the mark (named first when the previous release wrote
// it), and it never replaces a tombstone already queued. A user's choice in any window that
// declines the wipe while it runs (wipe_take_back.hpp) stops it: it queues nothing more, and its
// end leaves that mark to the take-back. Each step that queues a deletion (a batch of cases taken
// up, a case, a vehicle) looks at the mark under the hold on tombstone sends that the take-back
// holds throughout, so that no deletion is queued after the take-back has run. Deleting a
// vehicle's rows here removes no case record: the cases stay on this computer, filed again in the
// write transaction that deletes the rows and reads the cases (wipe_rows.hpp), so that a save, a
// rename or a resolution another window makes while the wipe runs is kept as made.
//
// What reaches the cloud while the wipe runs is taken up too, before the mark goes: a save of
// another window made during the download may be queued, in flight or sent without an answer
// after the wipe listed its cases (wipe_catch_up.hpp). The wipe takes out the payloads still
// queued of cases without a server id (the mode is local-only now: they stay here, local-only),
// waits for the uploads under way in any window to end, queues for each case here without a
// server id whose upload got no answer the deletion of the copy it may have made (a tombstone
// that names the case by its client uuid and no server id: the delete drain asks the cloud for
// that copy once it can no longer be stored), and lists the cases with a server id and the
// cloud's vehicles again, taking up what is new, until a look finds nothing new. A case it
// switched that is listed again with the server id it cleared is new too: the delivery of an
// upload under way when the wipe took it wrote that id back, and the copy stays in the cloud
// until it is taken up again. Uploads still under way after a minute (uploads_settle_limit), or
// a vehicle list that cannot be had after a late copy, leave the mark for a start to run the
// wipe again.
//
// The media of a case it takes are not waited for: the wipe marks the cached ones local-only (in
// every window's records on disk, media_cache::follow_other_windows), and an item whose upload
// ends after the wipe took its case is filed by the media drain as a local-only copy (the two
// decide under the hold on the wipe's takes, wipe_takes.hpp).
//
// A case whose switch to local-only fails (its tombstone cannot be written or its server id not
// cleared) stays synced and keeps its cloud copy, and so does its vehicle: deleting the vehicle
// on the server would take the kept case with it.
//
// How this joins the rest of the sync engine: sync_states.hpp.

#include <chrono>
#include <cstdint>

#include "util/channel.hpp"
#include "util/result.hpp"

namespace cases::sync {

struct WipeReport {
    uint32_t cases = 0;     // cases made local-only whose server copy's deletion was queued
    uint32_t vehicles = 0;  // vehicle deletions queued
    uint32_t media = 0;     // cached media newly marked local-only
    uint32_t kept = 0;      // cases whose switch failed, vehicle tombstones that could not be written
    bool pending = false;   // deletions still queued after the drain pass
    // Uploads that may still make a copy in the cloud were not all taken up: the mark stays, and
    // a start runs the wipe again (pending is set too).
    bool unsettled = false;
    friend bool operator==(const WipeReport&, const WipeReport&) = default;
};

// How long a wipe waits for the uploads under way in any window to end once it has taken out what
// was queued: a POST is given up at the client's limit (15 s) after it left, and a save queues its
// payload moments after it wrote its record. Past it the mark stays, and a start runs the wipe
// again.
inline constexpr std::chrono::milliseconds kUploadsSettleLimit{60'000};

[[nodiscard]] std::chrono::milliseconds uploads_settle_limit();
// Tests: another limit (kUploadsSettleLimit restores it).
void set_uploads_settle_limit(std::chrono::milliseconds limit);

// Blocking; the job's work and its report.
[[nodiscard]] WipeReport wipe_remote();

// How a wipe job comes to run.
enum class WipeStart : uint8_t {
    // The user's switch to local-only storage, after the download: the wipe is marked as
    // started (wipe_mark.hpp) and only then is the local-only mode set and saved, so that no
    // moment leaves the mode saved, the wipe unfinished and no mark to take it up again.
    Switch,
    // A start found the mark of a wipe cut off in an earlier run: it runs again.
    Resume,
};

// The body of "cases-wipe-remote": for a Switch the mark written and the mode saved, then
// wipe_remote, the report sent, the mark it ran under removed (unless declined or replaced
// since, or the wipe left uploads it could not take up), a repaint requested.
void wipe_remote_job(util::Sender<WipeReport> reports, WipeStart start);

}  // namespace cases::sync
