/*
 * Uploads one media item, from memory or from a sealed file, through one shared routine that pulls
 * the bytes from an UploadBodyReader. Each step feeds the next: the presign reply gives the URL
 * for the PUT and the id in the confirm's path, and the digest gathered during the PUT goes into
 * the confirm's body. Failures of the cloud come back as outcomes, while a media file that cannot
 * be read is reported apart from them.
 */
#include "cases/api/media_upload.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/api/confirm_response.hpp"
#include "cases/api/request.hpp"
#include "cases/api/upload_body_reader.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/sync_counts.hpp"
#include "util/json.hpp"

namespace cases::api {
namespace {

util::Result<std::string> required_text(const util::json::Value& doc, std::string_view key) {
    const util::json::Value* v = doc.find(key);
    if (v == nullptr) return util::fail("missing \"{}\"", key);
    return QRV_TRY_CTX(util::json::as_string(*v), fmt::format("\"{}\"", key));
}

// The body of an API error reply as text; one that could not be read whole counts as empty.
std::string_view error_body(const platform::http::Response& r) {
    return r.body_error ? std::string_view() : std::string_view(r.body);
}

}  // namespace

util::Result<PresignResponse> PresignResponse::from_reply(std::string_view body) {
    const util::json::Value doc = QRV_TRY(util::json::parse_strict(body));
    if (doc.kind != util::json::Kind::Object) return util::fail("expected an object {}", doc.where());
    PresignResponse r;
    r.url = QRV_TRY(required_text(doc, "url"));
    r.media_external_id = QRV_TRY(required_text(doc, "mediaExternalId"));
    return r;
}

std::string presign_body(const MediaMeta& meta) {
    nlohmann::ordered_json j;
    j["captureClientUuid"] = meta.capture_client_uuid;
    j["mediaClientUuid"] = meta.media_client_uuid;
    j["kind"] = meta.kind;
    j["contentType"] = meta.content_type;
    // The replace handler puts U+FFFD where a text is not valid UTF-8; the default handler would
    // throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string confirm_body(uint64_t size_bytes, std::string_view checksum, std::optional<uint32_t> duration_ms) {
    nlohmann::ordered_json j;
    j["sizeBytes"] = size_bytes;
    j["checksum"] = checksum;
    // The member is written even when the duration is unknown, as null.
    j["durationMs"] = duration_ms ? nlohmann::ordered_json(*duration_ms) : nlohmann::ordered_json(nullptr);
    return j.dump();
}

namespace {

std::string hex_of(std::span<const uint8_t> digest) {
    std::string hex;
    hex.reserve(2 * digest.size());
    // Two digits per byte keep the leading zero: 0x0a becomes "0a", so a 32-byte digest always
    // gives 64 digits.
    for (unsigned char b : digest) hex += fmt::format("{:02x}", b);
    return hex;
}

// The three steps with the PUT body read from `body` (`size` bytes).
MediaUploadOutcome upload_with_body(const CloudAccount& account, std::string_view case_external_id,
                                    const MediaMeta& meta, uint64_t size, UploadBodyReader& body) {
    using K = MediaUploadOutcome::Kind;
    const auto api_timeout = cloud_env()->media_timeout;
    // One kept connection for the API calls and, where the hosts match, the PUT: the thread's
    // (a drain's, kept from item to item) or one for this upload.
    std::optional<platform::http::Session> own;
    // A session is made in `own` only when the thread has no kept one. It lives to the end of the
    // function, so the pointer given to all three requests stays valid.
    platform::http::Session& session = KeptSession::current() != nullptr ? *KeptSession::current() : own.emplace();

    ApiRequest presign{.method = "POST",
                       .path = fmt::format("/cases/{}/media/presign", seg(case_external_id)),
                       .json_body = presign_body(meta),
                       .timeout = api_timeout,
                       .session = &session};
    // Goes through send and not sync_call, so that an error status arrives here as a response and
    // can be turned into an upload outcome.
    auto reply = send(account, presign);
    if (!reply) return {K::Transient, fmt::format("presign net: {}", reply.error().text)};
    if (reply->status >= 400) return upload_outcome_from_status("presign", reply->status, error_body(*reply));
    // A body that broke off becomes the same kind of failure as one that does not parse, so the
    // check below handles both.
    auto target = reply->body_error ? util::Result<PresignResponse>(util::fail("{}", *reply->body_error))
                                    : PresignResponse::from_reply(reply->body);
    if (!target) return {K::Transient, fmt::format("presign body: {}", target.error())};

    // The object store gets the bytes and the content type, never the bearer token.
    body.hash();
    platform::http::Request put;
    put.method = "PUT";
    put.url = target->url;
    put.headers.push_back({"Content-Type", meta.content_type});
    put.upload_size = size;
    put.upload_read = [&body](std::span<char> into) { return body.read(into); };
    put.timeout = kStoragePutTimeout;
    put.max_reply_bytes = 64 * 1024;
    put.session = &session;
    auto stored = platform::http::perform(put);
    // Asked before the result of the PUT, because a failed read also makes the PUT fail and the
    // message should name the real cause.
    if (body.error()) return {K::Transient, fmt::format("read media: {}", *body.error())};
    if (!stored) return {K::Transient, fmt::format("storage PUT net: {}", stored.error())};
    // Any error status of the object store is Transient, even a 403; only the API's statuses are
    // classified by upload_outcome_from_status.
    if (stored->status >= 400) return {K::Transient, fmt::format("storage PUT status {}", stored->status)};
    // A store may answer with success before it has taken the whole body. If 900 of 1000 bytes
    // were read, the confirm would announce 1000 bytes with the digest of 900.
    if (body.position() != size) return {K::Transient, "storage PUT sent short"};

    ApiRequest confirm{.method = "POST",
                       .path = fmt::format("/cases/{}/media/{}/confirm", seg(case_external_id),
                                           seg(target->media_external_id)),
                       .json_body = confirm_body(size, hex_of(body.sha256()), meta.duration_ms),
                       .timeout = api_timeout,
                       .session = &session};
    auto confirmed = send(account, confirm);
    if (!confirmed) return {K::Transient, fmt::format("confirm net: {}", confirmed.error().text)};
    if (confirmed->status >= 400) return upload_outcome_from_status("confirm", confirmed->status, error_body(*confirmed));
    // The upload counts as done even when the reply's body could not be read; only the storage
    // figures are then skipped.
    if (!confirmed->body_error) record_storage_usage(confirmed->body);
    return {K::Uploaded, {}};
}

}  // namespace

std::string sha256_hex(std::span<const uint8_t> bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    return hex_of(digest);
}

MediaUploadOutcome upload_media_presigned(const CloudAccount& account, std::string_view case_external_id,
                                          const MediaMeta& meta, std::span<const uint8_t> bytes) {
    UploadBodyReader body(bytes, sync::sync_counts().media_upload_bytes_sent);
    return upload_with_body(account, case_external_id, meta, bytes.size(), body);
}

// A file that does not open with the key never will, and one that is gone stays gone; any other
// failure to read it (a permission, too many open files, an input-output error) may pass.
MediaFileFailure media_file_failure(const std::filesystem::path& data_path, std::string error) {
    using F = MediaFileFailure::Kind;
    // This depends on the wording of the sealed reader's message: if that text changes, such a
    // file is no longer reported as Lost.
    if (error.find("does not open") != std::string::npos) return {F::Lost, std::move(error)};
    struct stat st {};
    // lstat does not follow a link, so a link whose target is gone still counts as present.
    // ENOTDIR means that a parent in the path is not a folder. errno is read only after the call
    // has failed.
    if (::lstat(data_path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {F::Lost, std::move(error)};
    return {F::Unreadable, std::move(error)};
}

std::expected<MediaUploadOutcome, MediaFileFailure> upload_media_file(const CloudAccount& account,
                                                                      std::string_view case_external_id,
                                                                      const MediaMeta& meta,
                                                                      const std::filesystem::path& data_path) {
    auto key = media::media_key();
    // Without the key nothing is known about the file, so this is a Transient outcome and not a
    // file failure.
    if (!key) return MediaUploadOutcome{MediaUploadOutcome::Kind::Transient, key.error()};
    auto reader = crypto::SealedFileReader::open(*key, data_path);
    if (!reader) return std::unexpected(media_file_failure(data_path, std::move(reader).error()));
    // The size of the decrypted content, not of the file on disk: it is the length the PUT
    // announces and the confirm reports.
    const uint64_t size = reader->plain_size();
    // The callback holds `reader` by reference, so the reader has to outlive the body.
    UploadBodyReader body([&reader](crypto::Bytes& piece) { return reader->next(piece); }, size,
                          sync::sync_counts().media_upload_bytes_sent);
    MediaUploadOutcome outcome = upload_with_body(account, case_external_id, meta, size, body);
    // A file that could not be read to its end says nothing of the cloud.
    if (body.error()) return std::unexpected(media_file_failure(data_path, *body.error()));
    return outcome;
}

}  // namespace cases::api
