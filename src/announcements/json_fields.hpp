#pragma once
// Typed reads of the members of the signed documents (update manifest, announcements feed).
// A member is given as the pointer RecordReader::field returns: nullptr when absent. Each read
// fails on a value of the wrong JSON type; "or_null" reads take null as absent.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"
#include "util/rfc3339.hpp"

namespace announcements::fields {

using util::json::Value;

[[nodiscard]] util::Result<std::string> required_string(const Value* v);
[[nodiscard]] util::Result<std::string> string_or_empty(const Value* v);
[[nodiscard]] util::Result<std::optional<std::string>> string_or_null(const Value* v);
[[nodiscard]] util::Result<bool> bool_or(const Value* v, bool fallback);
// An object of strings keyed by language tag; absent: empty.
[[nodiscard]] util::Result<std::map<std::string, std::string>> string_map(const Value* v);
// An array of strings, or null.
[[nodiscard]] util::Result<std::optional<std::vector<std::string>>> string_list_or_null(const Value* v);
// RFC 3339 text ("Z" or a numeric offset), or null.
[[nodiscard]] util::Result<std::optional<util::UtcDateTime>> time_or_null(const Value* v);

}  // namespace announcements::fields
