/*
 * Checks the shape of parsed JSON records, fetches their fields and words the errors. open_record
 * comes first and yields a reader; required then fetches a field by its index, and the read
 * functions turn its value into text or an error built from found() and the value's position.
 */
#include "cases/model/record_read.hpp"

#include <fmt/format.h>

namespace cases::record {

using util::json::Kind;
using util::json::Value;

std::string found(const Value& v) {
    switch (v.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return fmt::format("boolean `{}`", v.b);
        case Kind::Int: return fmt::format("integer `{}`", v.i);
        case Kind::UInt: return fmt::format("integer `{}`", v.u);
        // Shows the text in v.s, as the double in v.f could print a rounded number.
        case Kind::BigInt: return fmt::format("integer `{}`", v.s);
        case Kind::Float: return fmt::format("floating point `{}`", v.s);
        case Kind::String: {
            std::string s = "string ";
            util::json::write_string(s, v.s);
            return s;
        }
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

std::unexpected<std::string> invalid_type(const Value& v, std::string_view expected) {
    return util::fail("invalid type: {}, expected {} {}", found(v), expected, v.where());
}

util::Result<std::string> read_text(const Value& v) {
    if (v.kind != Kind::String) return invalid_type(v, "a string");
    return v.s;
}

util::Result<std::optional<std::string>> read_opt_text(const Value* v) {
    // A missing field and an explicit null both give an empty optional, while "" stays a present
    // text.
    if (v == nullptr || v->kind == Kind::Null) return std::nullopt;
    if (v->kind != Kind::String) return invalid_type(*v, "a string");
    return v->s;
}

util::Result<util::json::RecordReader> open_record(const Value& v, const RecordSpec& spec) {
    // With min_positional 3 and five fields, arrays of 3 to 5 values pass, and 2 or 6 are refused.
    if (v.kind == Kind::Array && (v.items.size() < spec.min_positional || v.items.size() > spec.fields.size())) {
        return util::fail("invalid length {}, expected struct {} with {} elements {}", v.items.size(), spec.name,
                          spec.fields.size(), v.where());
    }
    if (v.kind != Kind::Object && v.kind != Kind::Array) return invalid_type(v, fmt::format("struct {}", spec.name));
    return util::json::RecordReader::open(v, spec.fields);
}

// The lookup goes by `index` alone and `key` only words the error, so the two must name the same
// field.
util::Result<const Value*> required(const util::json::RecordReader& r, size_t index, std::string_view key) {
    const Value* f = r.field(index);
    if (f == nullptr) return util::fail("missing field `{}` {}", key, r.value().where());
    return f;
}

}  // namespace cases::record
