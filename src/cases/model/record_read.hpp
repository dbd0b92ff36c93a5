#pragma once
// Field readers shared by the cloud's JSON records (case detail, case payload, replies): an
// object (keys matched exactly, unknown keys skipped, duplicates refused by the strict parser)
// or a positional array in declaration order; required texts, optional texts (null = absent),
// exact integers, lists that may be missing but not null. Error texts name what was found and
// where, in one wording for every record.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"
#include "util/result.hpp"

namespace cases::record {

// "string \"x\"", "integer `5`", "map" ...: what a value is, for error texts.
[[nodiscard]] std::string found(const util::json::Value& v);
[[nodiscard]] std::unexpected<std::string> invalid_type(const util::json::Value& v, std::string_view expected);

[[nodiscard]] util::Result<std::string> read_text(const util::json::Value& v);
[[nodiscard]] util::Result<std::optional<std::string>> read_opt_text(const util::json::Value* v);

// Exact integers only: a number written with a fraction or exponent is floating point.
template <class Int>
[[nodiscard]] util::Result<std::optional<Int>> read_opt_int(const util::json::Value* v, std::string_view expected) {
    using util::json::Kind;
    if (v == nullptr || v->kind == Kind::Null) return std::nullopt;
    bool fits = false;
    Int out{};
    switch (v->kind) {
        case Kind::Int:
            fits = v->i >= static_cast<int64_t>(std::numeric_limits<Int>::min()) &&
                   v->i <= static_cast<int64_t>(std::numeric_limits<Int>::max());
            out = static_cast<Int>(v->i);
            break;
        case Kind::UInt:
        case Kind::BigInt: break;  // beyond int64: larger than any 32-bit range
        default: return invalid_type(*v, expected);
    }
    if (!fits) return util::fail("invalid value: {}, expected {} {}", found(*v), expected, v->where());
    return out;
}

template <class T, class ReadOne>
[[nodiscard]] util::Result<std::vector<T>> read_list(const util::json::Value* v, ReadOne read_one) {
    std::vector<T> out;
    if (v == nullptr) return out;
    if (v->kind != util::json::Kind::Array) return invalid_type(*v, "a sequence");
    out.reserve(v->items.size());
    for (const auto& item : v->items) out.push_back(QRV_TRY(read_one(item)));
    return out;
}

struct RecordSpec {
    std::string_view name;                     // "CaseDetail"
    std::span<const std::string_view> fields;  // declaration order
    size_t min_positional;                     // required leading values of the array form
};

// Opens an object or an array of min_positional to fields.size() values.
[[nodiscard]] util::Result<util::json::RecordReader> open_record(const util::json::Value& v, const RecordSpec& spec);

// The field's value; "missing field `key`" when absent.
[[nodiscard]] util::Result<const util::json::Value*> required(const util::json::RecordReader& r, size_t index,
                                                              std::string_view key);

}  // namespace cases::record
