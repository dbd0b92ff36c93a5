#pragma once
// The map of the sync states: what a case, its media, a problem or vehicle edit, a deletion and a
// remote wipe pass through on their way to the cloud, where each state is kept, and which file
// moves it on; the two gates that decide which version stands when this computer's and the
// cloud's meet; every mark and record on disk with who writes and who reads it; the timers. The
// headers named here say the details; this one shows how they join. Start here when a change
// touches the outboxes, the drains, the wipe or the storage mode.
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
//   take-over): it asks again whether a wipe was left unfinished (the frame asks
//   wipe_resume.hpp, as a start does) and runs every drain; the listings of a pass the ended
//   window left are taken up by the next pass of the delete drain (unanswered_batch.hpp). The
//   start's own housekeeping (housekeeping.hpp) does not run again at a take-over.
//
// The lanes
//   A run of all drains (kick_all_drains.hpp) goes vehicle, case, delete, then the restored cases
//   the deletions let go (restore_queue.hpp) and the case drain again for them, then problem,
//   media, on one thread, and publishes the count. It starts
//     at the start (startup_sync_run, after the housekeeping), at a take-over, at a network
//     change (one second after it), at the retry run of a cloud away and the runs of kept work
//     (drain_retry.hpp), at the run timed for an unanswered upload's resend, as the rerun of a
//     case or vehicle drain called during its pass ("cases-redrain"), after a delete-drain
//     thread's pass let restored cases go, after a push of local cases, after an import that
//     queued or settled restored cases, at the start of the download before a wipe, and after
//     the open of a case with a server id (in the window that drains).
//   Another window's wake runs the same drains on three lanes side by side (start_all_drains):
//   records (vehicle, case, problem), deletions, media; it starts the retry back-off over. A
//   record lane that delivered a case asks the other two for one more pass, and a delete lane that
//   let restored cases go asks the record lane. A save runs the vehicle, case and media drains on
//   its own thread. The vehicle, case, problem and media drains are single-flight (drain_gate.hpp):
//   a call during a pass leaves one more pass (for the case and vehicle drains, a run of all
//   drains); the delete drain runs one pass at a time, a call during a pass waiting for it and
//   then running its own. No lane decides from a half-done state of another: a case neither
//   queued nor delivered may be in flight, and whether a case can still reach the cloud is decided
//   in one place (case_reach.hpp). A run that finds the cloud away, or work that must wait for a
//   time (an unanswered POST's bound), arms a later run (drain_retry.hpp; the timers below).
//
// Which version stands: the two gates
//   Wherever this computer's version of a case and the cloud's meet, one gate each way decides.
//   into the store   every copy fetched from the cloud (the refresh an open runs, the browser's
//                    look at a vehicle, the four case fetches, the download before a wipe, the
//                    copy a push takes) passes local_versions.hpp: this computer's version stands
//                    while the cloud's may be older than it (an upload queued, held by a save, in
//                    flight, or sent without an answer and not yet sent again; a deletion
//                    waiting). The copy is then not filed, and what is shown is this computer's.
//                    The vehicle list keeps a vehicle the cloud no longer lists while it files
//                    such a version (read_jobs.hpp).
//   into the cloud   the user's save of this moment goes as it is. A version that is not (the
//                    retry of a payload an upload without an answer carried, the resend after
//                    the bound, a case the push of local cases sends: restored by a backup, saved
//                    while storage was local-only) goes only over the copy this computer made,
//                    after the cloud was asked what it holds (cloud_case_lookup.hpp, a vehicle at
//                    a time for a pass or a push: vehicle_asks.hpp). The retry and the resend go
//                    only while the cloud holds a version one of the unanswered uploads carried
//                    (its fields and drawings, version_mark.hpp), or, for the retry, none; over
//                    another version, that version stands here and in the cloud
//                    (unanswered_gate.hpp). The resend carries the times they carried
//                    (unanswered_resend.hpp); the push sends a case the cloud lacks, takes the
//                    cloud's copy of one it holds, and leaves marked one it cannot tell about
//                    (push_local.hpp).
//
// Where the marks live (each one by one, with its writers and readers: "The marks on disk" below)
//   on disk, seen by every window: the outboxes ("cases-outbox", "cases-media-outbox",
//     "cases-delete-outbox", the problem and vehicle outboxes, and what the cloud refused in their
//     "rejected" folders), the delivered-cases map and its journal (delivered.hpp),
//     "cases-unanswered" (records and the listings of a pass's batches), the restore queue's flag
//     "cases-restore-queue" with its table in the mirror, the wipe's mark "cases-wipe-pending" and
//     batch "cases-wipe-batch", the media back-off "cases-media-backoff", the holds (below), and
//     settings.json (the storage mode)
//   in this process only: a case in flight (case_in_flight.hpp), the drain gates, the timers, the
//     published counts (sync_counts.hpp); a kill loses them, and what they stood for is found
//     again on disk (a listing left by a killed pass becomes unanswered records)
//
// The holds across windows
//   the hold on a case's media (media_hold.hpp: "case-media-holds", a lock of each file through
//     fcntl): the screenshot save and the clip's save hold their case from before they write the
//     record until its payload is queued, the push of local cases around each case's queueing;
//     the media drain sends nothing of a held case, and nothing decides that a held case cannot
//     reach the cloud. The edit of a saved diagnostic takes no hold: it queues its payload before
//     it writes the mirror (app/cases/edit_save.hpp)
//   the hold on tombstone sends (delete_outbox.hpp: "cases-delete-outbox.lock", a flock): the
//     delete drain sends and settles one tombstone under it; the wipe takes up a batch, a case and
//     a vehicle under it, and a take-back settles under it, so none of them meets another halfway
//   Each ends with its process, so a killed window holds nothing.
//
// Which way a thing goes: the storage mode
//   Every decision whether something goes to the cloud, in every layer, reads the mode as chosen
//   last, in this window or saved by another since (settings/storage_mode.hpp): a save, a clip, a
//   backdrop copy, an edit in the case browser when its form opens, when it is saved, and again on
//   the edits' worker as the edit acts, the plate look-up, the import's marks, the restore queue,
//   the resume of a wipe. One save keeps its answer for all it stores. The drains themselves do
//   not read it: the mode decides what is queued, and what was queued goes, but for the wipe,
//   which takes its queue out, and the restore queue, whose marks a run of the drains drops when
//   the mode is local-only by then.
//
// A case (a diagnostic)
//   saved here        its record and rows in the mirror, written by the save job
//                     (app/cases/screenshot_save_job.hpp, app/cases/edit_save.hpp); a local-only
//                     case stays in this state for good, until a switch to the cloud pushes it
//                     (push_local.hpp) or a restore queues it
//   marked            restored by a backup import in cloud storage, or left by a push for later
//                     (the cloud could not tell about a restored resolution, or whether it holds
//                     the case, or its copy could not be taken): marked in the restore queue
//                     (restore_queue.hpp), queued by the next run of the drains or start, by the
//                     import after its report, or after a delete-drain pass once no deletion of a
//                     server copy or vehicle holds the push back; the marks go and the cases stay
//                     here when the mode is local-only by then
//   asked             a case the push of local cases would send: the cloud is asked first whether
//                     it holds it (the gate into the cloud, above); it holds it: not sent, this
//                     computer takes the cloud's copy (through the gate into the store) and the
//                     case counts as delivered; it lacks it: queued; it cannot tell: marked
//   queued            its payload in the case outbox (case_outbox.hpp); its media held back until
//                     then (media_hold.hpp)
//   in flight         marked by the case drain in this process (case_in_flight.hpp) while its POST
//                     is under way (case_drain.hpp); the cases of the pass's batch listed on disk
//                     before the first POST of the batch (unanswered_batch.hpp)
//   sent, no answer   the POST ran out of time, dropped, got a 5xx or an acknowledgement that does
//                     not read, or its pass was cut off by the end of its process: a record in
//                     "cases-unanswered" with the time it was given up, the plates, problem and
//                     version (version_mark.hpp) and capture times it carried
//                     (unanswered_cases.hpp); the cloud may store a copy until that time plus the
//                     bound, whatever a later POST is answered. Every step that touches the case
//                     accounts for it: no fetched copy is filed over this computer's version
//                     while the record stands (local_versions.hpp); its payload still queued as
//                     one of those POSTs carried it goes again only after the cloud was asked,
//                     at any time (unanswered_gate.hpp); a later version delivered meanwhile is
//                     noted there, and once the bound has passed the cloud is asked: while it
//                     holds a version one of those POSTs carried, the case goes again in its
//                     newest version with the times they carried; a copy deleted elsewhere since
//                     stays deleted, one saved elsewhere since stands here too, and the record
//                     goes (unanswered_resend.hpp); a case queued, in flight, held or being
//                     deleted then is left with its record; a deletion, the user's or a wipe's,
//                     waits for the bound and then asks the cloud (cloud_case_lookup.hpp)
//   delivered         its server id journaled in the delivered-cases map and the mirror
//                     (case_deliveries.hpp, delivered.hpp); the queued payload removed only if no
//                     later save replaced it meanwhile (under the case outbox's lock, which every
//                     window takes: outbox_files.hpp)
//   deleted           a tombstone in the delete outbox (delete_outbox.hpp); the local side is gone
//                     at once, and no fetched detail lists, files or opens it again, matched by
//                     client uuid or server id (local_versions.hpp, deleted_diagnostics.hpp)
//   settled           the delete drain (delete_drain.hpp) deleted the copy known by its id, and,
//                     once no unanswered POST can still store one, the copy the cloud names when
//                     asked (by the plates it was sent with, the vehicle the mirror files it under
//                     and that vehicle's plate now, or, filed here under no vehicle the cloud
//                     named, every vehicle the cloud lists); a case deleted with a vehicle known
//                     here alone takes the cloud's vehicle its copy was found under too, once that
//                     lists nothing else; the tombstone, the record and the pair in the
//                     delivered-cases map go. A tombstone that waits is counted (outbox_scan.hpp).
//
// Its media
//   staged under the hold (media_hold.hpp) into the media outbox (cases/media/outbox.hpp), sent by
//   the media drain (media_drain.hpp, media_send_queue.hpp) only once their case is delivered and
//   no newer payload of it waits; then moved into the media cache. The items of a case that can no
//   longer reach the cloud (case_reach.hpp) move there as local-only copies, with a log line. A
//   backdrop copy is staged without a hold (app/cases/background_copy_job.cpp); the push of local
//   cases stages the media of a page of cases after their payloads are queued.
//
// A problem or vehicle edit
//   queued in the problem outbox (problem_ops.hpp) under the server id, or under the local id until
//   a vehicle's detail names the problem (problem_naming.hpp); sent by the problem drain
//   (problem_drain.hpp), dropped once no case of it can reach the cloud (problem_cases.hpp).
//   Vehicle edits in the vehicle outbox (vehicle_ops.hpp), sent first so that a plate change goes
//   before the cases it holds back. A status a backup brought is not the user's edit: its origin
//   is recorded (cases/mirror/status_origin.hpp), and it is sent only for a problem the cloud
//   says it does not hold (restored_status.hpp); while the cloud cannot tell, the problem's
//   cases stay marked for a later push. A resolution the user made here goes with the push also
//   where the cloud holds the case already.
//
// What a refusal leaves
//   the cloud refuses an edit or a deletion (400, 409): it is set aside in the outbox's "rejected"
//     folder, counted for the toolbar, and the mirror keeps what the user made; a case the cloud
//     refuses stays queued, and the cases after it go on
//   local-only storage refuses a change of something the cloud knows, at the save and again on the
//     edits' worker when the change's turn comes; the mode is read then, whichever window chose
//     it. A diagnostic counts as known when the form was opened on its server id or the mirror
//     holds one for it by then. Nothing is written to the mirror or queued; the open case gives
//     back what the edit had changed; and the form comes back with everything the user typed,
//     still an edit of the same row, behind a notice that names what was not saved, until the user
//     closes it (app/browser/edit_jobs.hpp, app/cases/edit_save.hpp)
//
// A remote wipe (the switch to local-only storage with the cloud copy deleted)
//   downloading    everything the cloud holds brought here first (hydrate.hpp), nothing the
//                  user deleted meanwhile brought back, and no copy filed over a version of this
//                  computer that stands (the gate into the store)
//   marked         "cases-wipe-pending" written (wipe_mark.hpp), then the mode saved local-only
//   running        each batch of cases recorded, naming the wipe, before it is switched
//                  (wipe_batch.hpp); each case's server copy and each vehicle queued as a
//                  tombstone naming the wipe, each under the hold on tombstone sends; each
//                  vehicle's rows read, deleted and the cases filed again in one write
//                  transaction (wipe_rows.hpp), so that a save, rename or resolution made
//                  meanwhile is kept (remote_wipe.hpp); the cached media of its cases marked
//                  local-only in the records every window left on disk
//                  (media_cache::follow_other_windows), and a picture whose upload ends after the
//                  wipe took its case filed by the media drain as a local-only copy (the two
//                  decide under the hold on tombstone sends)
//   catching up    after the cases and vehicles it listed: the payloads still queued taken out,
//                  the uploads under way in any window waited for, the look-up of each copy an
//                  upload without an answer may have made queued (a tombstone with no server id,
//                  whose look-up deletes the vehicle it finds the copy under too), the cases
//                  delivered since and the vehicles they made taken up, also a case it switched
//                  whose server id a late delivery wrote back, until a look finds nothing new
//                  (wipe_catch_up.hpp); the delete drain deletes a copy delivered again while
//                  the wipe runs and clears its id; uploads still under way past the wait
//                  (uploads_settle_limit) or what it could not take up keep the mark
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
//
// The marks on disk, one by one: what each stands for, who writes it, who reads it (named by the
// step that decides from it), who removes it. Files are under cases/sync/ unless a folder is
// named; names on disk are in the configuration folder unless said.
//
// "cases-outbox" (one sealed CasePayload per case; "cases-outbox.records.lock" beside it)
//   is      the newest save of a case that waits to be sent
//   writes  case_outbox.cpp enqueue_case_payload (merged into the queued one), called by a save
//           (app/cases/save.cpp queue_case_upload for the diagnostic edit,
//           app/cases/screenshot_save_job.cpp, app/video/media_job.cpp), push_local.cpp
//           push_local_cases and unanswered_resend.cpp requeue_one; rewritten in place by
//           app/browser/edits.cpp rewrite_queued_cases and ui/capture_strip/delete.cpp
//   reads   case_drain.cpp (what to POST, looked at again after the in-flight mark);
//           outbox_scan.cpp (the count: the download and a Replace import wait for none);
//           case_reach.cpp (on its way); delete_drain.cpp (a deletion waits; a wipe's settles);
//           media_drain.cpp (the item waits); unanswered_resend.cpp (the noted record is left);
//           local_versions.cpp (this computer's version stands); remote_wipe.cpp take_queued
//   removes case_deliveries.cpp settle (compare-and-delete once the id is journaled);
//           unanswered_gate.cpp (a retry over a version saved elsewhere: compare-and-delete);
//           remote_wipe.cpp take_queued; app/browser/deletes.cpp; housekeeping (new data key)
//   Every change of it holds its lock in every window (outbox_files.hpp).
//
// "cases-media-outbox" (data and meta file per item; ".strike" beside an item)
//   is      a media item that waits for its upload
//   writes  the save jobs' staging (app/cases/media_store.cpp, background_copy_job.cpp),
//           media/stage_local_only.cpp (the push of local cases), media_drain.cpp (strikes)
//   reads   media_drain.cpp (what goes, under which server id); outbox_scan.cpp;
//           local_versions.cpp; hydrate.cpp (not downloaded); backup import and export
//   removes media_drain.cpp (moved into the cache, or kept here local-only); the deletions;
//           housekeeping
//
// "cases-delete-outbox" (one plain JSON tombstone per file) and "cases-delete-outbox.lock"
//   is      a deletion whose cloud side is still to be sent; the lock: the hold on its sends
//   writes  app/browser/deletes.cpp delete_everywhere (before the rows go), the capture strip's
//           deletion, remote_wipe.cpp (a copy, a vehicle, the look-up of a copy no id names),
//           delete_drain.cpp (the vehicle of a late copy a wipe found), delete_outbox.cpp ("sent")
//   reads   delete_drain.cpp (each again under the hold); outbox_scan.cpp; case_drain.cpp (a
//           deletion waits for this pass); unanswered_resend.cpp; local_versions.cpp (by the
//           folder once, then each case's files by name); read_jobs.cpp (the vehicle list);
//           mirror/vehicle_detail_store.cpp and push_local.cpp and restore_queue.cpp (held back
//           while a deletion of a server copy or a vehicle waits); remote_wipe.cpp;
//           wipe_take_back.cpp
//   removes delete_drain.cpp (settled, or set aside in "rejected"); remote_wipe.cpp (withdrawn);
//           wipe_take_back.cpp
//
// "cases-problem-outbox" and "cases-vehicle-outbox" (one sealed edit per problem and kind, per
// vehicle; each with its "records.lock"), and their "rejected" folders
//   writes  app/browser/edit_jobs.cpp (the browser's edits); push_local.cpp (a resolution);
//           problem_ops.cpp requeue_under_server_ids (moved to the server id)
//   reads   problem_drain.cpp, vehicle_ops.cpp; outbox_scan.cpp; case_drain.cpp (cases of a
//           changed plate wait); vehicle_fetch.cpp pending_problem_overrides and
//           read_jobs.cpp (the browser shows the queued edits)
//   removes op_records.cpp settle_operation (accepted, 404; refused: set aside); problem_drain.cpp
//           (no case of it can reach the cloud); housekeeping (new data key)
//
// "cases-delivered.json" and its journal "cases-delivered.journal"
//   is      the server id of every case delivered from here, taken from the cloud, or opened
//   writes  case_deliveries.cpp (the journal per batch, folded at the end of the pass);
//           housekeeping (fold); remote_wipe.cpp (forgets its batch); wipe_take_back.cpp;
//           push_local.cpp (forgets what the cloud lost, marks what it took from the cloud);
//           unanswered_gate.cpp (the id of a version saved elsewhere that stands);
//           delete_drain.cpp (forgets a deleted copy); app/browser/deletes.cpp;
//           app/cases/open_steps.cpp (an opened case with a server id)
//   reads   case_reach.cpp; media_send_queue.cpp, media_drain.cpp; unanswered_batch.cpp adopt;
//           unanswered_cases.cpp sweep; delete_drain.cpp (the id to delete, a wipe's deletion of
//           a case delivered again); app/browser/deletes.cpp; the open case and its clips
//
// "cases-unanswered/<case>.json" (one sealed record per case)
//   is      a case whose POST went out and got no answer: the plates, problem, time given up, the
//           marks and capture times of the versions sent, a later delivery noted
//   writes  unanswered_cases.cpp record_unanswered (merged), from case_drain.cpp (a POST given
//           up) and unanswered_batch.cpp adopt (a listing a killed pass left);
//           settle_answered_cases (a later delivery noted); stamped at a look that finds no time.
//           Only the window that drains writes it
//   reads   1 case_drain.cpp (which records to look at this pass; a payload one of them carried
//             is sent again through unanswered_gate.cpp)
//           2 case_deliveries.cpp settle -> settle_answered_cases (goes, or notes the delivery)
//           3 unanswered_resend.cpp (asks the cloud, queues the newest version)
//           4 delete_drain.cpp case_delete (the user's deletion waits for the bound and asks)
//           5 delete_drain.cpp remote_only_delete (a wipe's deletion, the same)
//           6 wipe_catch_up.cpp (the cases here without an id whose copy a wipe looks up)
//           7 housekeeping.cpp sweep_unanswered_records (at a start)
//           8 local_versions.cpp (its name only: this computer's version stands)
//           9 record_unanswered itself (the record there, merged into)
//   removes settle_answered_cases (past the bound); unanswered_resend.cpp (after the payload is
//           queued, or once the cloud holds none); unanswered_gate.cpp (the cloud holds another
//           version); delete_drain.cpp (once the deletion settled); the sweep
//
// "cases-unanswered/<token>-<n>.batch" (one sealed listing of a pass's batch)
//   is      the cases a pass is sending, with what they carry, from before the batch's first POST
//           until their acknowledgements are journaled
//   writes  unanswered_batch.cpp UnansweredBatch::write (case_drain.cpp)
//   reads   unanswered_batch.cpp adopt_left_batches (listings no pass of this process writes),
//           at a start, at each case-drain and delete-drain pass and in wipe_catch_up.cpp;
//           wipe_catch_up.cpp (any listing: an upload under way)
//   removes UnansweredBatch::remove (the pass's end); adopt (once its cases are recorded)
//
// "cases-restore-queue" (empty file) and the mirror's table restore_queue
//   is      marks may stand; the cases to queue by the push of local cases
//   writes  backup/import.cpp (in the transaction that writes the case, the flag before its
//           commit); restore_queue.cpp mark_cases_for_a_later_push (push_local.cpp)
//   reads   restore_queue.cpp queue_marked_cases (run of the drains, delete lane, import, start);
//           outbox_scan.cpp (counted); case_reach.cpp (on its way)
//   removes queue_marked_cases (the seen marks of each page queued or taken; all when the mode
//           is local-only; those of cases gone or with a server id); the flag with the last mark
//
// "cases-wipe-pending" (the wipe's mark) and "cases-wipe-batch" (the batch it takes up)
//   writes  wipe_mark.cpp (remote_wipe.cpp before the mode is saved; a Replace import ties it to
//           the new data; a later choice records "declined"); wipe_batch.cpp (remote_wipe.cpp
//           take_batch, under the hold on tombstone sends)
//   reads   remote_wipe.cpp (each step under the hold: still wanted?); delete_outbox.cpp (a
//           declined wipe's tombstone is not sent); wipe_resume.cpp; wipe_take_back.cpp (the
//           batch: the cases to put back)
//   removes remote_wipe.cpp after the report (unless it left uploads it could not take up);
//           wipe_take_back.cpp; a Replace import; the batch at the end of each take_batch. A
//           batch that does not read is dropped with a log line
//
// "case-media-holds/<case>" (a file locked through fcntl while a save of the case is under way)
//   takes   app/cases/screenshot_save_job.cpp, app/video/media_job.cpp, push_local.cpp
//   reads   media_hold.cpp case_media_held_in_any_window for case_reach.cpp, media_drain.cpp,
//           unanswered_resend.cpp, local_versions.cpp; wipe_catch_up.cpp (any held)
//
// "<folder>.records.lock" beside each record folder (a flock, with a mutex of the process)
//   held around every read-change-write of one folder's records, in every window
//   (outbox_files.hpp folder_lock): a save in one window never falls between the compare and the
//   delete of the window that settles what it sent
//
// "outboxes.lock" (flock, the window that drains) and "outboxes.wake" (FIFO)
//   the lock held for the life of the window that drains (outbox_owner.cpp claim_outboxes; the
//   take-over waits on it); the FIFO written by a window that does not drain when it would have
//   run a drain, read by the window that drains, which then runs the three lanes
//
// "cases-media-backoff" (a time)
//   written by media_drain.cpp after a 429 on an upload; read by every media pass before its gate
//
// settings.json's storage mode (settings/storage_mode.hpp)
//   written by the user's choice (app/cases/storage_switch.cpp), the wipe's switch
//   (remote_wipe.cpp), the settings window; read fresh by every decision of "Which way a thing
//   goes" above, and by restore_queue.cpp, wipe_resume.cpp and backup/import.cpp
//
// case_details.external_id in the mirror (none: no server copy known here)
//   written by case_deliveries.cpp settle (the acknowledged id), remote_wipe.cpp (cleared after
//   the tombstone), delete_drain.cpp (cleared once a wipe's copy is deleted), wipe_take_back.cpp
//   (given back), push_local.cpp (cleared for a copy the cloud lost; the cloud's id with a copy
//   taken), and store_server_copy for every copy the gate into the store files
//
// The timers and runs that wait
//   the run for a cloud away (drain_retry.hpp, thread "cases-drain-retry"): armed by a network
//     failure of a drain or a fetch, a 5xx, a 429 or an unreadable answer; runs all drains after
//     the back-off (15 s, doubled at each such run, at most 10 min), started over by a queued
//     payload, a network change, another window's wake, an answer that came
//   the runs of kept work (the same thread): work one drain kept back for itself alone ("cases": a
//     listing not written; "problems": one vehicle's detail failed; "media": files not read now;
//     "deletes": a look-up failed for itself; "cases-resend", "local cases", "restored statuses":
//     the cloud could not tell); each runs once after a back-off of its own
//   the runs at a time (the same thread): "cases-unanswered-resend" at the first noted record's
//     bound (sent at + unanswered_bound() + 1 s, unanswered_resend.hpp) runs all drains;
//     "deletes-unanswered" at a waiting deletion's record's bound runs the delete drain
//   unanswered_bound() (150 s): no timer of its own; the resend and the deletions above wait for it
//   the settle of a pass's acknowledgements (case_deliveries.hpp, thread "cases-settle"): a batch
//     of 8, or 250 ms after its first acknowledgement
//   the wipe's wait for uploads under way (wipe_catch_up.hpp): every 50 ms, at most 60 s
//     (remote_wipe.hpp); past it the mark stays for a start
//   the media back-off ("cases-media-backoff", 900 s after a 429 on an upload): no timer; passes
//     return at once until then
//   the follow of a window that does not drain (outbox_scan.hpp, "cases-outbox-follow"): scans at
//     1, 2, 4, 8, 15, 30 s, then every 30 s, every 2 min once the count stays the same
//   the network change (app/cases/network_sync_kick.hpp): all drains 1 s after a change
//   waits on a lock, not a time: the take-over ("cases-outbox-claim", on "outboxes.lock") and a
//     media pass once a save's hold on its case goes ("cases-hold-wait")
