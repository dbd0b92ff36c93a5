/*
 * Implements the shared readers and writers that the drawing's records are built from. A record is
 * opened against its shape, which settles whether it is an object or a positional array, and its
 * fields are then read one by one by typed readers. Errors are returned as text and gain a prefix
 * at each level on the way out, so the final message shows the path to the bad value. The writers
 * produce either compact text or a value tree.
 */
#include "elements/json_rules.hpp"

#include <cmath>
#include <limits>

#include "util/utf8.hpp"

namespace elements::json_rules {

using util::json::Kind;

namespace {

// Cuts a quoted string in an error message to a readable length, at a UTF-8 boundary.
std::string_view message_excerpt(std::string_view s) {
    // A limit in bytes, not characters. If a two-byte character straddles the limit, the cut falls
    // before it, so the excerpt may be 39 bytes long.
    constexpr size_t kMax = 40;
    return s.substr(0, util::utf8::floor_char_boundary(s, kMax));
}

// Two names read "`a` or `b`"; any other number becomes a comma-separated list after "one of".
std::string expected_variants(std::span<const std::string_view> names) {
    if (names.size() == 2) {
        return fmt::format("`{}` or `{}`", names[0], names[1]);
    }
    std::string out = "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
        out += fmt::format("{}`{}`", i == 0 ? "" : ", ", names[i]);
    }
    return out;
}

// The returned index follows the order of `names`, which callers rely on to convert it to an enum
// value. Only the quoted name is shortened in the error, not the list of expected ones.
Result<size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return util::fail("unknown variant `{}`, expected {}", message_excerpt(name), expected_variants(names));
}

}  // namespace

std::string describe(const Value& v) {
    switch (v.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return fmt::format("boolean `{}`", v.b);
        case Kind::Int: return fmt::format("integer `{}`", v.i);
        case Kind::UInt: return fmt::format("integer `{}`", v.u);
        case Kind::BigInt: return fmt::format("integer `{}`", message_excerpt(v.s));
        case Kind::Float:
            // When the value carries text, that text is quoted in preference to the converted
            // number, so the message shows it without conversion.
            return v.s.empty() ? fmt::format("floating point `{}`", v.f)
                               : fmt::format("floating point `{}`", message_excerpt(v.s));
        case Kind::String: return fmt::format("string \"{}\"", message_excerpt(v.s));
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

std::string invalid_type(const Value& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

// Only the address of the shape is kept, so the shape must outlive this object; the record files
// use namespace-scope constants for it. `length_` is the array length, needed later for the
// message about a short array.
RecordFields::RecordFields(const Value& v, const RecordShape& shape, util::json::RecordReader reader)
    : reader_(reader), shape_(&shape), length_(v.items.size()), positional_(v.kind == Kind::Array) {}

Result<RecordFields> RecordFields::open(const Value& v, const RecordShape& shape) {
    if (v.kind != Kind::Object && v.kind != Kind::Array) {
        return std::unexpected(invalid_type(v, fmt::format("struct {}", shape.name)));
    }
    // Only an array that is too long fails here. A short one passes, because the missing tail may
    // consist of defaulted fields; `required` and `optional` reject it when they reach a field
    // that is not there. With a two-field record, three elements give "invalid length 3".
    if (v.kind == Kind::Array && v.items.size() > shape.fields.size()) {
        return util::fail("invalid length {}, expected struct {} with {} elements", v.items.size(), shape.name,
                          shape.fields.size());
    }
    auto reader = util::json::RecordReader::open(v, shape.fields);
    if (!reader) {
        return std::unexpected(std::move(reader).error());
    }
    return RecordFields(v, shape, *reader);
}

// An array has no keys to name, so its message gives the lengths instead. A one-element array for
// EngineConfiguration reports length 1 with 2 expected, while an object reports the absent key.
std::string RecordFields::missing(size_t index) const {
    if (positional_) {
        return fmt::format("invalid length {}, expected struct {} with {} elements", length_, shape_->name,
                           shape_->fields.size());
    }
    return fmt::format("missing field `{}`", shape_->fields[index]);
}

// ---- typed values --------------------------------------------------------------------------

Result<int32_t> read_i32(const Value& v) {
    // The bounds passed here make the narrowing cast below lossless: 2147483647 is accepted and
    // 2147483648 is an error, never a wrapped value.
    auto r = util::json::as_int(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!r) {
        return std::unexpected(std::move(r).error());
    }
    return static_cast<int32_t>(*r);
}

Result<uint32_t> read_u32(const Value& v) {
    auto r = util::json::as_uint(v, std::numeric_limits<uint32_t>::max());
    if (!r) {
        return std::unexpected(std::move(r).error());
    }
    return static_cast<uint32_t>(*r);
}

Result<uint16_t> read_u16(const Value& v) {
    // The largest accepted value is 65535; a larger one fails before the cast could truncate it.
    auto r = util::json::as_uint(v, std::numeric_limits<uint16_t>::max());
    if (!r) {
        return std::unexpected(std::move(r).error());
    }
    return static_cast<uint16_t>(*r);
}

Result<bool> read_bool(const Value& v) { return util::json::as_bool(v); }

Result<std::string> read_string(const Value& v) { return util::json::as_string(v); }

Result<float> read_f32(const Value& v) { return util::json::as_f32(v); }

Result<util::Rgba8> read_rgba8(const Value& v) {
    constexpr std::string_view kExpected = "an array of length 4";
    if (v.kind != Kind::Array) {
        return std::unexpected(invalid_type(v, kExpected));
    }
    // Alpha is not optional: [255,0,0] fails with length 3 instead of being taken as opaque.
    if (v.items.size() != 4) {
        return util::fail("invalid length {}, expected {}", v.items.size(), kExpected);
    }
    uint8_t ch[4];
    for (size_t i = 0; i < 4; ++i) {
        auto r = util::json::as_uint(v.items[i], 255);
        if (!r) {
            // Names the channel by position, so an alpha of 300 is reported under "[3]".
            return util::fail("[{}]: {}", i, r.error());
        }
        ch[i] = static_cast<uint8_t>(*r);
    }
    return util::Rgba8{ch[0], ch[1], ch[2], ch[3]};
}

Result<std::optional<util::Rgba8>> read_optional_rgba8(const Value& v) {
    // The null test comes before the colour reader, which would reject null as a wrong type.
    return nullable<util::Rgba8>(read_rgba8)(v);
}

Result<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names) {
    if (v.kind == Kind::String) {
        return variant_index(v.s, names);
    }
    if (v.kind == Kind::Object) {
        // Neither an empty map nor one with several keys identifies a single variant, so both fail
        // before any name is looked up.
        if (v.members.size() != 1) {
            return util::fail("invalid value: map with {} entries, expected one variant name with null",
                              v.members.size());
        }
        const auto& [key, value] = v.members.front();
        // The name is checked before its value, so an unknown name with a non-null value is
        // reported as an unknown variant.
        auto index = variant_index(key, names);
        if (!index) {
            return index;
        }
        // The variants carry no data, so {"Roboto": 1} fails even though the name is known.
        if (!value.is_null()) {
            return std::unexpected(invalid_type(value, "unit"));
        }
        return index;
    }
    return std::unexpected(invalid_type(v, fmt::format("a variant name, {}", expected_variants(names))));
}

// ---- text form -----------------------------------------------------------------------------

void write_rgba8(std::string& out, util::Rgba8 c) {
    out += '[';
    write_uint(out, c.r);
    out += ',';
    write_uint(out, c.g);
    out += ',';
    write_uint(out, c.b);
    out += ',';
    write_uint(out, c.a);
    out += ']';
}

void write_optional_rgba8(std::string& out, const std::optional<util::Rgba8>& c) {
    write_optional(out, c, write_rgba8);
}

// ---- value form ----------------------------------------------------------------------------

nlohmann::json value_f32(float v) {
    // JSON has no notation for NaN or infinity. Giving null here matches the text form's treatment
    // of such floats.
    if (!std::isfinite(v)) {
        return nullptr;
    }
    // Widening is exact but exposes the float's rounding: 0.1f becomes about 0.10000000149 in the
    // tree, not 0.1.
    return nlohmann::json(static_cast<double>(v));
}

nlohmann::json value_rgba8(util::Rgba8 c) {
    nlohmann::json a = nlohmann::json::array();
    // Works on the underlying array directly so that its capacity can be reserved before the four
    // channels are added in r, g, b, a order, the order `read_rgba8` expects.
    auto& arr = a.get_ref<nlohmann::json::array_t&>();
    arr.reserve(4);
    arr.emplace_back(static_cast<uint64_t>(c.r));
    arr.emplace_back(static_cast<uint64_t>(c.g));
    arr.emplace_back(static_cast<uint64_t>(c.b));
    arr.emplace_back(static_cast<uint64_t>(c.a));
    return a;
}

nlohmann::json value_optional_rgba8(const std::optional<util::Rgba8>& c) {
    if (c) {
        return value_rgba8(*c);
    }
    return nullptr;
}

}  // namespace elements::json_rules
