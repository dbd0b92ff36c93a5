#pragma once
// The mark of a remote wipe under way: the file "cases-wipe-pending" in the configuration folder,
// beside the delivered-cases map. The wipe job writes it (durably) before its first step, and
// before the switch to local-only storage is saved, and removes it once its report has been
// sent. A process killed in between leaves it behind, and the next start of the window that
// drains the outboxes (or a window that takes the outboxes over later) runs the wipe again: a
// second run takes up the cases that still have a server id and queues the account's vehicles
// again, so a wipe cut off anywhere still ends with nothing of the account left in the cloud.
//
// The mark stands only for the choice and the case data the wipe began on. It names the wipe (its
// tombstones carry that name) and the generation of the case data it began on
// (cases/mirror/data_generation.hpp): {"wipe":"<id>","data":"<generation>"}. An import that
// replaces the case data makes a new generation in the transaction that replaces them, so the
// mark no longer stands from the moment the new cases are there, and not a moment before. A
// storage mode the user saves later removes the mark, and takes back the deletions its wipe had
// queued and not sent. A wipe run again after either would delete, against the user's last
// choice, copies that may now exist only in the cloud. A mark of an older version ("wipe") names
// neither: only its presence counts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cases/mirror/connection.hpp"
#include "util/result.hpp"

namespace cases::sync {

inline constexpr const char* kWipeMarkFile = "cases-wipe-pending";

// The mark's path; none without a configuration folder.
[[nodiscard]] std::optional<std::filesystem::path> wipe_mark_path();

// What a mark names; either may be unknown (a mark of an older version, or written while the
// mirror did not open).
struct WipeMark {
    std::optional<std::string> wipe;  // the wipe, which its tombstones name
    std::optional<std::string> data;  // the generation of the case data it began on
};

// The mark; none when there is none. A mark that cannot be read names nothing.
[[nodiscard]] std::optional<WipeMark> read_wipe_mark();

// Writes the mark of a new wipe, on the case data of the mirror (its generation made when it has
// none): temporary file, fsync, rename, fsync of the folder.
[[nodiscard]] util::Status mark_wipe_started();
// Before a replace of the case data begins its transaction on `c`: a mark that names no case data
// is made to name the data there now, which that transaction's new generation then tells apart.
[[nodiscard]] util::Status tie_wipe_mark_to_case_data(mirror::MirrorConnection& c);
// After that transaction has committed: the mark, which no longer stands, is removed; errors are
// logged.
void drop_wipe_mark_of_other_data(mirror::MirrorConnection& c);
// Removes the mark; errors are logged.
void clear_wipe_mark();
[[nodiscard]] bool wipe_marked();

// The marks this process has written so far. A user's choice of a storage mode reads it when it
// is made, and its save (on a worker, later) removes the mark only when no mark was written in
// between: a wipe the user started after that choice keeps its own. Before the mark goes, the
// deletions its wipe queued and has not sent are taken back (withdraw_wipe_tombstones). An error
// when they could not all be taken back (the mark then stays) or the mark could not be removed.
[[nodiscard]] uint64_t wipe_marks_written();
[[nodiscard]] util::Status clear_wipe_mark_unless_written_since(uint64_t marks_written);

// What a start does with a mark an earlier run left: true when the wipe is to run again, which
// is when this process drains the outboxes, the storage mode is local-only and the mirror opens.
// The mark is dropped, and nothing runs, when the mode is not local-only (the switch was never
// saved, so nothing was wiped yet), when `local_data_replaced` answers true (a new data key or
// a replaced mirror: the cases downloaded before the wipe are not readable here, and the cloud
// copies are the only ones left; it is asked only when a mark is found), or when the mirror's
// case data is not the generation the mark names (replaced since). A window that does not
// drain leaves the mark to the one that does, or to itself once it takes the outboxes over and
// asks again; a mirror that does not open leaves it to a later start. Blocking: file and mirror
// work, for a worker.
[[nodiscard]] bool wipe_to_resume(const std::function<bool()>& local_data_replaced);

}  // namespace cases::sync
