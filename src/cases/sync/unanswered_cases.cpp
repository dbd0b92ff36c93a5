#include "cases/sync/unanswered_cases.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "cases/sync/outbox_files.hpp"
#include "util/json.hpp"

namespace cases::sync {
namespace {

namespace json = util::json;

// A record names one case and a few plates.
constexpr uint64_t kMaxRecordBytes = 64 * 1024;

util::Result<std::filesystem::path> record_in(const std::filesystem::path& dir, std::string_view case_client_uuid) {
    if (case_client_uuid.empty()) return util::fail("empty case id");
    return dir / (record_file_id(case_client_uuid) + ".json");
}

util::Result<std::filesystem::path> record_path(std::string_view case_client_uuid) {
    return record_in(QRV_TRY(outbox_dir(kUnansweredDir)), case_client_uuid);
}

void remove_record(const std::filesystem::path& dir, std::string_view case_client_uuid) {
    auto file = record_in(dir, case_client_uuid);
    if (!file) return;
    std::lock_guard lock(folder_lock(dir));
    std::error_code ec;
    std::filesystem::remove(*file, ec);
}

// Whether the file is there; an error only when that cannot be told.
util::Result<bool> file_exists(const std::filesystem::path& file) {
    std::error_code ec;
    const bool there = std::filesystem::exists(file, ec);
    if (ec) return util::fail("{}: {}", file.string(), ec.message());
    return there;
}

util::Result<UnansweredCase> read_record(const std::filesystem::path& file) {
    auto text = open_sealed_file(file, kMaxRecordBytes);
    if (!text) return util::fail("{}: does not open with the data key", file.string());
    return util::context(UnansweredCase::from_json(*text), file.string());
}

}  // namespace

std::string UnansweredCase::to_json() const {
    std::string out = "{\"clientUuid\":";
    json::write_string(out, case_client_uuid);
    out += ",\"plates\":[";
    for (size_t i = 0; i < plates.size(); ++i) {
        if (i > 0) out += ',';
        if (plates[i]) json::write_string(out, *plates[i]);
        else out += "null";
    }
    out += "]}";
    return out;
}

util::Result<UnansweredCase> UnansweredCase::from_json(std::string_view text) {
    const json::Value v = QRV_TRY(json::parse_strict(text, 4));
    if (v.kind != json::Kind::Object) return util::fail("not a JSON object {}", v.where());
    UnansweredCase c;
    const json::Value* uuid = v.find("clientUuid");
    if (uuid == nullptr) return util::fail("missing field `clientUuid`");
    c.case_client_uuid = QRV_TRY_CTX(json::as_string(*uuid), "`clientUuid`");
    const json::Value* plates = v.find("plates");
    if (plates == nullptr || plates->kind != json::Kind::Array) return util::fail("`plates` is not an array");
    for (const json::Value& p : plates->items) {
        if (p.is_null()) c.plates.emplace_back();
        else c.plates.emplace_back(QRV_TRY_CTX(json::as_string(p), "`plates`"));
    }
    return c;
}

util::Result<bool> record_upload_sent(const CasePayload& payload) {
    const auto file = QRV_TRY(record_path(payload.client_uuid));
    std::lock_guard lock(folder_lock(file.parent_path()));
    UnansweredCase record{payload.client_uuid, {}};
    const bool earlier = QRV_TRY(file_exists(file));
    if (earlier) {
        // An earlier record that no longer reads is replaced: this POST is unanswered as well.
        if (auto read = read_record(file)) record.plates = std::move(read->plates);
        if (std::ranges::find(record.plates, payload.plate) != record.plates.end()) return false;
    }
    record.plates.push_back(payload.plate);
    const std::string sealed = QRV_TRY(seal_case_metadata(record.to_json()));
    QRV_TRY(write_atomic(file, sealed));
    return !earlier;
}

util::Result<std::optional<UnansweredCase>> unanswered_case(std::string_view case_client_uuid) {
    const auto file = QRV_TRY(record_path(case_client_uuid));
    if (!QRV_TRY(file_exists(file))) return std::optional<UnansweredCase>();
    return std::optional<UnansweredCase>(QRV_TRY(read_record(file)));
}

void forget_unanswered_case(std::string_view case_client_uuid) {
    if (auto dir = outbox_dir(kUnansweredDir)) remove_record(*dir, case_client_uuid);
}

void forget_unanswered_cases(const std::vector<std::string>& case_client_uuids) {
    if (case_client_uuids.empty()) return;
    auto dir = outbox_dir(kUnansweredDir);
    if (!dir) return;
    for (const std::string& uuid : case_client_uuids) remove_record(*dir, uuid);
}

}  // namespace cases::sync
