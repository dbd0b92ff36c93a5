#pragma once
// The batch of cases a remote wipe is taking up: the file "cases-wipe-batch" in the configuration
// folder, beside the wipe's mark. The wipe switches its cases a batch at a time, and it first marks
// the cached media of a whole batch local-only and forgets the whole batch in the delivered-cases
// map; only then does each case get its tombstone and lose its server id. A cut in between (the
// wipe killed, or declined by another window) would leave cases that kept their server id with
// their media marked local-only and unknown to the map. So the batch is recorded before the wipe
// acts on it, and removed once the wipe has put back the cases it did not switch: whoever takes
// the wipe back finds in it the cases to put back whatever cut the wipe.
//
// The batch names the wipe that recorded it, as its tombstones do: a take-back puts back, and
// removes, only the batch of the mark it takes back. A wipe chosen again while the take-back of
// an earlier one runs records a batch of its own, whose cases that take-back must leave to it.
// A batch of the previous release names no wipe: it is the batch of a mark begun by that release
// (WipeMark::earlier), as its nameless tombstones are.
//
// Form: {"wipe":"<id>","cases":[["<client uuid>","<server id>"],...]} ("wipe" left out when the
// wipe has no name), written durably (temporary file, fsync, rename). The recording, the reading
// by a take-back and the removals are made under the hold on tombstone sends
// (delete_outbox.hpp), so that none of them meets another halfway.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace cases::sync {

struct WipeMark;

inline constexpr const char* kWipeBatchFile = "cases-wipe-batch";

using WipeBatch = std::vector<std::pair<std::string, std::string>>;  // client uuid, server id

// Records the batch of the wipe named `wipe` (none: a wipe whose mark could not be named),
// replacing any recorded before. An error when it could not be written: the wipe then does not
// act on the batch.
[[nodiscard]] util::Status record_wipe_batch(const std::optional<std::string>& wipe, const WipeBatch& batch);
// The recorded batch when it is the batch of the wipe of `mark`; empty when there is none, it is
// another wipe's or it cannot be read.
[[nodiscard]] WipeBatch recorded_wipe_batch(const WipeMark& mark);
// Removes the record when it is the batch of the wipe named `wipe`, or of the wipe of `mark`;
// another wipe's stays. A record that cannot be read (damaged, cut short) names no cases anyone
// could put back: it goes, with a log line naming the file and why. Errors are logged (a record
// left behind names cases that are put back once more, which changes nothing).
void drop_wipe_batch(const std::optional<std::string>& wipe);
void drop_wipe_batch(const WipeMark& mark);

}  // namespace cases::sync
