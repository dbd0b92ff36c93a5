/*
 * Turns the state of a multipart upload into JSON and back, and cuts a clip's length into
 * fixed-size parts. The first missing or mistyped member fails the whole parse, so no half-filled
 * state comes out. Whether the listed parts suit a clip is left to the uploader, which checks them
 * against part_count before resuming.
 */
#include "cases/media/multipart_progress.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "util/json.hpp"

namespace cases::api {
namespace {

namespace json = util::json;

util::Result<std::string> text_of(const json::Value& doc, std::string_view key) {
    const json::Value* v = doc.find(key);
    if (v == nullptr) return util::fail("missing \"{}\"", key);
    return QRV_TRY_CTX(json::as_string(*v), fmt::format("\"{}\"", key));
}

}  // namespace

std::string MultipartProgress::to_json() const {
    nlohmann::ordered_json j;
    j["upload_id"] = upload_id;
    j["media_external_id"] = media_external_id;
    j["parts"] = nlohmann::ordered_json::array();
    for (const PartDone& p : parts) {
        nlohmann::ordered_json e;
        e["number"] = p.number;
        e["etag"] = p.etag;
        j["parts"].push_back(std::move(e));
    }
    // Invalid UTF-8 is replaced instead of making dump throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

util::Result<MultipartProgress> MultipartProgress::from_json(std::string_view text) {
    const json::Value doc = QRV_TRY(json::parse_strict(text));
    if (doc.kind != json::Kind::Object) return util::fail("expected an object {}", doc.where());
    MultipartProgress p;
    p.upload_id = QRV_TRY(text_of(doc, "upload_id"));
    p.media_external_id = QRV_TRY(text_of(doc, "media_external_id"));
    const json::Value* parts = doc.find("parts");
    if (parts == nullptr) return util::fail("missing \"parts\"");
    if (parts->kind != json::Kind::Array) return util::fail("\"parts\": expected an array {}", parts->where());
    for (const json::Value& e : parts->items) {
        if (e.kind != json::Kind::Object) return util::fail("part: expected an object {}", e.where());
        const json::Value* n = e.find("number");
        if (n == nullptr) return util::fail("part: missing \"number\"");
        PartDone d;
        // The UINT16_MAX bound keeps the cast from truncating; zero and repeated numbers still
        // pass here.
        d.number = static_cast<uint16_t>(QRV_TRY_CTX(json::as_uint(*n, UINT16_MAX), "\"number\""));
        d.etag = QRV_TRY(text_of(e, "etag"));
        p.parts.push_back(std::move(d));
    }
    return p;
}

// Rounds up without an addition that could overflow: 20,000,000 bytes make 2 whole parts and a
// rest, so 3; 0 bytes make 0.
uint64_t part_count(uint64_t length) { return length / kMultipartPartBytes + (length % kMultipartPartBytes != 0); }

uint64_t part_length(uint64_t length, uint64_t n) {
    // For 20,000,000 bytes, part 3 starts at 16,777,216 and has 3,222,784 bytes; part 4 would
    // start past the end and gets 0.
    const uint64_t start = (n - 1) * kMultipartPartBytes;
    return start >= length ? 0 : std::min(kMultipartPartBytes, length - start);
}

}  // namespace cases::api
