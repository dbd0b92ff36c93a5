/*
 * Turns a media record into one JSON object and back, and picks the file extension for a content
 * type. Writing goes through nlohmann's ordered object so the keys keep their order; reading goes
 * through the strict parser of `util::json`, and the first key that fails ends it with an error.
 */
#include "cases/media_meta.hpp"

#include <nlohmann/json.hpp>

#include "util/json.hpp"

namespace cases {
namespace {

// A missing key and a value that is not text both fail, and both errors name the key, so a caller
// can pass them on unchanged.
util::Result<std::string> text_member(const util::json::Value& doc, std::string_view key) {
    const util::json::Value* v = doc.find(key);
    if (v == nullptr) return util::fail("missing \"{}\"", key);
    return QRV_TRY_CTX(util::json::as_string(*v), fmt::format("\"{}\"", key));
}

}  // namespace

std::string MediaMeta::to_json(const MediaMeta& m) {
    nlohmann::ordered_json j;
    j["media_client_uuid"] = m.media_client_uuid;
    j["case_client_uuid"] = m.case_client_uuid;
    j["capture_client_uuid"] = m.capture_client_uuid;
    j["kind"] = m.kind;
    j["content_type"] = m.content_type;
    // Both branches are wrapped as JSON values because the conditional needs one common type. The
    // key is written even when the duration is absent.
    j["duration_ms"] = m.duration_ms ? nlohmann::ordered_json(*m.duration_ms) : nlohmann::ordered_json(nullptr);
    // Indent -1 gives a single line. The default error handler throws on invalid UTF-8; `replace`
    // writes U+FFFD for the bad bytes instead, so a damaged text still gives a record.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

util::Result<MediaMeta> MediaMeta::from_json(std::string_view text) {
    const util::json::Value doc = QRV_TRY(util::json::parse_strict(text));
    if (doc.kind != util::json::Kind::Object) return util::fail("expected an object {}", doc.where());
    MediaMeta m;
    m.media_client_uuid = QRV_TRY(text_member(doc, "media_client_uuid"));
    m.case_client_uuid = QRV_TRY(text_member(doc, "case_client_uuid"));
    m.capture_client_uuid = QRV_TRY(text_member(doc, "capture_client_uuid"));
    m.kind = QRV_TRY(text_member(doc, "kind"));
    m.content_type = QRV_TRY(text_member(doc, "content_type"));
    // Missing and null both leave the optional empty, while 0 is kept as a real duration.
    if (const util::json::Value* d = doc.find("duration_ms"); d != nullptr && !d->is_null()) {
        // The bound is passed to the reader, so the cast cannot truncate: 4294967295 is accepted,
        // 4294967296 is an error.
        m.duration_ms = static_cast<uint32_t>(QRV_TRY_CTX(util::json::as_uint(*d, UINT32_MAX), "\"duration_ms\""));
    }
    return m;
}

// The match is on the whole text and on case, so "image/PNG" gives "bin". The returned view points
// at a literal and stays valid for the life of the program.
std::string_view media_extension(std::string_view content_type) {
    if (content_type == "image/png") return "png";
    if (content_type == "image/jpeg") return "jpg";
    if (content_type == "video/mp4") return "mp4";
    return "bin";
}

}  // namespace cases
