#pragma once
// The single upload of one media item of a case the server knows: a presign request to the
// API (an upload URL on the object store and the media's server id), a PUT of the bytes to that
// URL without the bearer token, and a confirm with the byte count and SHA-256 of the bytes,
// whose reply carries the account's storage figures. Each step is tried once; the first
// failure ends the upload. The three steps share one kept connection where their hosts match.
// Nothing is written to disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cases/api/account.hpp"
#include "cases/api/upload_outcome.hpp"
#include "cases/media_meta.hpp"
#include "util/result.hpp"

namespace cases::api {

// The overall limit of a PUT to the object store.
inline constexpr std::chrono::milliseconds kStoragePutTimeout{300'000};

struct PresignResponse {
    std::string url;                // where the bytes go
    std::string media_external_id;  // the server id of the new media

    // Both members required (texts), others ignored; a repeated member or text after the
    // object is an error.
    [[nodiscard]] static util::Result<PresignResponse> from_reply(std::string_view body);
};

// The request bodies, compact JSON with their members in the order the API documents.
[[nodiscard]] std::string presign_body(const MediaMeta& meta);
[[nodiscard]] std::string confirm_body(uint64_t size_bytes, std::string_view checksum, std::optional<uint32_t> duration_ms);

// SHA-256 as 64 lowercase hex digits.
[[nodiscard]] std::string sha256_hex(std::span<const uint8_t> bytes);

// The three steps for one item; the PUT's progress goes to the media upload counter of
// sync_counts(). The API calls use the media time limit of the cloud environment.
[[nodiscard]] MediaUploadOutcome upload_media_presigned(const CloudAccount& account, std::string_view case_external_id,
                                                        const MediaMeta& meta, std::span<const uint8_t> bytes);

// Why a media file gave no upload outcome.
struct MediaFileFailure {
    enum class Kind : uint8_t {
        // Missing, or it does not open with the key (cut short, altered, sealed under another
        // key): the item can never be sent.
        Lost,
        // It could not be read now (a permission, too many open files, an input-output error):
        // a later try may read it.
        Unreadable,
    };
    Kind kind = Kind::Lost;
    std::string message;
};

// What a failure to open or read the media file `data_path` (`error`, as the sealed file's
// reader gave it) says of the file.
[[nodiscard]] MediaFileFailure media_file_failure(const std::filesystem::path& data_path, std::string error);

// The same for a sealed media file of either form, opened a chunk at a time while the PUT
// sends it, hashed on the way. The failure of the file instead when it could not be opened or
// read to its end (at its start or in any later chunk): the PUT then fails at once, without
// waiting for an answer to a body that ended short of the length it announced.
[[nodiscard]] std::expected<MediaUploadOutcome, MediaFileFailure> upload_media_file(
    const CloudAccount& account, std::string_view case_external_id, const MediaMeta& meta,
    const std::filesystem::path& data_path);

}  // namespace cases::api
