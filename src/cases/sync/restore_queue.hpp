#pragma once
// The cases a backup import restored in cloud storage wait here until the push of local cases
// has queued them: each is marked in the mirror's table restore_queue by the very transaction
// that writes it, and the mark goes once its payload is in the case outbox and its media in the
// media outbox. A process killed after the import's commit therefore leaves every restored case
// queued or still marked, and whoever runs next (the import job after its report, or the next
// start) queues what is marked. The pending count counts the marked cases meanwhile.
//
// The file "cases-restore-queue" in the configuration folder tells that marks may exist; it is
// written to disk before the transaction that marks commits, and removed once no mark is left.
// Only while it is there is the mirror read for marks: a start opens the mirror for them only
// when an earlier run left some.

#include <cstdint>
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

// The marked cases, read only while the flag is up; nothing when the mirror cannot be read.
[[nodiscard]] std::vector<std::string> cases_marked_to_queue();

// Queues the marked cases: the push of local cases without remote checks, which takes every case
// the server does not know, each page's marks cleared once its payloads and media are queued.
// Marks of cases that are gone or known to the server by now are dropped, and so are all of
// them when storage is local-only; marks stay while the push is deferred or a case's payload
// could not be written. The flag goes with the last mark. How many cases the push queued.
uint32_t queue_marked_cases();

}  // namespace cases::sync
