#pragma once
// The mark of a remote wipe under way: the file "cases-wipe-pending" in the configuration folder,
// beside the delivered-cases map. The wipe job writes it (durably) before its first step, and
// before the switch to local-only storage is saved, and removes it once its report has been
// sent. A process killed in between leaves it behind, and the next start of the window that
// drains the outboxes (or a window that takes the outboxes over later) runs the wipe again: a
// second run takes up the cases that still have a server id and queues the account's vehicles
// again, so a wipe cut off anywhere still ends with nothing of the account left in the cloud.
// Its content is not read; only its presence counts.
//
// The mark stands only for the choice and the case data the wipe began on. A storage mode the
// user saves later, or an import that replaces the case data, removes it: a wipe run again after
// either would delete, against the user's last choice, copies that may now exist only in the
// cloud.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "util/result.hpp"

namespace cases::sync {

inline constexpr const char* kWipeMarkFile = "cases-wipe-pending";

// The mark's path; none without a configuration folder.
[[nodiscard]] std::optional<std::filesystem::path> wipe_mark_path();

// Writes the mark (temporary file, fsync, rename, fsync of the folder).
[[nodiscard]] util::Status mark_wipe_started();
// Removes the mark; errors are logged.
void clear_wipe_mark();
// Removes the mark; an error when it is still there.
[[nodiscard]] util::Status remove_wipe_mark();
[[nodiscard]] bool wipe_marked();

// The marks this process has written so far. A user's choice of a storage mode reads it when it
// is made, and its save (on a worker, later) removes the mark only when no mark was written in
// between: a wipe the user started after that choice keeps its own.
[[nodiscard]] uint64_t wipe_marks_written();
void clear_wipe_mark_unless_written_since(uint64_t marks_written);

// What a start does with a mark an earlier run left: true when the wipe is to run again, which
// is when this process drains the outboxes, the storage mode is local-only and the mirror opens.
// The mark is dropped, and nothing runs, when the mode is not local-only (the switch was never
// saved, so nothing was wiped yet) or when `local_data_replaced` answers true (a new data key or
// a replaced mirror: the cases downloaded before the wipe are not readable here, and the cloud
// copies are the only ones left); it is asked only when a mark is found. A window that does not
// drain leaves the mark to the one that does, or to itself once it takes the outboxes over and
// asks again; a mirror that does not open leaves it to a later start. Blocking: file and mirror
// work, for a worker.
[[nodiscard]] bool wipe_to_resume(const std::function<bool()>& local_data_replaced);

}  // namespace cases::sync
