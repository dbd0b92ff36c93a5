/*
 * Writes what a case copy says of its version as JSON text, reads it back, and tells whether a
 * copy shows a version made on this computer. Writing appends members by hand in a fixed order;
 * reading works on a parsed value and stops at the first member that does not read.
 */
#include "cases/sync/upload_state.hpp"

#include <algorithm>

namespace cases::sync {
namespace {

namespace json = util::json;

void write_texts(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        json::write_string(out, texts[i]);
    }
    out += ']';
}

util::Result<std::vector<std::string>> read_texts(const json::Value& v, std::string_view key) {
    if (v.kind != json::Kind::Array) return util::fail("`{}` is not a list {}", key, v.where());
    std::vector<std::string> out;
    out.reserve(v.items.size());
    for (const json::Value& item : v.items) out.push_back(QRV_TRY_CTX(json::as_string(item), key));
    return out;
}

}  // namespace

// The last delivered mark decides through its own comparison; the unanswered marks match only when
// equal to the copy's `version_mark` text. With neither known the answer is false.
bool UploadState::made_here(const CaseDetail& copy) const {
    if (delivered && delivered->shown_by(copy)) return true;
    return unanswered && std::ranges::find(*unanswered, version_mark(copy)) != unanswered->end();
}

void UploadState::write(std::string& out) const {
    out += "{\"waited\":";
    out += waited ? "true" : "false";
    out += ",\"media\":";
    write_texts(out, media);
    if (delivered) {
        out += ",\"delivered\":";
        delivered->write(out);
    }
    // Tested for presence, not emptiness: an empty list still says that an upload got no answer,
    // and is written as `[]`.
    if (unanswered) {
        out += ",\"unanswered\":";
        write_texts(out, *unanswered);
    }
    out += '}';
}

std::string UploadState::to_json() const {
    std::string out;
    write(out);
    return out;
}

// Absent members keep their defaults, so `{}` reads as not waited, no media and both optionals
// unset. A null `delivered` or `unanswered` counts as absent, while a null `media` is refused.
util::Result<UploadState> UploadState::from_value(const json::Value& v) {
    if (v.kind != json::Kind::Object) return util::fail("an upload state is not an object {}", v.where());
    UploadState s;
    if (const json::Value* waited = v.find("waited"); waited != nullptr) s.waited = QRV_TRY_CTX(json::as_bool(*waited), "`waited`");
    if (const json::Value* media = v.find("media"); media != nullptr) s.media = QRV_TRY(read_texts(*media, "media"));
    if (const json::Value* delivered = v.find("delivered"); delivered != nullptr && !delivered->is_null()) {
        s.delivered = QRV_TRY_CTX(VersionMark::from_value(*delivered), "`delivered`");
    }
    if (const json::Value* unanswered = v.find("unanswered"); unanswered != nullptr && !unanswered->is_null()) {
        s.unanswered = QRV_TRY(read_texts(*unanswered, "unanswered"));
    }
    return s;
}

util::Result<UploadState> UploadState::from_json(std::string_view text) {
    return from_value(QRV_TRY(json::parse_strict(text, 4)));
}

}  // namespace cases::sync
