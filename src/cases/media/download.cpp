/*
 * Fetches a media item from the cloud in two steps, asking the service for a download URL and then
 * streaming the bytes into a sink, and files the result sealed in the local cache when it can.
 * Loading an item's bytes tries the cache, then the outbox, and the network last. Tracked
 * downloads report through one process-wide progress object, which also carries the cancel flag.
 * Failures to reach the cloud are recorded for the rest of the program, and a finished download
 * clears that record.
 */
#include "cases/media/download.hpp"

#include <fmt/format.h>

#include "cases/api/failure_marker.hpp"
#include "cases/api/request.hpp"
#include "cases/cloud_env.hpp"
#include "cases/media/cache.hpp"
#include "cases/media/incoming.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/drain_retry.hpp"
#include "platform/http_client.hpp"
#include "util/json.hpp"

namespace cases::api {

namespace {

// An answer that says the service is failing (5xx) or asks for a pause (429) counts as the
// cloud being away, as in the sync drains: the retry back-off runs and readers that watch it
// stop asking. Any other refusal concerns this item alone.
void note_answer(uint16_t status) {
    if (status >= 500 || status == 429) sync::note_cloud_away();
}

}  // namespace

// A function-local static, so the first call creates it, safely even from several threads. Tracked
// downloads all write to this one object.
MediaDownloadProgress& media_download_progress() {
    static MediaDownloadProgress p;
    return p;
}

// The limits come to 30 minutes overall and 3 GiB (3 x 1,073,741,824 bytes), with waits between 1
// and 15 seconds.
platform::resumable_download::DownloadOptions media_download_options() {
    platform::resumable_download::DownloadOptions o;
    o.backoff_base = std::chrono::seconds(1);
    o.backoff_max = std::chrono::seconds(15);
    o.overall_limit = std::chrono::seconds(1'800);
    o.max_retries = 10;
    o.max_bytes = 3'221'225'472ull;
    return o;
}

// Looks up the account on each call, so a repeated call sends the token held at that moment. No
// reply at all marks a cloud failure, while an HTTP refusal goes through note_answer, where 503 or
// 429 counts against the cloud and 404 does not.
util::Result<std::string> fetch_download_url(const std::string& request_url) {
    auto account = cloud_env()->account ? cloud_env()->account() : std::nullopt;
    if (!account) return util::fail("no token");
    platform::http::Request req;
    req.method = "GET";
    req.url = request_url;
    req.bearer_token = account->access_token;
    req.timeout = cloud_env()->media_timeout;
    req.max_reply_bytes = kSmallReplyCap;
    auto reply = platform::http::perform(req);
    if (!reply) {
        mark_cloud_failure();
        return util::fail("presign-get: {}", reply.error());
    }
    if (reply->status >= 400) {
        note_answer(reply->status);
        return util::fail("presign-get: HTTP {}", reply->status);
    }
    // Checked after the status, so a refusal is reported by its code even when its body could not
    // be read.
    if (reply->body_error) return util::fail("presign-get body: {}", *reply->body_error);
    auto doc = util::json::parse_strict(reply->body);
    if (!doc) return util::fail("presign-get body: {}", doc.error());
    const util::json::Value* url = doc->find("url");
    if (url == nullptr) return util::fail("presign-get body: missing \"url\"");
    auto text = util::json::as_string(*url);
    if (!text) return util::fail("presign-get body: {}", text.error());
    return *text;
}

// Wires the transfer to the URL request, the caller's sink and, for a tracked download, the shared
// progress object. The callbacks borrow locals of this function, which works because the transfer
// finishes before it returns.
util::Result<uint64_t> download_media_to(std::string_view case_external_id, std::string_view media_id, bool track,
                                         const platform::resumable_download::Sink& sink) {
    namespace rd = platform::resumable_download;
    MediaDownloadProgress& p = media_download_progress();
    // Clears a cancel left over from an earlier download. One that arrives while the account is
    // looked up is caught by the check further down.
    if (track) p.cancel.store(false);
    auto account = cloud_env()->account ? cloud_env()->account() : std::nullopt;
    // With no account the base stays empty; fetch_download_url looks for the account itself and
    // fails if there is still none, before sending anything.
    const std::string base = account ? account->api_base : std::string();
    const std::string request_url = fmt::format("{}/cases/{}/media/{}/url", base, seg(case_external_id), seg(media_id));
    if (track) {
        if (p.cancel.load()) return util::fail("clip-download-cancelled");
        p.bytes_total.store(0);
        p.bytes_received.store(0);
        // Raised after the counters are zeroed, so a reader that sees it does not take the last
        // download's numbers for this one's.
        p.active.store(true);
    }
    const rd::UrlProvider provider = [&request_url]() -> std::expected<std::string, std::string> {
        auto url = fetch_download_url(request_url);
        if (!url) return std::unexpected(url.error());
        return *url;
    };
    const rd::EventSink on_event = [track, &p](const rd::DownloadEvent& e) {
        if (!track) return;
        if (const auto* pr = std::get_if<rd::Progress>(&e)) {
            p.bytes_received.store(pr->downloaded);
            // A total of 0 is not stored, so a size already learned is not overwritten by it.
            if (pr->total != 0) p.bytes_total.store(pr->total);
        }
    };
    // An untracked download ignores the shared flag, so cancelling the tracked one does not stop
    // it.
    const rd::CancelCheck cancelled = [track, &p] { return track && p.cancel.load(); };
    auto got = rd::download_to(media_download_options(), provider, sink, on_event, cancelled);
    // Lowered before the result is examined, so success, failure and cancel all leave it down.
    if (track) p.active.store(false);
    if (got) {
        clear_cloud_failure();
        return *got;
    }
    // A cancel returns without touching the cloud's state, since it says nothing about the
    // service. Other kinds of error fall to the default and are only reported.
    switch (got.error().kind) {
        case rd::DownloadError::Kind::Cancelled: return util::fail("clip-download-cancelled");
        case rd::DownloadError::Kind::Transfer: mark_cloud_failure(); break;
        case rd::DownloadError::Kind::HttpStatus: note_answer(got.error().status); break;
        default: break;
    }
    return util::fail("download: {}", got.error().message);
}

// Holds the whole item in memory; on failure the bytes received so far go away with the local
// buffer.
util::Result<crypto::Bytes> download_media(std::string_view case_external_id, std::string_view media_id, bool track) {
    crypto::Bytes bytes;
    QRV_TRY(download_media_to(case_external_id, media_id, track, platform::resumable_download::memory_sink(bytes)));
    return bytes;
}

}  // namespace cases::api

namespace cases::media {

// Streams into a sealed file at a staging path, completes it, then hands it to the cache, which
// returns the path to read from. The staging path is not valid as the result.
util::Result<std::filesystem::path> download_into_cache(std::string_view case_external_id,
                                                        const std::optional<std::string>& case_client_uuid,
                                                        std::string_view media_id, std::string_view kind,
                                                        const MediaLoadOptions& options) {
    const std::filesystem::path temp =
        QRV_TRY_CTX(media_cache::download_stage_path(media_id, case_client_uuid.value_or("")), "cache");
    auto file = QRV_TRY_CTX(SealedFileWriter::create(temp), "cache");
    platform::resumable_download::Sink sink;
    // Both callbacks borrow the writer, which outlives the download call below.
    sink.append = [&file](std::string_view piece) {
        return file->append(crypto::ByteView(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()));
    };
    sink.restart = [&file] { return file->restart(); };
    QRV_TRY(api::download_media_to(case_external_id, media_id, options.track, sink));
    // A cancel set after the last byte is missed by the transfer itself; this check keeps such an
    // item out of the cache.
    if (options.track && api::media_download_progress().cancel.load()) return util::fail("clip-download-cancelled");
    // Has to succeed before the commit, so that an unfinished file is not filed as a cached item.
    QRV_TRY_CTX(file->finish(), "cache");
    const crypto::Bytes head(file->head().begin(), file->head().end());
    auto cached = media_cache::commit_download(media_id, case_client_uuid, case_external_id, kind, options.duration_ms,
                                               head, temp);
    if (!cached) return util::fail("cache: store failed");
    return *cached;
}

util::Result<crypto::Bytes> load_media_bytes(const std::optional<std::string>& case_external_id,
                                             const std::optional<std::string>& case_client_uuid,
                                             std::string_view media_id, std::string_view kind,
                                             const MediaLoadOptions& options) {
    // Asked first: a job that stores the id may finish in between, and then the look-ups below
    // find it.
    const bool incoming = media_incoming(media_id);
    // For a case, only its own item: a media id held for another case is not there for this one.
    auto cached = case_client_uuid ? media_cache::read_media(media_id, *case_client_uuid)
                                   : media_cache::read_media(media_id);
    if (cached) return std::move(*cached);
    auto pending = case_client_uuid ? media_outbox::read_media(media_id, *case_client_uuid)
                                    : media_outbox::read_media(media_id);
    if (pending) return std::move(*pending);
    // Still being stored by this process: the cloud has not got it yet.
    if (incoming) return util::fail("media not stored yet");
    // The request address needs the server's case id, so without one the search ends with the
    // local places.
    if (!case_external_id) return util::fail("media not local and case not delivered yet");
    // Used here only as a test of whether the cache can take the item; download_into_cache asks
    // for the path again.
    if (media_cache::download_stage_path(media_id, case_client_uuid.value_or(""))) {
        // Sealed into the cache as it arrives, then read back from there.
        const auto path = QRV_TRY(download_into_cache(*case_external_id, case_client_uuid, media_id, kind, options));
        // Reads from the committed path, up to the load limit. A failure here is returned as an
        // error, without a second download.
        if (auto bytes = read_sealed_media(path, kMaxMediaLoadBytes)) return std::move(*bytes);
        return util::fail("cache: read back failed");
    }
    // No cache folder, or the cache holds the id for another case: the bytes in memory only.
    crypto::Bytes bytes = QRV_TRY(api::download_media(*case_external_id, media_id, options.track));
    // The same late-cancel check as on the cache path, here before the bytes reach the caller.
    if (options.track && api::media_download_progress().cancel.load()) return util::fail("clip-download-cancelled");
    return bytes;
}

}  // namespace cases::media
