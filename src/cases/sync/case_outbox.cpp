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
    const std::string stem = sanitize_id(case_client_uuid);
    if (stem.empty()) return util::fail("case id has no character usable in a file name");
    return dir / (stem + ".json");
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

util::Status enqueue_case_payload(const CasePayload& payload) {
    const auto dir = QRV_TRY(case_outbox_dir());
    const auto path = QRV_TRY(case_record_path(dir, payload.client_uuid));
    std::lock_guard lock(folder_lock(dir));
    CasePayload next = payload;
    if (auto text = open_sealed_file(path, kMaxCasePayloadBytes)) {
        if (auto queued = CasePayload::from_json(*text)) next = merge_case_payload(*queued, payload);
    }
    auto json = next.to_json();
    if (!json) return util::fail("serialize: {}", json.error());
    const std::string sealed = QRV_TRY(seal_case_metadata(*json));
    QRV_TRY(write_atomic(path, sealed));
    // New work: a retry of the drains waits the short back-off again.
    reset_retry_backoff();
    return {};
}

}  // namespace cases::sync
