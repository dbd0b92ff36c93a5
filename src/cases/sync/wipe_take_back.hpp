#pragma once
// The take-back of a declined remote wipe: a storage mode the user chooses after a wipe was cut
// off (its mark still there, wipe_mark.hpp) keeps the cloud copies that wipe had not deleted yet.
//
// Every cut ends in the user's choice, so the steps come in this order: the mark records that its
// wipe is declined, from which moment no window sends what it queued (hold_tombstone_send) and a
// start finishes the take-back instead of running the wipe again; then each case whose server copy
// it was to delete gets that server id back (in the mirror, the delivered-cases map, and its
// cached media, marked local-only by the wipe, are so no more), and so is every case of the batch
// the wipe was taking up (wipe_batch.hpp) that still has its server id; then those tombstones and
// its vehicles' go; only then does the mark go. The take-back settles under the hold on the sends
// of every window (hold_tombstone_sends), so that no window's drain is sending one of those
// deletions meanwhile, and no wipe is queuing one.
//
// A deletion that may have reached the cloud (its tombstone recorded "sent", or it names no wipe:
// the previous release queued such tombstones and never recorded whether it sent them) is decided
// by the cloud (cloud_copy.hpp): a copy or a vehicle it still holds is taken back; one it says is
// gone is settled here, its tombstone removed and its case local-only, as a case the cloud no
// longer knows. A deletion the cloud does not answer for stays as it is, and so does the declined
// mark, which keeps it from going out, for a later take-back: a start, or the user's next choice.
// The cloud is asked before the hold is taken to settle, so that the other windows' own deletions
// are not held while it answers: the tombstones are listed under the hold first (a send under way
// ends before), and an answer settles only a tombstone that is still as it was asked about; one
// that changed meanwhile is left, as one not answered for, to the next take-back.
//
// The deletion of a case's copy whose case is no longer here, which the user's own deletion
// removed, is not taken back. The deletion of a copy no server id names (an upload of the case
// got no answer, and the wipe queued the look-up of what it may have made) has no id to give
// back: the case stays local-only here, and the tombstone goes.
//
// Only the batch of the mark taken back is put back (wipe_batch.hpp): a wipe the user chose again
// meanwhile has written its own mark and records its own batches, which are left to it.

#include <cstdint>

#include "cases/sync/wipe_mark.hpp"
#include "util/result.hpp"

namespace cases::sync {

// Takes back what the wipe of `mark` queued, as above: how many of its deletions wait for the
// cloud's answer. An error, with nothing of it lost, when the mirror does not open or a tombstone
// could not be removed. Blocking: file, mirror and, for a deletion that may have been sent, cloud
// work.
[[nodiscard]] util::Result<uint32_t> take_back_wipe(const WipeMark& mark);

// The take-back of a declined mark `mark`, then its removal once nothing of it waits for the
// cloud's answer: true when the mark went. A mark made on other case data than the mirror's is
// discarded instead (discard_wipe): the cases it began on are not here to be given their ids back.
// A start that finds a declined mark runs this.
[[nodiscard]] util::Result<bool> finish_declined_wipe(const WipeMark& mark);

// What a user's choice of a storage mode does to a cut-off wipe, on the worker that saves the
// choice: the mark of a wipe from before the choice (none written by this process since
// `marks_written`) is declined and finished. An error when the choice could not be recorded or the
// take-back could not run: the mark stays (declined, when that much was recorded, for a start to
// finish). Deletions that wait for the cloud's answer are no error: the choice stands, and the
// declined mark keeps them from going out. Blocking.
[[nodiscard]] util::Status apply_storage_choice_to_wipe(uint64_t marks_written);

// A mark that a start finds no longer standing because the cases it began on are gone from here
// (a new data key left them unreadable, or other case data replaced them), declined or not: the
// cloud copies its wipe was to delete may be the only ones left, so what the wipe queued goes, no
// server id given back (those cases are not here), with its record of a batch, and then the mark.
// A cut before the mark goes leaves it for a start to decide again. Blocking: file work.
[[nodiscard]] util::Status discard_wipe(const WipeMark& mark);

}  // namespace cases::sync
