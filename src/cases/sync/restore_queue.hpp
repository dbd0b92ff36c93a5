#pragma once
// The cases a backup import restored in cloud storage wait here until the push of local cases
// has queued them: each is marked in the mirror's table restore_queue by the very transaction
// that writes it, and the mark goes once its payload is in the case outbox and its media in the
// media outbox. A process killed after the import's commit therefore leaves every restored case
// queued or still marked, and whoever runs next (the import job after its report, the next run
// of the drains once no deletion defers the push, or the next start) queues what is marked.
// A push that leaves a case here for now, its problem's restored status not yet answered for by
// the cloud (restored_status.hpp), or the cloud not yet able to tell whether it holds the case
// (push_local.hpp), marks it the same way. The pending count counts the marked
// cases meanwhile.
//
// The file "cases-restore-queue" in the configuration folder tells that marks may exist; it is
// written to disk before the transaction that marks commits, and removed once no mark is left.
// Only while it is there is the mirror read for marks: a start opens the mirror for them only
// when an earlier run left some.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cases/mirror/connection.hpp"
#include "util/result.hpp"

namespace cases::sync {

inline constexpr const char* kRestoreQueueFlag = "cases-restore-queue";

// Inside the caller's transaction, before any statement that reads while cases are marked: the
// table created when missing.
[[nodiscard]] util::Status prepare_restore_queue(mirror::MirrorConnection& c);
// Inside the caller's transaction, the one that writes the case.
[[nodiscard]] util::Status mark_restored_case(mirror::MirrorConnection& c, std::string_view case_client_uuid);
// Before that transaction commits: the flag on disk.
[[nodiscard]] util::Status raise_restore_flag();
[[nodiscard]] bool restore_flag_raised();

// Cases a push of local cases left where they are for now, marked as restored cases are, so
// that a later run of the drains or the next start queues them: the flag raised, then the marks
// in one transaction. A failure is logged; the cases stay in the mirror.
void mark_cases_for_a_later_push(std::span<const std::string> case_client_uuids);

// The marked cases, read only while the flag is up; nothing when the mirror cannot be read.
[[nodiscard]] std::vector<std::string> cases_marked_to_queue();

// Queues the marked cases: the push of local cases without remote checks, which sends every case
// the cloud says it lacks and takes the cloud's copy of every case it holds already (an older
// backup never goes over the cloud's newer copy; a version its backup says waited to upload goes
// over the version last delivered: push_local.hpp), each page's marks cleared once its payloads
// and media are queued or its copies taken; a case the cloud cannot tell about stays marked.
// Marks of cases that are gone or known to the server by now are dropped, and when storage is
// local-only so are the others; marks stay while the push is deferred, while an import's
// media still wait to be moved into the cache (the import queues its cases itself once they
// are), and while a case's payload could not be written. Only the marks found at the start are
// cleared, and a case marked after that is left out of the push. The flag goes with the last
// mark. How many cases the push settled: queued, or their cloud copy taken (a run of the drains
// then sends what that queued or moved). In the push's turn (push_turn.hpp), waited for: one
// call at a time in every window, each reading the marks the one before left.
uint32_t queue_marked_cases();

// Queues the marked cases once nothing defers the push any more: in a run of all drains and
// after a pass of the delete drain, when the deletions that held them back have gone out. No
// work while no mark is left (the flag is down) or while such deletions still wait, and no
// wait for a queueing or push under way on another thread or in another window: what that one
// leaves marked, a later run takes. How many cases were queued.
uint32_t queue_restored_cases_if_unblocked();

}  // namespace cases::sync
