#pragma once
// The listing of the cases a case drain pass is about to send, one batch at a time: before the
// first POST of a batch, one sealed file "<token>-<n>.batch" in "cases-unanswered" names each
// case of the batch with the plate and problem it goes out with, what tells its version apart
// (its fields mark and the drawings of the captures it carries, version_mark.hpp) and the times
// it carries, written through a temporary, flushed to disk and renamed (the folder flushed too):
// one write and one wait for the disk per batch instead of one per case. The token is drawn at random once per process, so that the
// listing a pass of this process writes now is told apart from one a process that ended left.
//
// Each case of the batch leaves the listing by what its POST came to: answered, its id is
// journaled (case_deliveries.hpp); given up while the cloud may have stored it, it is recorded on
// its own (unanswered_cases.hpp) before its in-flight mark goes; refused or never sent, nothing
// is left to know. The next batch's listing replaces the file once the deliveries of this one are
// journaled, and the pass removes it at its end (not flushed: a listing that comes back after a
// power cut only makes a deletion ask the cloud).
//
// A listing left by a process that ended during its pass names cases whose POST may have been
// under way: each of them that is not delivered is recorded as sent without an answer at a time
// unknown, stamped with the time it is taken up (adopt_left_batches), and the listing goes: the
// payload still queued for such a case is then sent again only over the copy this computer made
// (unanswered_gate.hpp). Only the window that drains the outboxes writes and takes up listings.

#include <filesystem>
#include <span>
#include <string>

#include "cases/sync/case_outbox.hpp"
#include "util/result.hpp"

namespace cases::sync {

// The cases a listing names at most.
inline constexpr size_t kUnansweredBatch = 64;
// The extension of a listing's file name: every file of "cases-unanswered" that has it is a
// listing (the wipe counts a listing as an upload under way, wipe_catch_up.hpp).
inline constexpr const char* kListingExtension = ".batch";

class UnansweredBatch {
public:
    UnansweredBatch() = default;
    ~UnansweredBatch() { remove(); }
    UnansweredBatch(const UnansweredBatch&) = delete;
    UnansweredBatch& operator=(const UnansweredBatch&) = delete;

    // The listing of the next batch, in place of the previous one, whose deliveries the caller
    // has journaled. Errors: no configuration folder, no data key, the write's.
    [[nodiscard]] util::Status write(std::span<const CaseOutboxEntry* const> cases);
    // A case of the listing was given up and could not be recorded on its own: the listing stays
    // for adopt_left_batches, and the next batch is listed in a file of its own.
    void keep();
    // The pass is over: the listing goes.
    void remove();

private:
    std::filesystem::path file_;  // empty: none written, or kept
};

// Takes up the listings in the folder that no pass of this process is writing; errors are
// logged and the listing stays for a later call. A listing that does not open stays while no
// data key is loaded, and goes with a log line under a key that does not open it (it names no
// plate to ask the cloud by).
void adopt_left_batches();
void adopt_left_batches(const std::filesystem::path& dir);

}  // namespace cases::sync
