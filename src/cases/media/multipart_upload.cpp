#include "cases/media/multipart_upload.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cases/api/confirm_response.hpp"
#include "cases/api/media_upload.hpp"
#include "cases/api/request.hpp"
#include "cases/cloud_env.hpp"
#include "cases/media/multipart_progress.hpp"
#include "cases/media/outbox.hpp"
#include "cases/sync/outbox_files.hpp"
#include "cases/sync/sync_counts.hpp"
#include "platform/folders.hpp"
#include "util/atomic_file.hpp"
#include "util/fd_write.hpp"
#include "util/json.hpp"
#include "util/sys_error.hpp"
#include "util/unique_fd.hpp"
#include "util/utf8.hpp"

namespace cases::api {
namespace {

namespace fs = std::filesystem;
using K = MediaUploadOutcome::Kind;

constexpr uint64_t kMaxSealedClipBytes = 4ull << 30;

// Deletes the staging file when the upload ends, on every way out.
struct StagingFile {
    fs::path path;
    ~StagingFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

// The part body: reads the staging file from the part's start, at most the part's length, and
// counts what it delivers.
class PartBodyReader {
public:
    PartBodyReader(util::UniqueFd fd, uint64_t offset, uint64_t length, std::atomic<uint64_t>& sent)
        : fd_(std::move(fd)), offset_(offset), left_(length), sent_(sent) {}

    size_t read(std::span<char> into) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(into.size(), left_));
        if (want == 0) return 0;
        ssize_t n;
        do {
            n = ::pread(fd_.get(), into.data(), want, static_cast<off_t>(offset_));
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return 0;  // the transfer then ends short of Content-Length and fails
        offset_ += static_cast<uint64_t>(n);
        left_ -= static_cast<uint64_t>(n);
        sent_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        return static_cast<size_t>(n);
    }

private:
    util::UniqueFd fd_;
    uint64_t offset_;
    uint64_t left_;
    std::atomic<uint64_t>& sent_;
};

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

util::Status persist(const fs::path& progress_path, const MultipartProgress& p) {
    return write_atomic(progress_path, p.to_json());
}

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

// Writes the plaintext to a new 0600 file at `path` (created O_EXCL|O_NOFOLLOW).
util::Status write_staging(const fs::path& path, std::string_view bytes) {
    ::unlink(path.c_str());  // our own leftover: the folder is private to this user
    util::UniqueFd fd = QRV_TRY(platform::create_exclusive(path, 0600));
    if (!util::write_all(fd.get(), bytes)) return util::fail("write {}: {}", path.string(), util::sys_error(errno));
    return {};
}

// One upload attempt from the staged plaintext: goes on from the saved progress when it fits
// this clip, else starts a new upload. `stale` marks an answer saying that the saved upload can
// no longer complete, so that only starting over helps.
struct Attempt {
    MediaUploadOutcome outcome;
    bool stale = false;
};

Attempt upload_from_staging(const CloudAccount& account, std::string_view case_external_id, const MediaMeta& meta,
                            const fs::path& staging_file, uint64_t length, const fs::path& progress_path) {
    auto& sent = sync::sync_counts().media_upload_bytes_sent;
    sent.store(0);
    std::optional<MultipartProgress> saved;
    if (auto text = util::read_file(progress_path, 1 << 20)) {
        if (auto p = MultipartProgress::from_json(*text); p && fits(*p, length)) saved = std::move(*p);
    }
    const auto api_timeout = cloud_env()->media_timeout;
    MultipartProgress progress;
    if (saved) {
        progress = std::move(*saved);
    } else {
        ApiRequest start{.method = "POST",
                         .path = fmt::format("/cases/{}/media/multipart/start", seg(case_external_id)),
                         .json_body = presign_body(meta),
                         .timeout = api_timeout};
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

    const uint64_t count = part_count(length);
    std::vector<bool> done(count + 1, false);
    for (const PartDone& d : progress.parts) {
        done[d.number] = true;
        sent.fetch_add(part_length(length, d.number), std::memory_order_relaxed);
    }

    for (uint64_t n = 1; n <= count; ++n) {
        if (done[n]) continue;
        nlohmann::ordered_json pj;
        pj["uploadId"] = progress.upload_id;
        pj["partNumber"] = n;
        ApiRequest presign{.method = "POST",
                           .path = fmt::format("/cases/{}/media/{}/multipart/part", seg(case_external_id),
                                               seg(progress.media_external_id)),
                           .json_body = pj.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                           .timeout = api_timeout};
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

        util::UniqueFd fd(::open(staging_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd) return {{K::Transient, fmt::format("open clip: {}", util::sys_error(errno))}, false};
        const uint64_t offset = (n - 1) * kMultipartPartBytes;
        const uint64_t len = part_length(length, n);
        if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
            return {{K::Transient, fmt::format("seek clip: {}", util::sys_error(errno))}, false};
        }
        PartBodyReader body(std::move(fd), offset, len, sent);
        platform::http::Request put;
        put.method = "PUT";
        put.url = *url;
        put.upload_size = len;
        put.upload_read = [&body](std::span<char> into) { return body.read(into); };
        put.timeout = kStoragePutTimeout;
        put.max_reply_bytes = 64 * 1024;
        auto stored = platform::http::perform(put);
        if (!stored) return {{K::Transient, fmt::format("storage part {} net: {}", n, stored.error())}, false};
        if (stored->status >= 400) return {{K::Transient, fmt::format("storage part {} PUT status {}", n, stored->status)}, false};
        auto etag = stored->header("ETag");
        if (!etag) return {{K::Transient, "storage part missing ETag"}, false};
        progress.parts.push_back({static_cast<uint16_t>(n), std::move(*etag)});
        done[n] = true;
        if (auto w = persist(progress_path, progress); !w) return {{K::Transient, fmt::format("persist part: {}", w.error())}, false};
    }

    ApiRequest complete{.method = "POST",
                        .path = fmt::format("/cases/{}/media/{}/multipart/complete", seg(case_external_id),
                                            seg(progress.media_external_id)),
                        .json_body = completion_body(progress, length, meta.duration_ms),
                        .timeout = api_timeout};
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

util::Result<fs::path> staging_path(const fs::path& data_path) {
    const fs::path dir = QRV_TRY(platform::private_temp_dir());
    std::string stem = data_path.stem().string();
    if (stem.empty() || !util::utf8::is_valid(stem)) stem = "clip";
    return dir / fmt::format("{}{}-{}.mp4", kStagingPrefix, ::getpid(), stem);
}

MediaUploadOutcome multipart_upload_clip(const CloudAccount& account, std::string_view case_external_id,
                                         const MediaMeta& meta, const fs::path& data_path) {
    uint64_t length = 0;
    StagingFile staging;
    {
        auto sealed = util::read_file(data_path, kMaxSealedClipBytes);
        if (!sealed) return {K::Transient, fmt::format("read clip: {}", sealed.error())};
        auto env = cloud_env();
        std::optional<crypto::Bytes> plain;
        if (env->unseal) {
            plain = env->unseal(crypto::ByteView(reinterpret_cast<const uint8_t*>(sealed->data()), sealed->size()));
        }
        if (!plain) return {K::Transient, "clip decrypt failed"};
        sealed = std::string();
        auto path = staging_path(data_path);
        if (!path) return {K::Transient, fmt::format("stage clip: {}", path.error())};
        staging.path = *path;
        auto written = write_staging(*path, std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
        if (!written) return {K::Transient, fmt::format("stage clip: {}", written.error())};
        length = plain->size();
    }

    // A saved upload the server no longer takes is dropped and the upload started over, once
    // per call: a second such answer in the same pass is the outcome.
    const fs::path progress_path = media_outbox::sibling(data_path, "part");
    Attempt a = upload_from_staging(account, case_external_id, meta, staging.path, length, progress_path);
    if (!a.stale) return a.outcome;
    std::error_code ec;
    fs::remove(progress_path, ec);
    sync::sync_counts().multipart_restarts.fetch_add(1);
    a = upload_from_staging(account, case_external_id, meta, staging.path, length, progress_path);
    return a.outcome;
}

}  // namespace cases::api
