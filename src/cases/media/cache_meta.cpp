/*
 * Turns a cache record into compact JSON and back, and builds a fresh record from an item's
 * metadata. Reading parses the text strictly, opens it against the field order table, then checks
 * type and range field by field, returning at the first error. The positions in that table double
 * as the field numbers used in reading, so the table, the writer and the reader have to change
 * together.
 */
#include "cases/media/cache_meta.hpp"

#include <array>
#include <chrono>

#include <nlohmann/json.hpp>

#include "util/json.hpp"

namespace cases::media_cache {
namespace {

namespace json = util::json;

// Field order of the stored record.
constexpr std::array<std::string_view, 9> kOrder = {
    "media_client_uuid", "case_client_uuid", "case_external_id", "capture_client_uuid", "kind",
    "content_type",      "duration_ms",      "last_access_epoch_day", "local_only",
};

// A missing key and an explicit null both give an empty optional. A value of another type is an
// error that carries the quoted key, so the caller can tell which field was bad.
util::Result<std::optional<std::string>> optional_text(const json::Value* v, std::string_view key) {
    if (v == nullptr || v->is_null()) return std::optional<std::string>();
    return std::optional<std::string>(QRV_TRY_CTX(json::as_string(*v), fmt::format("\"{}\"", key)));
}

util::Result<std::string> required_text(const json::Value* v, std::string_view key) {
    if (v == nullptr || v->is_null()) return util::fail("missing \"{}\"", key);
    return QRV_TRY_CTX(json::as_string(*v), fmt::format("\"{}\"", key));
}

// Gives an explicit null, so the key stays in the output when the value is absent.
nlohmann::ordered_json opt(const std::optional<std::string>& s) {
    return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// The ordered JSON type keeps keys as inserted, so the order of these assignments is the order in
// the text.
std::string CacheMeta::to_json() const {
    nlohmann::ordered_json j;
    j["media_client_uuid"] = media_client_uuid;
    j["case_client_uuid"] = opt(case_client_uuid);
    j["case_external_id"] = opt(case_external_id);
    j["capture_client_uuid"] = opt(capture_client_uuid);
    j["kind"] = kind;
    j["content_type"] = content_type;
    j["duration_ms"] = duration_ms ? nlohmann::ordered_json(*duration_ms) : nlohmann::ordered_json(nullptr);
    j["last_access_epoch_day"] = last_access_epoch_day;
    j["local_only"] = local_only;
    // Indent -1 gives a single line and the false leaves non-ASCII text as UTF-8. The replace
    // handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

util::Result<CacheMeta> CacheMeta::from_json(std::string_view text) {
    const json::Value doc = QRV_TRY(json::parse_strict(text));
    const auto r = QRV_TRY(json::RecordReader::open(doc, kOrder));
    CacheMeta m;
    m.media_client_uuid = QRV_TRY(required_text(r.field(size_t{0}), kOrder[0]));
    m.case_client_uuid = QRV_TRY(optional_text(r.field(size_t{1}), kOrder[1]));
    m.case_external_id = QRV_TRY(optional_text(r.field(size_t{2}), kOrder[2]));
    m.capture_client_uuid = QRV_TRY(optional_text(r.field(size_t{3}), kOrder[3]));
    m.kind = QRV_TRY(required_text(r.field(size_t{4}), kOrder[4]));
    m.content_type = QRV_TRY(required_text(r.field(size_t{5}), kOrder[5]));
    if (const json::Value* d = r.field(size_t{6}); d != nullptr && !d->is_null()) {
        // The bound passed to as_uint makes the narrowing cast lossless: 4294967295 fits,
        // 4294967296 is refused.
        m.duration_ms = static_cast<uint32_t>(QRV_TRY_CTX(json::as_uint(*d, UINT32_MAX), "\"duration_ms\""));
    }
    // Null stands for absent only where a value may be absent; the day and the flag always
    // have one.
    if (const json::Value* d = r.field(size_t{7}); d != nullptr) {
        // A null reaches as_uint here and fails, unlike the duration above; only a missing key
        // keeps the default 0.
        m.last_access_epoch_day = static_cast<uint32_t>(QRV_TRY_CTX(json::as_uint(*d, UINT32_MAX), "\"last_access_epoch_day\""));
    }
    if (const json::Value* b = r.field(size_t{8}); b != nullptr) {
        m.local_only = QRV_TRY_CTX(json::as_bool(*b), "\"local_only\"");
    }
    return m;
}

uint32_t today_epoch_day() {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    // A negative count cast to unsigned would wrap to a huge day, making an entry look used far in
    // the future.
    if (secs <= 0) return 0;
    // Division drops the part day: 86,399 seconds is day 0, 86,400 is day 1.
    return static_cast<uint32_t>(secs / 86'400);
}

// The server id comes as its own argument, by value, so a caller can move it in.
CacheMeta meta_from_media(const MediaMeta& meta, std::optional<std::string> case_external_id, bool local_only) {
    CacheMeta c;
    c.media_client_uuid = meta.media_client_uuid;
    c.case_client_uuid = meta.case_client_uuid;
    c.case_external_id = std::move(case_external_id);
    c.capture_client_uuid = meta.capture_client_uuid;
    c.kind = meta.kind;
    c.content_type = meta.content_type;
    c.duration_ms = meta.duration_ms;
    c.last_access_epoch_day = today_epoch_day();
    c.local_only = local_only;
    return c;
}

}  // namespace cases::media_cache
