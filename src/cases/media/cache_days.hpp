#pragma once
// The cache folder's journal of days of use ("use-days"): the day of use of many items recorded at
// once (an export that read thousands of them) in one file written with one sync, where rewriting
// each item's meta file would cost a file and a rename per item. The journal is written whole from
// the index and names only the entries whose day it carries (CacheEntry::day_in_journal); loading
// the index gives each entry the later of its meta file's day and the journal's, so the video cap
// sees every recorded use. A meta file rewritten later carries the entry's day as well.
//
// Format: "QVUD", then per entry its day (unsigned 32-bit, little endian), the byte length of its
// media id (the same) and the id's bytes. A journal that does not read stops being applied where
// it stops reading; its days fall back to the meta files'.

#include <functional>
#include <string_view>

#include "cases/media/cache.hpp"
#include "util/result.hpp"

namespace cases::media_cache {

inline constexpr const char* kUseDaysFileName = "use-days";

// Under the lock. Applies the journal in the index's folder to its entries: a later day than an
// entry's own is taken, and the entry marked as carried by the journal. Nothing when there is no
// journal.
void apply_use_days(MediaCacheIndex& index);

// Under the lock. Sets today as the day of use of every entry for which `used` is true, then
// writes the journal anew (temporary file, sync, rename, sync of the folder): those entries and
// every other one whose day the journal carries, after taking in the journal as it is on disk (a
// later day another process recorded since this one loaded the index is kept).
[[nodiscard]] util::Status record_use_days(MediaCacheIndex& index, const std::function<bool(std::string_view id)>& used);

}  // namespace cases::media_cache
