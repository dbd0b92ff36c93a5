#pragma once
// The media drain: uploads every media outbox item whose case the server already knows (the
// delivered-cases map) and that waits for no newer payload of its case (queued in the case
// outbox, or about to be: media_hold.hpp), one at a time; moves an uploaded file into the media
// cache as a copy of the cloud's, or as a local-only copy when its case no longer has the cloud
// copy it went to (a wipe took the case while it uploaded: decided under the hold that the wipe
// takes its cases under, wipe_takes.hpp); keeps media the cloud has no
// room for as local-only cache copies; keeps an item as such a copy on its second "not found"
// answer (counted across passes by its ".strike" file), and so the items of a case that can no
// longer reach the cloud (none of its uploads queued, in flight, held by a save, delivered or
// marked for a later push: its deletion or a wipe took its cloud copy, or its upload was
// dropped), each with a log line; and stops every
// pass for 15 minutes after the server asks the client to slow down ("cases-media-backoff" in
// the configuration folder holds the time, in seconds since 1970, until which passes are
// skipped).
// There is no timer: passes are started by new media, the run of all drains, and a rerun that a
// call during a pass leaves.
//
// One item never holds back the items after it: an item whose data file is gone, or does not
// open with the key (altered, cut short), is dropped with a log line naming it; one whose files
// could not be read now (a permission, too many open files, an input-output error) stays for a
// later pass that the drain arms itself. Neither ends the pass nor says the cloud is away. The
// drain never deletes media because no data key is loaded: without a key an item that cannot be
// opened stays, and the pass ends.
//
// A pass sends what waits whatever the storage mode: the mode decides only what a save puts in
// the outbox, so in local-only storage the outbox holds only media queued before the switch, and
// they go with the cases queued beside them, which the case drain sends in either mode.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cases/crypto/bytes.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media_meta.hpp"
#include "cases/sync/drain_gate.hpp"
#include "util/result.hpp"

namespace cases::sync {

inline constexpr const char* kMediaBackoffFile = "cases-media-backoff";
inline constexpr uint64_t kMediaBackoffSeconds = 900;
// Larger video clips go through the multipart upload.
inline constexpr uint64_t kMultipartThresholdBytes = 16'777'216;

// One-shot notices for the frame loop, each taken with an exchange to false.
struct MediaNotices {
    std::atomic<bool> uploaded{false};
    std::atomic<bool> failed{false};  // also raised by the jobs that fail to store media
    std::atomic<bool> quota{false};
    std::atomic<bool> offline{false};
    // Items left in the outbox after the last upload, counted on the drain's thread so that the
    // frame loop need not list the folder.
    std::atomic<uint32_t> remaining{0};
};
[[nodiscard]] MediaNotices& media_notices();

// The single-flight flags of the media drain.
[[nodiscard]] DrainGate& media_drain_gate();

// One pass over the media outbox; reports nothing. Any thread.
void drain_media_outbox();

// Stores a new item: `local_only` (the storage mode the save it belongs to decided on, which
// its case record follows too) into the media cache only ("local-only media store failed");
// otherwise stages it into the outbox and starts a pass on "cases-media-drain".
[[nodiscard]] util::Status store_and_drain(const MediaMeta& meta, crypto::ByteView plaintext, bool local_only);
// The same with the plaintext pulled from `source` a chunk at a time (a clip from its file).
[[nodiscard]] util::Status store_and_drain_from(const MediaMeta& meta, const crypto::PlainSource& source,
                                                bool local_only);

// Writes now + 900 s into the back-off file; errors ignored.
void write_media_backoff();
// Whether the back-off file holds a time still to come.
[[nodiscard]] bool media_backoff_active();
// Raises the offline notice and marks the network failure.
void mark_media_offline();
// Counts one more "not found" for the item (saturating at 255) and returns the count.
uint8_t record_media_strike(const std::filesystem::path& data_path);

// Moves an uploaded item into the media cache (not local-only) and removes it from the outbox.
void cache_uploaded_media(const media_outbox::MediaOutboxItem& item, std::string_view case_external_id);
// Tests: runs on the moving thread once an uploaded item's data file is in the cache and before
// its outbox files are removed (a kill test ends the process there). Empty: nothing runs.
void set_media_moved_hook_for_tests(std::function<void()> hook);
// Copies an item refused for quota, or one that can no longer reach the cloud, into the media
// cache as local-only (filed under `case_external_id`, none when empty) and removes it from the
// outbox; whether it did.
[[nodiscard]] bool keep_media_local(const media_outbox::MediaOutboxItem& item, std::string_view case_external_id);

}  // namespace cases::sync
