/*
 * Converts members of a parsed JSON record into typed values or an error. Each function first
 * settles the absent member (nullptr) and only then looks at the value, so callers can pass on a
 * looked-up pointer unchecked. An error from a nested read ends the outer read as well.
 */
#include "announcements/json_fields.hpp"

namespace announcements::fields {

namespace json = util::json;

util::Result<std::string> required_string(const Value* v) {
    if (v == nullptr) return util::fail("missing member");
    return json::as_string(*v);
}

util::Result<std::string> string_or_empty(const Value* v) {
    // Only absence gives empty text; an explicit null goes on to as_string, unlike in
    // string_or_null.
    if (v == nullptr) return std::string();
    return json::as_string(*v);
}

util::Result<std::optional<std::string>> string_or_null(const Value* v) {
    if (v == nullptr || v->is_null()) return std::optional<std::string>();
    return json::as_string(*v);
}

util::Result<bool> bool_or(const Value* v, bool fallback) {
    if (v == nullptr) return fallback;
    return json::as_bool(*v);
}

util::Result<std::map<std::string, std::string>> string_map(const Value* v) {
    std::map<std::string, std::string> out;
    if (v == nullptr) return out;
    if (v->kind != json::Kind::Object) return util::fail("expected an object {}", v->where());
    for (const auto& [key, value] : v->members) {
        // The strict parser already refused a repeated key.
        out.emplace(key, QRV_TRY(json::as_string(value)));
    }
    return out;
}

// An absent or null member gives nullopt, while [] gives an empty vector. The difference matters
// to filters like those in targets_match, where nullopt lets everyone pass and an empty list no
// one.
util::Result<std::optional<std::vector<std::string>>> string_list_or_null(const Value* v) {
    if (v == nullptr || v->is_null()) return std::optional<std::vector<std::string>>();
    if (v->kind != json::Kind::Array) return util::fail("expected an array {}", v->where());
    std::vector<std::string> out;
    out.reserve(v->items.size());
    // One item that is not a string fails the whole list instead of being skipped.
    for (const Value& item : v->items) out.push_back(QRV_TRY(json::as_string(item)));
    return out;
}

util::Result<std::optional<util::UtcDateTime>> time_or_null(const Value* v) {
    auto text = QRV_TRY(string_or_null(v));
    // An empty string is not treated as absent: it goes to the time parser.
    if (!text) return std::optional<util::UtcDateTime>();
    return util::parse_rfc3339(*text);
}

}  // namespace announcements::fields
