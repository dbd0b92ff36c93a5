#pragma once
// A case whose upload got no answer, and whose later version the cloud answered while that upload
// could still be stored, may find the cloud back at the older version once the stalled upload is
// stored: the record of the unanswered upload notes such a delivery (unanswered_cases.hpp). Once
// the bound has passed, so that no earlier upload can land any more, the cloud is asked first what
// it holds (unanswered_gate.hpp): this version is not the user's save of this moment, and goes
// only over the copy this computer made. While the cloud holds a version one of those uploads
// carried (the record keeps their marks and drawings, version_mark.hpp), the case is queued once
// more in its newest version, as the mirror holds it with the user's later renames and vehicle
// edits (the payload the push of local cases builds), with the plate the last delivery carried
// unless the vehicle the case is filed under here changed its plate since (a save that corrects
// the plate leaves the case filed under its earlier vehicle here until the cloud's detail files it
// again), and with the times its POSTs carried (the case's own, each capture's): the cloud's last
// store is the user's last save. A copy deleted elsewhere since stays deleted and the record goes; one that
// holds another version (the later save stands, or another computer saved since) stands here and
// in the cloud (the gate files it into the store); while the cloud cannot tell, the record waits
// for a later run. The record goes only after the payload is queued.
//
// A noted case is left as it is, record and all, while another step stands for it: a deletion of
// it waits (the deletion settles the record), or a newer upload of it is queued, in flight or held
// by a save (delivered after the bound, it is the newest, and its delivery settles the record). A
// case that is no longer synced here (a wipe made it local-only) keeps its record for the deletion
// of its cloud copy; one that is gone from the mirror with no deletion waiting loses the record
// with a log line. The case read, the checks made and its payload queued happen inside one write
// transaction of the mirror, so that a save that writes the case meanwhile comes after the payload
// and replaces it.
//
// The case drain asks at the start of each pass that finds records (so a start, a take-over and
// every run of the drains after the bound find the noted cases), with the gate of its pass, whose
// answers about the cloud's vehicles every case of the pass shares; and a run of all drains of its
// own is armed for when the first noted record's bound passes. Only the window that drains the
// outboxes runs it.

#include <cstdint>
#include <vector>

#include "cases/sync/unanswered_cases.hpp"
#include "cases/sync/unanswered_gate.hpp"

namespace cases::sync {

// Queues each noted case of `records` whose bound has passed, as above, asking through `gate`;
// arms the run for the earliest bound still to come. How many cases it queued.
uint32_t requeue_superseded_cases(const std::vector<UnansweredCase>& records, UnansweredGate& gate);

// A run of all drains once the first bound of the noted records among `records` has passed.
void requeue_when_due(const std::vector<UnansweredCase>& records);

}  // namespace cases::sync
