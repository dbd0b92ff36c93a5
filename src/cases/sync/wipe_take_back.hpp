#pragma once
// The take-back of a declined remote wipe: a storage mode the user chooses after a wipe was cut
// off (its mark still there, wipe_mark.hpp) keeps the cloud copies that wipe had not deleted yet.
//
// Every cut ends in the user's choice, so the steps come in this order: the mark records that its
// wipe is declined, from which moment no window sends what it queued (hold_tombstone_send) and a
// start finishes the take-back instead of running the wipe again; then each case whose server copy
// it was to delete gets that server id back (in the mirror, the delivered-cases map, and its
// cached media, marked local-only by the wipe, are so no more); then those tombstones and its
// vehicles' go; only then does the mark go. The whole take-back holds the sends of every window
// (hold_tombstone_sends), so that no window's drain is sending one of those deletions meanwhile.
//
// What the wipe queued and is not taken back: a deletion that may have reached the cloud (its
// tombstone recorded "sent") of a case's copy the cloud says is gone, or of a vehicle, whose
// cases then stay local-only here, as cases the cloud no longer knows; and the deletion of a
// case's copy whose case is no longer here, which the user's own deletion removed.

#include <cstdint>

#include "cases/sync/wipe_mark.hpp"
#include "util/result.hpp"

namespace cases::sync {

// Takes back what the wipe of `mark` queued and has not sent, as above. An error, with nothing
// of it lost, when the mirror does not open or a tombstone could not be removed. Blocking: file,
// mirror and, for a deletion that may have been sent, cloud work.
[[nodiscard]] util::Status take_back_wipe(const WipeMark& mark);

// The take-back of a declined mark `mark`, then its removal: a start that finds one runs it.
[[nodiscard]] util::Status finish_declined_wipe(const WipeMark& mark);

// What a user's choice of a storage mode does, on the worker that saves it: the mark of a wipe
// from before the choice (none written by this process since `marks_written`) is declined and
// finished. An error when the choice could not be recorded or the take-back could not run: the
// mark stays (declined, when that much was recorded, for a start to finish). Blocking.
[[nodiscard]] util::Status apply_storage_choice_to_wipe(uint64_t marks_written);

// A mark that a start finds no longer standing because the cases it began on are gone from here
// (a new data key left them unreadable, or other case data replaced them): the cloud copies its
// wipe was to delete may be the only ones left, so what the wipe queued goes, no server id given
// back (those cases are not here), and then the mark. A cut before the mark goes leaves it for a
// start to decide again. Blocking: file work.
[[nodiscard]] util::Status discard_wipe(const WipeMark& mark);

}  // namespace cases::sync
