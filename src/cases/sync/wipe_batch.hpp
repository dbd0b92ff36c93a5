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
// Form: {"cases":[["<client uuid>","<server id>"],...]}, written durably (temporary file, fsync,
// rename).

#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace cases::sync {

inline constexpr const char* kWipeBatchFile = "cases-wipe-batch";

using WipeBatch = std::vector<std::pair<std::string, std::string>>;  // client uuid, server id

// Records the batch, replacing any recorded before. An error when it could not be written: the
// wipe then does not act on the batch.
[[nodiscard]] util::Status record_wipe_batch(const WipeBatch& batch);
// The recorded batch; empty when there is none or it cannot be read.
[[nodiscard]] WipeBatch recorded_wipe_batch();
// Removes the record; errors are logged (a record left behind names cases that are put back
// once more, which changes nothing).
void drop_wipe_batch();

}  // namespace cases::sync
