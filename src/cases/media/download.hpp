#pragma once
// Media bytes for display: the local media cache first, then the media outbox, and only then
// the cloud, through a presigned URL of the stored object fetched with the resumable download
// (retries, Range resumption, a fresh URL when the old one expires mid-transfer). A downloaded
// item is kept in the media cache. Everything here blocks: worker threads only.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cases/crypto/bytes.hpp"
#include "platform/resumable_download.hpp"
#include "util/result.hpp"

namespace cases::api {

// Progress of the tracked download (the clip fetch), read by the user interface each frame.
struct MediaDownloadProgress {
    std::atomic<uint64_t> bytes_received{0};
    std::atomic<uint64_t> bytes_total{0};  // 0 while unknown
    std::atomic<bool> active{false};
    std::atomic<bool> cancel{false};  // set by the clip-loading dialog, cleared by the next start
};
[[nodiscard]] MediaDownloadProgress& media_download_progress();

// The options of every media download: back-off from 1 s doubling up to 15 s, 1,800 s in all,
// 10 retries, at most 3 GiB.
[[nodiscard]] platform::resumable_download::DownloadOptions media_download_options();

// The presigned URL that GET `request_url` answers ("no token", "presign-get: …",
// "presign-get body: …").
[[nodiscard]] util::Result<std::string> fetch_download_url(const std::string& request_url);

// The plaintext of a media item of a case the server knows, handed to `sink` as it arrives;
// the number of bytes. With `track`, progress goes to media_download_progress() and its cancel
// flag is honoured ("clip-download-cancelled").
[[nodiscard]] util::Result<uint64_t> download_media_to(std::string_view case_external_id, std::string_view media_id,
                                                       bool track, const platform::resumable_download::Sink& sink);

// The same into memory; with `track`, progress goes to
// media_download_progress() and its cancel flag is honoured ("clip-download-cancelled").
[[nodiscard]] util::Result<crypto::Bytes> download_media(std::string_view case_external_id, std::string_view media_id,
                                                         bool track);

}  // namespace cases::api

namespace cases::media {

// How a download of load_media_bytes runs: `track` publishes its progress and honours the
// cancel flag of media_download_progress() (a cancel that comes after the last byte still keeps
// the item out of the cache: "clip-download-cancelled"); `duration_ms` is recorded with the
// cached copy.
struct MediaLoadOptions {
    bool track = false;
    std::optional<uint32_t> duration_ms;
};

// The largest plaintext load_media_bytes hands back from a file.
inline constexpr uint64_t kMaxMediaLoadBytes = 4ull << 30;

// Downloads the item sealed chunk by chunk straight into the cache's temporary file (resumed
// transfers append to it; one flush and rename at the end) and commits it; the cached file.
// A cancel, a failed transfer or a failed store leaves nothing in the cache; the cache holding
// the media id for another case fails at once ("cache: media … belongs to another case").
[[nodiscard]] util::Result<std::filesystem::path> download_into_cache(std::string_view case_external_id,
                                                                      const std::optional<std::string>& case_client_uuid,
                                                                      std::string_view media_id, std::string_view kind,
                                                                      const MediaLoadOptions& options = {});

// Cache, outbox, then cloud (through the cache, or into memory when there is no cache folder or
// the cache holds the media id for another case); "media not stored yet" for an id a job of this
// process is storing now (incoming.hpp) and "media not local and case not delivered yet" without a
// server id, both without asking the cloud. With a case `case_client_uuid`, only that case's
// items are taken from the cache and the outbox: one that another case holds under the media id
// is not there for it.
[[nodiscard]] util::Result<crypto::Bytes> load_media_bytes(const std::optional<std::string>& case_external_id,
                                                           const std::optional<std::string>& case_client_uuid,
                                                           std::string_view media_id, std::string_view kind,
                                                           const MediaLoadOptions& options = {});

}  // namespace cases::media
