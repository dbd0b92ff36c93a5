#pragma once
// The JSON rules that every record of the drawing follows, in both of its forms:
//  - text form: compact JSON written straight into a byte buffer, keys in declaration order;
//  - value form: an nlohmann::json tree, whose objects are maps sorted by key in byte order.
//
// Reading is one code path for both forms. Text is parsed by the strict layer
// (util::json::parse_strict); a value tree is first turned into the same strict tree
// (value_tree.hpp). The record readers below then see the same input either way, so the two
// forms accept exactly the same documents (the strict parser alone can see a repeated key).
//
// A record is read from an object (keys in any order, keys that name no field skipped) or
// from an array that gives the fields by position in declaration order. Every field is one of
//  - required: a missing key fails; an array that ends before the field fails;
//  - optional: a missing key means absent; an array that ends before the field fails;
//  - defaulted: a missing key, or an array that ends before the field, gives its default.
// Null means absent only for a field whose type is optional; anywhere else it fails.

#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/json.hpp"
#include "util/result.hpp"
#include "util/rgba8.hpp"

namespace elements::json_rules {

using util::Result;
using util::json::Value;

// What a reader needs to know of a record: its name for messages ("struct Marker") and its
// serialised fields in declaration order.
struct RecordShape {
    std::string_view name;
    std::span<const std::string_view> fields;
};

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence",
// "map": how an unexpected value is named in a message.
[[nodiscard]] std::string describe(const Value& v);
// "invalid type: <describe(v)>, expected <expected>"
[[nodiscard]] std::string invalid_type(const Value& v, std::string_view expected);

// The fields of one record, open for reading in either form.
class RecordFields {
public:
    // Fails unless `v` is an object, or an array no longer than the record's field list.
    [[nodiscard]] static Result<RecordFields> open(const Value& v, const RecordShape& shape);

    // `read` maps a Value to Result<T>; its errors are prefixed with the field's name.
    template <class T, class F>
    [[nodiscard]] Result<T> required(size_t index, F&& read) const {
        const Value* v = field(index);
        if (v == nullptr) {
            return std::unexpected(missing(index));
        }
        return util::context<T>(read(*v), shape_->fields[index]);
    }

    // Absent when the object lacks the key or the value is null; an array too short fails.
    template <class T, class F>
    [[nodiscard]] Result<std::optional<T>> optional(size_t index, F&& read) const {
        const Value* v = field(index);
        if (v == nullptr) {
            if (positional_) {
                return std::unexpected(missing(index));
            }
            return std::optional<T>{};
        }
        if (v->is_null()) {
            return std::optional<T>{};
        }
        auto r = read(*v);
        if (!r) {
            return std::unexpected(fmt::format("{}: {}", shape_->fields[index], r.error()));
        }
        return std::optional<T>{std::move(*r)};
    }

    // `def` when the field is not there in either form; otherwise read as given.
    template <class T, class F>
    [[nodiscard]] Result<T> defaulted(size_t index, T def, F&& read) const {
        const Value* v = field(index);
        if (v == nullptr) {
            return def;
        }
        return util::context<T>(read(*v), shape_->fields[index]);
    }

    [[nodiscard]] bool positional() const { return positional_; }

private:
    RecordFields(const Value& v, const RecordShape& shape, util::json::RecordReader reader);
    [[nodiscard]] const Value* field(size_t index) const { return reader_.field(index); }
    // "missing field `x`" (object) or "invalid length N, expected struct X with M elements".
    [[nodiscard]] std::string missing(size_t index) const;

    util::json::RecordReader reader_;
    const RecordShape* shape_;
    size_t length_ = 0;
    bool positional_ = false;
};

// ---- typed values --------------------------------------------------------------------------

[[nodiscard]] Result<int32_t> read_i32(const Value& v);
[[nodiscard]] Result<uint32_t> read_u32(const Value& v);
[[nodiscard]] Result<uint16_t> read_u16(const Value& v);
[[nodiscard]] Result<bool> read_bool(const Value& v);
[[nodiscard]] Result<std::string> read_string(const Value& v);
// Any number, converted to the nearest 32-bit float.
[[nodiscard]] Result<float> read_f32(const Value& v);
// Exactly four integers from 0 to 255; nothing else is a colour.
[[nodiscard]] Result<util::Rgba8> read_rgba8(const Value& v);
// A colour or null (absent).
[[nodiscard]] Result<std::optional<util::Rgba8>> read_optional_rgba8(const Value& v);

// A unit enumeration: the variant's name as a string, or an object with exactly one key, the
// name, whose value is null. Returns the index of the name in `names`; names are matched
// exactly, case included.
[[nodiscard]] Result<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names);

// A JSON array whose elements are read by `read` (Value -> Result<T>). Null is not a list.
template <class T, class F>
[[nodiscard]] Result<std::vector<T>> read_list(const Value& v, F&& read) {
    if (v.kind != util::json::Kind::Array) {
        return std::unexpected(invalid_type(v, "a sequence"));
    }
    std::vector<T> out;
    out.reserve(v.items.size());
    for (size_t i = 0; i < v.items.size(); ++i) {
        auto r = read(v.items[i]);
        if (!r) {
            return std::unexpected(fmt::format("[{}]: {}", i, r.error()));
        }
        out.push_back(std::move(*r));
    }
    return out;
}

// A JSON array of records, each read by T::from_json.
template <class T>
[[nodiscard]] Result<std::vector<T>> read_records(const Value& v) {
    return read_list<T>(v, T::from_json);
}

// Wraps a reader of T into a reader of optional<T> where null means absent.
template <class T, class F>
[[nodiscard]] auto nullable(F read) {
    return [read](const Value& v) -> Result<std::optional<T>> {
        if (v.is_null()) {
            return std::optional<T>{};
        }
        auto r = read(v);
        if (!r) {
            return std::unexpected(std::move(r).error());
        }
        return std::optional<T>{std::move(*r)};
    };
}

// ---- text form -----------------------------------------------------------------------------

inline void write_int(std::string& out, int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}
inline void write_uint(std::string& out, uint64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}
inline void write_bool(std::string& out, bool v) { out += v ? "true" : "false"; }
void write_rgba8(std::string& out, util::Rgba8 c);
void write_optional_rgba8(std::string& out, const std::optional<util::Rgba8>& c);
// Floats go through util::json::write_f32 (shortest form, non-finite as null).

// `write(out, value)` for a present value, null for an absent one.
template <class T, class W>
void write_optional(std::string& out, const std::optional<T>& v, W&& write) {
    if (v) {
        write(out, *v);
    } else {
        out += "null";
    }
}

// A JSON array whose elements are written by `write(out, element)`.
template <class List, class W>
void write_list(std::string& out, const List& list, W&& write) {
    out += '[';
    bool first = true;
    for (const auto& e : list) {
        if (!first) {
            out += ',';
        }
        first = false;
        write(out, e);
    }
    out += ']';
}

// Records write themselves with T::to_json.
inline constexpr auto write_record = [](std::string& out, const auto& record) { record.to_json(out); };
template <class T>
void write_records(std::string& out, const std::vector<T>& list) {
    write_list(out, list, write_record);
}

// ---- value form ----------------------------------------------------------------------------

// Signed fields become unsigned 64-bit numbers when not negative, unsigned fields always.
[[nodiscard]] inline nlohmann::json value_signed(int64_t v) {
    return v < 0 ? nlohmann::json(v) : nlohmann::json(static_cast<uint64_t>(v));
}
[[nodiscard]] inline nlohmann::json value_unsigned(uint64_t v) { return nlohmann::json(v); }
// Widened to a 64-bit float; a non-finite value is null.
[[nodiscard]] nlohmann::json value_f32(float v);
[[nodiscard]] nlohmann::json value_rgba8(util::Rgba8 c);
[[nodiscard]] nlohmann::json value_optional_rgba8(const std::optional<util::Rgba8>& c);

// An array of `value(element)` for each element.
template <class List, class F>
[[nodiscard]] nlohmann::json list_value(const List& list, F&& value) {
    nlohmann::json a = nlohmann::json::array();
    auto& arr = a.get_ref<nlohmann::json::array_t&>();
    arr.reserve(std::size(list));
    for (const auto& e : list) {
        arr.push_back(value(e));
    }
    return a;
}

// Records give their own values with T::to_value; an absent record is null.
template <class T>
[[nodiscard]] nlohmann::json records_value(const std::vector<T>& list) {
    return list_value(list, [](const T& r) { return r.to_value(); });
}
template <class T>
[[nodiscard]] nlohmann::json optional_record_value(const std::optional<T>& v) {
    return v ? v->to_value() : nlohmann::json(nullptr);
}

}  // namespace elements::json_rules
