#include "cases/media/multipart_upload.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/api/confirm_response.hpp"
#include "cases/api/media_upload.hpp"
#include "cases/api/request.hpp"
#include "cases/api/upload_body_reader.hpp"
#include "cases/cloud_env.hpp"
#include "cases/crypto/seal_stream.hpp"
#include "cases/media/chunk_pipe.hpp"
#include "cases/media/multipart_progress.hpp"
#include "cases/media/outbox.hpp"
#include "cases/media/sealed_media.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/sync_counts.hpp"
#include "util/atomic_file.hpp"
#include "util/background_job.hpp"
#include "util/fd_write.hpp"
#include "util/json.hpp"
#include "util/sys_error.hpp"

namespace cases::api {
namespace {

namespace fs = std::filesystem;
using K = MediaUploadOutcome::Kind;

std::string_view error_body(const platform::http::Response& r) {
    return r.body_error ? std::string_view() : std::string_view(r.body);
}

util::Result<std::string> required_text(const util::json::Value& doc, std::string_view key) {
    const util::json::Value* v = doc.find(key);
    if (v == nullptr) return util::fail("missing \"{}\"", key);
    return QRV_TRY_CTX(util::json::as_string(*v), fmt::format("\"{}\"", key));
}

util::Result<util::json::Value> reply_object(const platform::http::Response& r) {
    if (r.body_error) return util::fail("{}", *r.body_error);
    util::json::Value doc = QRV_TRY(util::json::parse_strict(r.body));
    if (doc.kind != util::json::Kind::Object) return util::fail("expected an object {}", doc.where());
    return doc;
}

// A saved state that fits this clip: every listed part within the clip's part count, once.
// Anything else (a progress file of another clip under the same name, a damaged one) is not
// resumed, so no part of other bytes can end up in the completed object.
bool fits(const MultipartProgress& p, uint64_t length) {
    if (p.upload_id.empty()) return false;
    const uint64_t count = part_count(length);
    std::vector<bool> seen(count + 1, false);
    for (const PartDone& d : p.parts) {
        if (d.number == 0 || d.number > count || seen[d.number] || d.etag.empty()) return false;
        seen[d.number] = true;
    }
    return true;
}

// Replaced whole through a rename, without waiting for the disk: a progress file lost to a power
// cut only makes the next attempt start over, which fits() also covers for a damaged one.
util::Status persist_text(const fs::path& progress_path, const std::string& text) {
    return util::write_file_atomic_with(
        progress_path,
        [&text](int fd) -> util::Status {
            if (!util::write_all(fd, text)) return util::fail("write: {}", util::sys_error(errno));
            return {};
        },
        0600, util::FileSync::Replace);
}

util::Status persist(const fs::path& progress_path, const MultipartProgress& p) {
    return persist_text(progress_path, p.to_json());
}

// Saves the progress after each accepted part on a thread of its own, so that the next part goes
// out while the file is replaced: the rename of even a small file can wait behind a disk that is
// busy writing (measured: up to 180 ms a part, a quarter of a 2 GiB upload). States are written
// in order; one that waits when a newer one comes is skipped. The progress that exists when the
// saver goes away is on disk before it is gone, so an upload that ends early still resumes from
// every part that was accepted.
class ProgressSaver {
public:
    explicit ProgressSaver(fs::path path) : path_(std::move(path)) {
        thread_ = util::spawn_named("clip-progress", [this] { run(); });
    }
    ~ProgressSaver() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    ProgressSaver(const ProgressSaver&) = delete;
    ProgressSaver& operator=(const ProgressSaver&) = delete;

    // Queues the state; an error is that of an earlier write.
    util::Status save(const MultipartProgress& p) {
        if (!thread_.joinable()) return persist(path_, p);
        std::lock_guard lock(mutex_);
        if (error_) return util::fail("{}", *error_);
        waiting_ = p.to_json();
        changed_.notify_all();
        return {};
    }

    // Waits until the last state queued is on disk; the first error of any write.
    util::Status flush() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !waiting_ && !writing_; });
        if (error_) return util::fail("{}", *error_);
        return {};
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || waiting_; });
            if (!waiting_) return;  // stopped with nothing left to write
            const std::string text = std::move(*waiting_);
            waiting_.reset();
            writing_ = true;
            lock.unlock();
            auto written = persist_text(path_, text);
            lock.lock();
            writing_ = false;
            if (!written && !error_) error_ = written.error();
            changed_.notify_all();
        }
    }

    fs::path path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> waiting_;
    bool writing_ = false;
    bool stop_ = false;
    std::optional<std::string> error_;
    std::thread thread_;
};

std::string completion_body(const MultipartProgress& p, uint64_t size, std::optional<uint32_t> duration_ms) {
    nlohmann::ordered_json j;
    j["uploadId"] = p.upload_id;
    j["parts"] = nlohmann::ordered_json::array();
    for (const PartDone& d : p.parts) {
        nlohmann::ordered_json e;
        e["partNumber"] = d.number;
        e["etag"] = d.etag;
        j["parts"].push_back(std::move(e));
    }
    j["sizeBytes"] = size;
    j["checksum"] = nullptr;
    j["durationMs"] = duration_ms ? nlohmann::ordered_json(*duration_ms) : nlohmann::ordered_json(nullptr);
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The plaintext of the parts still to send, opened from the clip on a thread of its own a few
// chunks ahead of the PUTs that send it, so that opening chunks and sending them take place at
// the same time (and the next part's first chunks are opened while its URL is asked for).
// Parts already sent are read past, each chunk still checked. The clip is the thread's alone
// until the read-ahead goes away.
class ClipReadAhead {
public:
    ClipReadAhead(crypto::SealedFileReader& clip, std::vector<bool> skip)
        : pipe_(kChunksAhead, crypto::kStreamChunkBytes) {
        thread_ = util::spawn_named("clip-read-ahead",
                                    [this, &clip, skip = std::move(skip)] { produce(clip, skip); });
        if (!thread_.joinable()) pipe_.end("could not start the reading thread");
    }
    ~ClipReadAhead() {
        pipe_.close();
        if (thread_.joinable()) thread_.join();
    }
    ClipReadAhead(const ClipReadAhead&) = delete;
    ClipReadAhead& operator=(const ClipReadAhead&) = delete;

    // The next piece of the parts to send, in order, valid until the next call; empty after
    // the last one. A part's body takes exactly its length: parts are whole chunks.
    util::Result<crypto::ByteView> next() {
        if (held_ != nullptr) pipe_.give_back(held_);
        held_ = pipe_.next_chunk();
        if (held_ != nullptr) return crypto::ByteView(held_->bytes.data(), held_->size);
        if (auto error = pipe_.error()) return util::fail("{}", *error);
        return crypto::ByteView();
    }

private:
    static constexpr size_t kChunksAhead = 4;
    static_assert(kMultipartPartBytes % crypto::kStreamChunkBytes == 0);

    // `skip` marks the parts already sent, by number (from 1).
    void produce(crypto::SealedFileReader& clip, const std::vector<bool>& skip) {
        const uint64_t length = clip.plain_size();
        uint64_t last = skip.size() - 1;  // nothing is read past the last part to send
        while (last > 0 && skip[last]) --last;
        for (uint64_t n = 1; n <= last; ++n) {
            for (uint64_t left = part_length(length, n); left > 0;) {
                media::ChunkPipe::Chunk* chunk = pipe_.free_chunk();
                if (chunk == nullptr) return;  // the upload stopped
                auto got = clip.read_into(std::span<uint8_t>(chunk->bytes.data(), chunk->bytes.size()));
                if (!got) return pipe_.end(got.error());
                // Every part but the clip's last is whole chunks; the last ends with the clip.
                if (*got == 0 || *got > left) return pipe_.end("the plaintext does not fit the parts");
                chunk->size = *got;
                left -= *got;
                if (skip[n]) {
                    pipe_.give_back(chunk);
                } else {
                    pipe_.hand_on(chunk);
                }
            }
        }
        pipe_.end();
    }

    media::ChunkPipe pipe_;
    media::ChunkPipe::Chunk* held_ = nullptr;
    std::thread thread_;
};

// One upload attempt from the sealed file, opened a chunk at a time inside the part bodies:
// goes on from the saved progress when it fits this clip, else starts a new upload. `stale` marks an answer saying that the saved upload can
// no longer complete, so that only starting over helps; `unread`, why the clip could not be read
// to the end of a part, which says nothing of the cloud.
struct Attempt {
    MediaUploadOutcome outcome;
    bool stale = false;
    std::optional<std::string> unread;
};

Attempt upload_from_file(const CloudAccount& account, std::string_view case_external_id, const MediaMeta& meta,
                         crypto::SealedFileReader& clip, const fs::path& progress_path) {
    const uint64_t length = clip.plain_size();
    // One kept connection for the API calls and, where the hosts match, the part PUTs: the
    // thread's (a drain's) or one for this upload.
    std::optional<platform::http::Session> own;
    platform::http::Session& session = KeptSession::current() != nullptr ? *KeptSession::current() : own.emplace();
    auto& sent = sync::sync_counts().media_upload_bytes_sent;
    sent.store(0);
    std::optional<MultipartProgress> saved;
    if (auto text = util::read_file(progress_path, 1 << 20)) {
        if (auto p = MultipartProgress::from_json(*text); p && fits(*p, length)) saved = std::move(*p);
    }
    const uint64_t count = part_count(length);
    std::vector<bool> done(count + 1, false);
    if (saved) {
        for (const PartDone& d : saved->parts) done[d.number] = true;
    }
    // Opens the first part to send while the upload is opened.
    ClipReadAhead ahead(clip, done);

    const auto api_timeout = cloud_env()->media_timeout;
    MultipartProgress progress;
    if (saved) {
        progress = std::move(*saved);
    } else {
        ApiRequest start{.method = "POST",
                         .path = fmt::format("/cases/{}/media/multipart/start", seg(case_external_id)),
                         .json_body = presign_body(meta),
                         .timeout = api_timeout,
                         .session = &session};
        auto reply = send(account, start);
        if (!reply) return {{K::Transient, fmt::format("start net: {}", reply.error().text)}, false};
        if (reply->status >= 400) return {upload_outcome_from_status("multipart start", reply->status, error_body(*reply)), false};
        auto doc = reply_object(*reply);
        util::Result<std::string> upload_id = doc ? required_text(*doc, "uploadId") : util::Result<std::string>(util::fail("{}", doc.error()));
        util::Result<std::string> media_id = doc ? required_text(*doc, "mediaExternalId") : util::Result<std::string>(util::fail("{}", doc.error()));
        if (!upload_id) return {{K::Transient, fmt::format("start body: {}", upload_id.error())}, false};
        if (!media_id) return {{K::Transient, fmt::format("start body: {}", media_id.error())}, false};
        progress.upload_id = std::move(*upload_id);
        progress.media_external_id = std::move(*media_id);
        if (auto w = persist(progress_path, progress); !w) return {{K::Transient, fmt::format("persist start: {}", w.error())}, false};
    }

    for (const PartDone& d : progress.parts) sent.fetch_add(part_length(length, d.number), std::memory_order_relaxed);
    ProgressSaver saver(progress_path);

    for (uint64_t n = 1; n <= count; ++n) {
        if (done[n]) continue;
        nlohmann::ordered_json pj;
        pj["uploadId"] = progress.upload_id;
        pj["partNumber"] = n;
        ApiRequest presign{.method = "POST",
                           .path = fmt::format("/cases/{}/media/{}/multipart/part", seg(case_external_id),
                                               seg(progress.media_external_id)),
                           .json_body = pj.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                           .timeout = api_timeout,
                           .session = &session};
        auto reply = send(account, presign);
        if (!reply) return {{K::Transient, fmt::format("part net: {}", reply.error().text)}, false};
        if (reply->status >= 400) {
            // The server no longer knows the upload (it expired): only a new one can go on.
            const bool expired = reply->status == 404 && server_error_code(error_body(*reply)) == "upload_not_found";
            return {upload_outcome_from_status("multipart part", reply->status, error_body(*reply)), expired};
        }
        auto doc = reply_object(*reply);
        util::Result<std::string> url = doc ? required_text(*doc, "url") : util::Result<std::string>(util::fail("{}", doc.error()));
        if (!url) return {{K::Transient, fmt::format("part body: {}", url.error())}, false};

        const uint64_t len = part_length(length, n);
        UploadBodyReader body([&ahead] { return ahead.next(); }, len, sent);
        platform::http::Request put;
        put.method = "PUT";
        put.url = *url;
        put.upload_size = len;
        put.upload_read = [&body](std::span<char> into) { return body.read(into); };
        put.timeout = kStoragePutTimeout;
        put.max_reply_bytes = 64 * 1024;
        put.session = &session;
        auto stored = platform::http::perform(put);
        if (body.error()) return {{K::Transient, fmt::format("read clip: {}", *body.error())}, false, *body.error()};
        if (!stored) return {{K::Transient, fmt::format("storage part {} net: {}", n, stored.error())}, false};
        if (stored->status >= 400) return {{K::Transient, fmt::format("storage part {} PUT status {}", n, stored->status)}, false};
        auto etag = stored->header("ETag");
        if (!etag) return {{K::Transient, "storage part missing ETag"}, false};
        progress.parts.push_back({static_cast<uint16_t>(n), std::move(*etag)});
        done[n] = true;
        if (auto w = saver.save(progress); !w) return {{K::Transient, fmt::format("persist part: {}", w.error())}, false};
    }
    if (auto w = saver.flush(); !w) return {{K::Transient, fmt::format("persist part: {}", w.error())}, false};

    ApiRequest complete{.method = "POST",
                        .path = fmt::format("/cases/{}/media/{}/multipart/complete", seg(case_external_id),
                                            seg(progress.media_external_id)),
                        .json_body = completion_body(progress, length, meta.duration_ms),
                        .timeout = api_timeout,
                        .session = &session};
    auto reply = send(account, complete);
    if (!reply) return {{K::Transient, fmt::format("complete net: {}", reply.error().text)}, false};
    if (reply->status >= 400) {
        // A part the server does not take as listed (an upload it dropped, parts it forgot).
        const bool stale = reply->status == 400 && server_error_code(error_body(*reply)) == "invalid_part";
        return {upload_outcome_from_status("multipart complete", reply->status, error_body(*reply)), stale};
    }
    if (!reply->body_error) record_storage_usage(reply->body);
    return {{K::Uploaded, {}}, false};
}

}  // namespace

std::expected<MediaUploadOutcome, MediaFileFailure> multipart_upload_clip(const CloudAccount& account,
                                                                          std::string_view case_external_id,
                                                                          const MediaMeta& meta,
                                                                          const fs::path& data_path) {
    auto key = media::media_key();
    if (!key) return MediaUploadOutcome{K::Transient, "clip decrypt failed"};
    auto clip = crypto::SealedFileReader::open(*key, data_path);
    if (!clip) return std::unexpected(media_file_failure(data_path, std::move(clip).error()));
    const crypto::SealedFileReader::Mark start = clip->mark();

    // A saved upload the server no longer takes is dropped and the upload started over, once
    // per call: a second such answer in the same pass is the outcome.
    const fs::path progress_path = media_outbox::sibling(data_path, "part");
    Attempt a = upload_from_file(account, case_external_id, meta, *clip, progress_path);
    if (a.stale) {
        std::error_code ec;
        fs::remove(progress_path, ec);
        sync::sync_counts().multipart_restarts.fetch_add(1);
        clip->rewind(start);
        a = upload_from_file(account, case_external_id, meta, *clip, progress_path);
    }
    if (a.unread) return std::unexpected(media_file_failure(data_path, std::move(*a.unread)));
    return a.outcome;
}

}  // namespace cases::api
