#pragma once
// The map of the sync states: what a case, its media, a problem or vehicle edit, a deletion and a
// remote wipe pass through on their way to the cloud, where each state is kept, and which file
// moves it on. The headers named here say the details; this one shows how they join. Start here
// when a change touches the outboxes, the drains, the wipe or the storage mode.
//
// Every step reads the state it acts on at the moment it acts, not as an earlier step saw it:
// another window, a later pass or the cloud may have moved it since. Before changing how a state
// is read, find every reader named below (and grep for more): each reads it one way.
//
// Windows, and which one sends
//   Several windows (processes) share one store and one configuration folder. One of them drains
//   the outboxes: it holds "outboxes.lock" (outbox_owner.hpp). Any window saves, edits and
//   deletes; one that does not drain wakes the one that does through "outboxes.wake" and follows
//   its count (outbox_scan.hpp). When the draining window ends, another takes the lock over (the
//   take-over): it finishes what the first left, a wipe cut off among it (wipe_resume.hpp), and
//   runs every drain.
//
// The lanes
//   A run of all drains (kick_all_drains.hpp) goes vehicle, case, delete, problem, media on one
//   thread: at the start (after the housekeeping), at a take-over, at a network change, after a
//   push of local cases. Another window's wake runs the same drains on three lanes side by side
//   (start_all_drains): records (vehicle, case, problem), deletions, media; a record lane that
//   delivered a case asks the other two for one more pass. A save runs the vehicle, case and media
//   drains on its own worker. Each drain is single-flight (drain_gate.hpp): a call during a pass
//   leaves one more pass. No lane decides from a half-done state of another: a case neither
//   queued nor delivered may be in flight, and whether a case can still reach the cloud is decided
//   in one place (case_reach.hpp). A run that finds the cloud away, or work that must wait for a
//   time (an unanswered POST's bound), arms a later run (drain_retry.hpp).
//
// Where the marks live
//   on disk, seen by every window: the outboxes ("cases-outbox", "cases-media-outbox",
//     "cases-delete-outbox", the problem and vehicle outboxes), the delivered-cases map and its
//     journal (delivered.hpp), "cases-unanswered" (records and the listings of a pass's batches),
//     the restore queue's flag "cases-restore-queue" with its table in the mirror, the wipe's mark
//     "cases-wipe-pending" and batch "cases-wipe-batch", and settings.json (the storage mode)
//   in this process only: a case in flight (case_in_flight.hpp), the drain gates, the retry timer,
//     the published counts (sync_counts.hpp); a kill loses them, and what they stood for is found
//     again on disk (a listing left by a killed pass becomes unanswered records)
//
// The holds across windows
//   the hold on a case's media (media_hold.hpp: "case-media-holds"): a save holds its case from
//     before it writes the record until its payload is queued; the media drain sends nothing of a
//     held case, and nothing decides that a held case cannot reach the cloud
//   the hold on tombstone sends (delete_outbox.hpp: "cases-delete-outbox.lock"): the delete drain
//     sends and settles one tombstone under it; the wipe takes up a batch, a case and a vehicle
//     under it, and a take-back settles under it, so none of them meets another halfway
//   Each ends with its process (a flock), so a killed window holds nothing.
//
// Which way a thing goes: the storage mode
//   Every decision whether something goes to the cloud, in every layer, reads the mode as chosen
//   last, in this window or saved by another since (settings/storage_mode.hpp): a save, a clip, a
//   backdrop copy, an edit in the case browser when its form opens and when it is saved, the plate
//   look-up, the import's marks, the restore queue, the resume of a wipe. One save keeps its
//   answer for all it stores. The drains themselves do not read it: the mode decides what is
//   queued, and what was queued goes, but for the wipe, which takes its queue out.
//
// A case (a diagnostic)
//   saved here        its record and rows in the mirror, written by the save job
//                     (app/cases/screenshot_save_job.hpp, app/cases/edit_save.hpp); a local-only
//                     case stays in this state for good, until a switch to the cloud pushes it
//                     (push_local.hpp) or a restore queues it
//   marked            restored by a backup import in cloud storage, or left by a push for later
//                     while the cloud cannot tell about a restored resolution: marked in the
//                     restore queue (restore_queue.hpp), queued by the next run of the drains or
//                     start unless the mode is local-only by then, when the marks go and the cases
//                     stay here
//   queued            its payload in the case outbox (case_outbox.hpp); its media held back until
//                     then (media_hold.hpp)
//   in flight         marked by the case drain in this process (case_in_flight.hpp) while its POST
//                     is under way (case_drain.hpp); the cases of the pass's batch listed on disk
//                     before the first POST of the batch (unanswered_batch.hpp)
//   sent, no answer   the POST ran out of time, dropped or got a 5xx: a record in
//                     "cases-unanswered" with the time it was given up (unanswered_cases.hpp); the
//                     cloud may store a copy until that time plus the bound, whatever a later POST
//                     is answered. Every step that touches the case accounts for it: a later
//                     version delivered meanwhile is noted there and goes again in its newest
//                     version once the bound has passed (unanswered_resend.hpp); a deletion, the
//                     user's or a wipe's, waits for the bound and then asks the cloud
//                     (cloud_case_lookup.hpp)
//   delivered         its server id journaled in the delivered-cases map and the mirror
//                     (case_deliveries.hpp, delivered.hpp); the queued payload removed only if no
//                     later save replaced it meanwhile
//   deleted           a tombstone in the delete outbox (delete_outbox.hpp); the local side is gone
//                     at once, and no fetched detail lists, files or opens it again, matched by
//                     client uuid or server id (deleted_diagnostics.hpp)
//   settled           the delete drain (delete_drain.hpp) deleted the copy known by its id, and,
//                     once no unanswered POST can still store one, the copy the cloud names when
//                     asked (by the plates it was sent with, the vehicle the mirror files it under
//                     and that vehicle's plate now, or, filed here only under a vehicle the cloud
//                     never named, every vehicle the cloud lists); the tombstone and the record go.
//                     A tombstone that waits is counted (outbox_scan.hpp).
//
// Its media
//   staged under the hold (media_hold.hpp) into the media outbox (cases/media/outbox.hpp), sent by
//   the media drain (media_drain.hpp, media_send_queue.hpp) only once their case is delivered and
//   no newer payload of it waits; then moved into the media cache. The items of a case that can no
//   longer reach the cloud (case_reach.hpp) move there as local-only copies, with a log line.
//
// A problem or vehicle edit
//   queued in the problem outbox (problem_ops.hpp) under the server id, or under the local id until
//   a vehicle's detail names the problem (problem_naming.hpp); sent by the problem drain
//   (problem_drain.hpp), dropped once no case of it can reach the cloud (problem_cases.hpp).
//   Vehicle edits in the vehicle outbox (vehicle_ops.hpp), sent first so that a plate change goes
//   before the cases it holds back. A status a backup brought is not the user's edit: its origin
//   is recorded (cases/mirror/status_origin.hpp), and it is sent only for a problem the cloud
//   says it does not hold (restored_status.hpp); while the cloud cannot tell, the problem's
//   cases stay marked for a later push.
//
// What a refusal leaves
//   the cloud refuses an edit or a deletion (400, 409): it is set aside in the outbox's "rejected"
//     folder, counted for the toolbar, and the mirror keeps what the user made; a case the cloud
//     refuses stays queued, and the cases after it go on
//   local-only storage refuses a change of something the cloud knows: nothing is written or
//     queued, and the form comes back with what the user typed and a message that names what was
//     refused (app/browser/edit_jobs.hpp)
//
// A remote wipe (the switch to local-only storage with the cloud copy deleted)
//   downloading    everything the cloud holds brought here first (hydrate.hpp), nothing the
//                  user deleted meanwhile brought back
//   marked         "cases-wipe-pending" written (wipe_mark.hpp), then the mode saved local-only
//   running        each batch of cases recorded, naming the wipe, before it is switched
//                  (wipe_batch.hpp); each case's server copy and each vehicle queued as a
//                  tombstone naming the wipe, each under the hold on tombstone sends; each
//                  vehicle's rows read, deleted and the cases filed again in one write
//                  transaction (wipe_rows.hpp), so that a save, rename or resolution made
//                  meanwhile is kept (remote_wipe.hpp)
//   catching up    after the cases and vehicles it listed: the payloads still queued taken out,
//                  the uploads under way in any window waited for, the look-up of each copy an
//                  upload without an answer may have made queued (a tombstone with no server id,
//                  whose look-up deletes the vehicle it finds the copy under too), the cases
//                  delivered since and the vehicles they made taken up, until a look finds nothing
//                  new (wipe_catch_up.hpp); what it could not take up keeps the mark
//   finished       its report sent and the mark removed
//   resumed        a start or a take-over that finds the mark runs the wipe again when the mode,
//                  read then, is local-only, and declines it under any other (wipe_resume.hpp)
//   declined       a storage mode chosen later, in any window, records "declined" in the mark;
//                  from then on no window sends what the wipe queued
//   taken back     the cloud asked first for each deletion that may have reached it
//                  (cloud_copy.hpp), then, under the hold, each case given its server id back and
//                  each tombstone still as it was asked about removed or settled, and the batch
//                  put back only when it names the wipe of the mark taken back
//                  (wipe_take_back.hpp); a tombstone changed meanwhile, or not answered for, waits
//                  with the mark for the next take-back
