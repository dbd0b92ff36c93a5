#pragma once
// The map of the sync states: what a case, its media, a problem or vehicle edit, a deletion and a
// remote wipe pass through on their way to the cloud, where each state is kept, and which file
// moves it on. Every step reads the state it acts on at the moment it acts, not as an earlier step
// saw it: another window, a later pass or the cloud may have moved it since. The headers named
// here say the details; this one only shows how they join. Only the window that drains the
// outboxes (outbox_owner.hpp) sends; any window saves, edits and deletes, and wakes it.
//
// Which way a thing goes: the storage mode
//   Each decision whether something the user makes now goes to the cloud (a save, a clip, a
//   backdrop copy, an edit in the case browser) reads the mode as chosen last, in this window or
//   saved by another since (settings/storage_mode.hpp), and one save keeps that answer for
//   all it stores. The drains run in either mode: the mode decides what is queued, not what goes.
//
// A case (a diagnostic)
//   saved here        its record and rows in the mirror, written by the save job
//                     (app/cases/screenshot_save_job.hpp, app/cases/edit_save.hpp); a local-only
//                     case stays in this state for good, until a switch to the cloud pushes it
//                     (push_local.hpp) or a restore queues it (restore_queue.hpp)
//   queued            its payload in the case outbox (case_outbox.hpp); its media held back until
//                     then (media_hold.hpp)
//   in flight         marked by the case drain in this process (case_in_flight.hpp) while its POST
//                     is under way (case_drain.hpp); the cases of the pass's batch listed on disk
//                     before the first POST of the batch (unanswered_batch.hpp)
//   sent, no answer   the POST ran out of time, dropped or got a 5xx: a record in
//                     "cases-unanswered" with the time it was given up (unanswered_cases.hpp); the
//                     cloud may store a copy until that time plus the bound, whatever a later POST
//                     is answered; a listing left by a killed pass becomes such records
//                     (adopt_left_batches); a later version delivered meanwhile is noted there,
//                     and the case goes again in its newest version once the bound has passed
//                     (unanswered_resend.hpp)
//   delivered         its server id journaled in the delivered-cases map and the mirror
//                     (case_deliveries.hpp, delivered.hpp); the queued payload removed only if no
//                     later save replaced it meanwhile
//   deleted           a tombstone in the delete outbox (delete_outbox.hpp); the local side is gone
//                     at once, and no fetched detail lists, files or opens it again
//                     (deleted_diagnostics.hpp)
//   settled           the delete drain (delete_drain.hpp) deleted the copy known by its id, and,
//                     once no unanswered POST can still store one, the copy the cloud names when
//                     asked (cloud_case_lookup.hpp, by the plates it was sent with, the vehicle the
//                     mirror files it under and that vehicle's plate now); the tombstone and the
//                     record go. A tombstone that waits is counted (outbox_scan.hpp).
//
// Its media
//   staged under the hold (media_hold.hpp) into the media outbox (cases/media/outbox.hpp), sent by
//   the media drain (media_drain.hpp, media_send_queue.hpp) only once their case is delivered and
//   no newer payload of it waits; then moved into the media cache. The items of a case that can no
//   longer reach the cloud move there as local-only copies.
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
// A remote wipe (the switch to local-only storage with the cloud copy deleted)
//   marked         "cases-wipe-pending" written before its first step (wipe_mark.hpp)
//   running        each batch of cases recorded, naming the wipe, before it is switched
//                  (wipe_batch.hpp); each case's server copy and each vehicle queued as a
//                  tombstone naming the wipe, each under the hold on tombstone sends; each
//                  vehicle's rows read, deleted and the
//                  cases filed again in one write transaction (wipe_rows.hpp), so that a save,
//                  rename or resolution made meanwhile is kept (remote_wipe.hpp)
//   catching up    after the cases and vehicles it listed: the payloads still queued taken out,
//                  the uploads under way in any window waited for, the look-up of each copy an
//                  upload without an answer may have made queued (a tombstone with no server id),
//                  the cases delivered since and the vehicles they made taken up, until a look finds
//                  nothing new (wipe_catch_up.hpp)
//   finished       its report sent and the mark removed; a start that finds the mark runs the wipe
//                  again (wipe_resume.hpp)
//   declined       a storage mode chosen later, in any window, records "declined" in the mark;
//                  from then on no window sends what the wipe queued
//   taken back     the cloud asked first for each deletion that may have reached it
//                  (cloud_copy.hpp), then, under the hold, each case given its server id back and
//                  each tombstone still as it was asked about removed or settled
//                  (wipe_take_back.hpp); a tombstone changed meanwhile, or not answered for, waits
//                  with the mark for the next take-back
//
// Every run of the drains (kick_all_drains.hpp) goes vehicle, case, delete, problem, media; a run
// that finds the cloud away, or work that must wait for a time (an unanswered POST's bound), arms
// a later run (drain_retry.hpp).
