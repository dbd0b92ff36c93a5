#pragma once
// The strict JSON layer. Every reader of outside JSON (settings, drawings, restart state,
// case records, outbox files, manifests) parses through here instead of nlohmann's DOM
// parser, which silently keeps the last duplicate key, skips a byte order mark and folds
// integers into floats.
//
// parse_strict() runs nlohmann's SAX parser and builds a Value tree that
//   - rejects a leading BOM and anything after the top value other than JSON white space;
//   - follows the reader's Shape, when given one: members of a record whose key names no field
//     are checked for syntax but never stored (whatever they hold, however often they repeat),
//     and a known key given twice is refused; without a shape every object is free and refuses
//     any repeated key;
//   - keeps integers and floats apart: a number written without fraction or exponent is Int
//     (fits in int64), UInt (fits only in uint64) or BigInt (fits in neither, raw text kept);
//     a number with a fraction or exponent is Float, its raw text kept so 32-bit readers can
//     round the text once (from_chars<float>) instead of rounding twice through double;
//   - records line and column (1-based) of every value, for error texts.
// Errors read "<what> at line L column C".

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace util::json {

enum class Kind : uint8_t { Null, Bool, Int, UInt, BigInt, Float, String, Array, Object };

struct Value {
    Kind kind = Kind::Null;
    bool b = false;
    int64_t i = 0;        // Int
    uint64_t u = 0;       // UInt
    double f = 0.0;       // Float (and BigInt as its nearest double)
    std::string s;        // String; raw number text for Float and BigInt
    std::vector<Value> items;                            // Array
    std::vector<std::pair<std::string, Value>> members;  // Object, in document order
    uint32_t line = 0;
    uint32_t column = 0;

    [[nodiscard]] bool is_null() const { return kind == Kind::Null; }
    // Member lookup in an object; nullptr when absent or when this is not an object.
    [[nodiscard]] const Value* find(std::string_view key) const;
    // "at line L column C"
    [[nodiscard]] std::string where() const;
};

struct ShapeField;

// What a reader keeps of a document, so that content it never looks at costs no memory.
//   Any     every value below is kept; a key repeated in one object is refused, or with
//           `repeated_key_replaces` the later value takes the earlier one's place;
//   Scalar  a scalar is kept; an array or object is kept empty (the reader refuses it anyway);
//   List    array elements follow `element` (nullptr: Scalar); an object is kept empty;
//   Record  an object keeps the members named by `fields` (each following its field's shape,
//           nullptr: Any), a field given twice fails with "duplicate field `<key>`", other
//           members are skipped; an array is the positional form, element i following field i.
struct Shape {
    enum class Form : uint8_t { Any, Scalar, List, Record };
    Form form = Form::Any;
    const Shape* element = nullptr;
    const ShapeField* fields = nullptr;
    size_t field_count = 0;
    bool repeated_key_replaces = false;

    [[nodiscard]] const ShapeField* field(std::string_view key) const;
};

struct ShapeField {
    std::string_view key;
    const Shape* shape = nullptr;
};

inline constexpr Shape kScalarShape{Shape::Form::Scalar};
// Scalars and arrays of scalars: flat record fields such as numbers, texts and colours.
inline constexpr Shape kFlatShape{Shape::Form::List, &kScalarShape};

template <size_t N>
constexpr Shape record_shape(const ShapeField (&fields)[N]) {
    return Shape{Shape::Form::Record, nullptr, fields, N};
}
constexpr Shape list_shape(const Shape& element) { return Shape{Shape::Form::List, &element}; }

// The fields of a record whose values are all scalars, one per key; callers may then point
// single fields at other shapes.
template <size_t N>
constexpr std::array<ShapeField, N> scalar_fields(const std::array<std::string_view, N>& keys) {
    std::array<ShapeField, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = {keys[i], &kScalarShape};
    return out;
}
template <size_t N>
constexpr std::array<ShapeField, N> scalar_fields(const std::string_view (&keys)[N]) {
    return scalar_fields(std::to_array(keys));
}
template <size_t N>
constexpr Shape record_shape(const std::array<ShapeField, N>& fields) {
    return Shape{Shape::Form::Record, nullptr, fields.data(), N};
}

// Parses a whole document. `max_depth` bounds nesting (outside input must not exhaust the stack).
[[nodiscard]] Result<Value> parse_strict(std::string_view text, size_t max_depth = 128);
[[nodiscard]] Result<Value> parse_strict(std::string_view text, const Shape& shape, size_t max_depth = 128);

// Typed reads. Each fails with a message naming the expected type and the value's position.
[[nodiscard]] Result<bool> as_bool(const Value& v);
[[nodiscard]] Result<std::string> as_string(const Value& v);
// Integers: only Int/UInt values within [min, max]; a Float such as 400.0 or 4e2 fails.
[[nodiscard]] Result<int64_t> as_int(const Value& v, int64_t min, int64_t max);
[[nodiscard]] Result<uint64_t> as_uint(const Value& v, uint64_t max);
// Floats: any number; integers convert exactly as their text would.
[[nodiscard]] Result<double> as_f64(const Value& v);
[[nodiscard]] Result<float> as_f32(const Value& v);

// A record read either from an object (keys in any order, unknown keys skipped) or from a
// positional array (fields in declaration order; more elements than fields fails).
class RecordReader {
public:
    // `fields` in declaration order. Fails when `v` is neither an object nor an array, or when
    // the array is longer than `fields`.
    [[nodiscard]] static Result<RecordReader> open(const Value& v, std::span<const std::string_view> fields);
    // The value of field `index` (its position in `fields`), or nullptr when the object lacks
    // the key or the array ends before it.
    [[nodiscard]] const Value* field(size_t index) const;
    [[nodiscard]] const Value* field(std::string_view name) const;
    [[nodiscard]] bool positional() const { return positional_; }
    [[nodiscard]] const Value& value() const { return *v_; }

private:
    const Value* v_ = nullptr;
    std::span<const std::string_view> fields_;
    bool positional_ = false;
};

// ---- writers -----------------------------------------------------------------------------

// Appends `s` as a JSON string: \" \\ \b \t \n \f \r escaped short, other controls below
// U+0020 as \u00xx with lower-case hex, everything else (non-ASCII included) as UTF-8 bytes.
void write_string(std::string& out, std::string_view s);

// Shortest decimal digits that read back as the same value, laid out in plain notation when the
// decimal exponent of the first significant digit lies in [plain_min, plain_max] (with at least
// one digit after the point: 1.0, 0.5, 0.0), else in exponent notation (1e+20, 1.5e-7).
// Non-finite values write "null".
struct FloatStyle {
    int plain_min;
    int plain_max;
};
inline constexpr FloatStyle kF32TextStyle{-6, 12};   // drawing text form for 32-bit floats
inline constexpr FloatStyle kF64TextStyle{-5, 15};   // 64-bit floats (settings, value trees)
void write_f32(std::string& out, float v, FloatStyle style = kF32TextStyle);
void write_f64(std::string& out, double v, FloatStyle style = kF64TextStyle);

}  // namespace util::json
