#include "cases/sync/case_outbox.hpp"

#include "cases/sync/drain_retry.hpp"
#include "cases/sync/outbox_files.hpp"

namespace cases::sync {

util::Result<std::vector<CaseOutboxEntry>> read_case_outbox(const std::filesystem::path& dir) {
    auto records = QRV_TRY(read_sealed_folder(dir, kMaxCasePayloadBytes));
    std::vector<CaseOutboxEntry> out;
    out.reserve(records.size());
    for (OpenedRecord& r : records) {
        auto payload = CasePayload::from_json(r.plaintext);
        if (!payload) continue;
        out.push_back({std::move(*payload), std::move(r.path), std::move(r.plaintext)});
    }
    return out;
}

util::Result<std::filesystem::path> case_record_path(const std::filesystem::path& dir,
                                                     std::string_view case_client_uuid) {
    if (case_client_uuid.empty()) return util::fail("empty case id");
    return dir / (record_file_id(case_client_uuid) + ".json");
}

bool has_queued_case(std::string_view case_client_uuid) {
    auto dir = case_outbox_dir();
    if (!dir) return false;
    auto path = case_record_path(*dir, case_client_uuid);
    if (!path) return false;
    std::error_code ec;
    return std::filesystem::exists(*path, ec);
}

CasePayload merge_case_payload(const CasePayload& queued, const CasePayload& payload) {
    CasePayload merged = payload;
    if (queued.status == "saved" && merged.status == "draft") merged.status = "saved";
    std::vector<CapturePayload> captures = queued.captures;
    for (const CapturePayload& c : payload.captures) {
        bool replaced = false;
        for (CapturePayload& existing : captures) {
            if (existing.client_uuid == c.client_uuid) {
                existing = c;
                replaced = true;
                break;
            }
        }
        if (!replaced) captures.push_back(c);
    }
    merged.captures = std::move(captures);
    return merged;
}

namespace {

// Seals the payload and writes it to `path`; the folder's lock is held by the caller.
util::Status write_payload(const std::filesystem::path& path, const CasePayload& payload) {
    auto json = payload.to_json();
    if (!json) return util::fail("serialize: {}", json.error());
    const std::string sealed = QRV_TRY(seal_case_metadata(*json));
    QRV_TRY(write_atomic(path, sealed));
    // New work: a retry of the drains waits the short back-off again.
    reset_retry_backoff();
    return {};
}

// The queued payload at `path`, when it reads.
std::optional<CasePayload> queued_payload(const std::filesystem::path& path) {
    auto text = open_sealed_file(path, kMaxCasePayloadBytes);
    if (!text) return std::nullopt;
    auto queued = CasePayload::from_json(*text);
    if (!queued) return std::nullopt;
    return std::move(*queued);
}

// Moves the payload of another case found at `from` to that case's own file, merged under what
// that file already holds (the newer record); the folder's lock is held by the caller.
util::Status rehome_payload(const std::filesystem::path& dir, const std::filesystem::path& from, const CasePayload& foreign) {
    const auto own = QRV_TRY(case_record_path(dir, foreign.client_uuid));
    CasePayload next = foreign;
    if (auto queued = queued_payload(own)) {
        // A third case there as well: leave every file as it is rather than lose one.
        if (queued->client_uuid != foreign.client_uuid) return util::fail("{} holds another case", own.string());
        next = merge_case_payload(foreign, *queued);
    }
    QRV_TRY(write_payload(own, next));
    std::error_code ec;
    std::filesystem::remove(from, ec);
    if (ec) return util::fail("{}: {}", from.string(), ec.message());
    return {};
}

}  // namespace

util::Status enqueue_case_payload(const CasePayload& payload) {
    const auto dir = QRV_TRY(case_outbox_dir());
    const auto path = QRV_TRY(case_record_path(dir, payload.client_uuid));
    std::lock_guard lock(folder_lock(dir));
    CasePayload next = payload;
    if (auto queued = queued_payload(path)) {
        if (queued->client_uuid == payload.client_uuid) {
            next = merge_case_payload(*queued, payload);
        } else {
            QRV_TRY_CTX(rehome_payload(dir, path, *queued), "queued payload of another case");
        }
    }
    return write_payload(path, next);
}

}  // namespace cases::sync
