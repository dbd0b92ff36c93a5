#pragma once
// The mark of a remote wipe under way: the file "cases-wipe-pending" in the configuration folder,
// beside the delivered-cases map. The wipe job writes it (durably) before its first step, and
// before the switch to local-only storage is saved, and removes it once its report has been
// sent. A process killed in between leaves it behind, and the next start of the window that
// drains the outboxes (or a window that takes the outboxes over later) runs the wipe again
// (wipe_resume.hpp): a second run takes up the cases that still have a server id and queues the
// account's vehicles again, so a wipe cut off anywhere still ends with nothing of the account
// left in the cloud.
//
// The mark stands only for the choice and the case data the wipe began on. It names the wipe (its
// tombstones carry that name) and the generation of the case data it began on
// (cases/mirror/data_generation.hpp): {"wipe":"<id>","data":"<generation>"}. An import that
// replaces the case data makes a new generation in the transaction that replaces them, so the
// mark no longer stands from the moment the new cases are there, and not a moment before.
//
// A storage mode the user chooses later declines the wipe: the mark records that first
// ("declined":true), then the deletions its wipe queued and has not sent are taken back, and only
// then is the mark removed (wipe_take_back.hpp). A start that finds a declined mark finishes that
// and never runs the wipe again.
//
// The previous release wrote the mark as "wipe" (or a record naming no wipe) and its tombstones
// carry no wipe name. Such a mark is read as begun by that release ("earlier"): its wipe's
// tombstones are the ones that name no wipe. A wipe run again from it names the mark first and
// keeps "earlier":true, so that what the earlier run queued is still its own.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cases/mirror/connection.hpp"
#include "util/result.hpp"

namespace cases::sync {

inline constexpr const char* kWipeMarkFile = "cases-wipe-pending";

// The mark's path; none without a configuration folder.
[[nodiscard]] std::optional<std::filesystem::path> wipe_mark_path();

// What a mark names; the wipe and the case data may be unknown (a mark of the previous release, or
// written while the mirror did not open).
struct WipeMark {
    std::optional<std::string> wipe;  // the wipe, which its tombstones name
    std::optional<std::string> data;  // the generation of the case data it began on
    bool named_later = false;         // named by this release, after a run of the previous one
    bool declined = false;            // the user chose otherwise since: its deletions are taken back

    // Whether tombstones that name no wipe are this wipe's: it was begun by the previous release.
    [[nodiscard]] bool earlier() const { return !wipe || named_later; }
    friend bool operator==(const WipeMark&, const WipeMark&) = default;
};

// The mark; none when there is none. A mark that cannot be read names nothing.
[[nodiscard]] std::optional<WipeMark> read_wipe_mark();

// Writes the mark of a new wipe, on the case data of the mirror (its generation made when it has
// none): temporary file, fsync, rename, fsync of the folder.
[[nodiscard]] util::Status mark_wipe_started();
// The name the tombstones of the marked wipe carry: a mark of the previous release, which names
// none, is given one first. None when there is no mark, or when a name could not be written (the
// wipe then queues nameless tombstones, which that mark takes as its own).
[[nodiscard]] std::optional<std::string> name_of_marked_wipe();
// Before a replace of the case data begins its transaction on `c`: a mark that names no case data
// is made to name the data there now, which that transaction's new generation then tells apart.
[[nodiscard]] util::Status tie_wipe_mark_to_case_data(mirror::MirrorConnection& c);
// After that transaction has committed: the mark, which no longer stands, is removed; errors are
// logged.
void drop_wipe_mark_of_other_data(mirror::MirrorConnection& c);
// Whether the mark was made on other case data than the mirror's: false when it names none or the
// mirror's cannot be read.
[[nodiscard]] bool wipe_mark_of_other_data(const WipeMark& mark, mirror::MirrorConnection& c);
[[nodiscard]] bool wipe_marked();

// The marks this process has written so far. A user's choice of a storage mode reads it when it
// is made, and its save (on a worker, later) declines only a mark written before: a wipe the user
// started after that choice keeps its own.
[[nodiscard]] uint64_t wipe_marks_written();

// Records on the mark that its wipe is declined, durably, unless this process wrote a mark after
// `marks_written`. The mark as recorded; none when there is none to decline (or a newer one).
[[nodiscard]] util::Result<std::optional<WipeMark>> record_wipe_declined(uint64_t marks_written);
// Removes the mark only while it is `expected`: a mark written or declined since stays. Errors
// are the removal's.
[[nodiscard]] util::Status remove_wipe_mark_if(const WipeMark& expected);

}  // namespace cases::sync
