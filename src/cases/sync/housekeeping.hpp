#pragma once
// The start-up housekeeping of the outboxes and the media cache, run once per start before the
// drains and the network-change trigger. When this start created the case data key, the queued
// work of an earlier key can no longer be opened:
//   - with no case data on this computer at all (a first start), the media cache, the media
//     outbox, the case, vehicle and problem outboxes and the records of uploads that got no
//     answer ("cases-unanswered", with the listings of cut-off passes) are emptied;
//   - when case data existed (the key file was there but could not be opened), those folders
//     are moved aside whole, as the mirror is, so that a restored key can still send them; the
//     key-reset notice tells the user.
// The delete outbox, the delivered-cases map and the media back-off are never touched. Every
// start then sweeps what interrupted writes left: the temporary files "<name>.<pid>.<n>.tmp" of
// processes that no longer run in the case, vehicle, problem and delete outboxes and the records
// of uploads that got no answer, beside the delivered-cases map and in the media cache, those of
// the media cache's bulk writes (media_cache::remove_dead_bulk_temporaries), and the media
// outbox (sweep_media_outbox); it folds a delivered-cases journal that a killed drain left into
// the map (delivered.hpp); in the window that drains the outboxes, it takes up the listings of
// case drain passes cut off by the end of their process (unanswered_batch.hpp) and sweeps the
// records of uploads that got no answer (sweep_unanswered_records); it lets the media cache sweep
// its folder and apply its cap, and queues the cases a backup import restored and was stopped
// before queueing (sync/restore_queue.hpp).

#include <chrono>
#include <filesystem>

#include "cases/crypto/data_key.hpp"

namespace cases::sync {

// The folders of queued work that a new data key cannot open, in the order they are handled. A
// record of an upload without an answer sealed under the earlier key names no plate to ask the
// cloud by, and left in place it would still be a sign that a version here stands
// (local_versions.hpp): it goes with its key.
inline constexpr const char* kKeyBoundFolders[] = {"cases-media-cache",    "cases-media-outbox",   "cases-outbox",
                                                   "cases-vehicle-outbox", "cases-problem-outbox", "cases-unanswered"};

// Removes from the media outbox folder `dir` what interrupted writes left: the temporary files
// "<name>.<pid>.<n>.tmp" of processes that no longer run (in the folder and in its "pair-"
// folders), what a removal of an item cut short left there once its data file was gone
// (media_outbox::remove_stranded_meta), and the pair staging folders (".pair-staging-…") last
// modified `staging_age` ago or earlier (one whose time cannot be read or lies in the future
// stays). Errors are ignored.
inline constexpr std::chrono::seconds kPairStagingAge{600};
void sweep_media_outbox(const std::filesystem::path& dir, std::chrono::seconds staging_age = kPairStagingAge);

// With the key state of this start and the configuration folder; errors are ignored.
void startup_housekeeping(const crypto::CaseDataKey& key, const std::filesystem::path& config_dir);

// The same with the process's data key and configuration folder.
void media_cache_housekeeping();

}  // namespace cases::sync
