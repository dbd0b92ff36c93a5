// Readers of the case detail records. Every rule holds for all three records alike: an object
// (keys matched exactly, unknown keys skipped while parsing, a known key given twice refused by
// the strict parser) or a
// positional array in declaration order; required texts, optional texts, exact 32-bit integers,
// lists that may be missing but not null.

#include <array>
#include <limits>

#include <fmt/format.h>

#include "cases/model/case_detail.hpp"
#include "util/result.hpp"

namespace cases {
namespace {

using util::json::Kind;
using util::json::Value;

std::string found(const Value& v) {
    switch (v.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return fmt::format("boolean `{}`", v.b);
        case Kind::Int: return fmt::format("integer `{}`", v.i);
        case Kind::UInt: return fmt::format("integer `{}`", v.u);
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
    if (v == nullptr || v->kind == Kind::Null) return std::nullopt;
    if (v->kind != Kind::String) return invalid_type(*v, "a string");
    return v->s;
}

// Exact integers only: a number written with a fraction or exponent is floating point.
template <class Int>
util::Result<std::optional<Int>> read_opt_int(const Value* v, std::string_view expected) {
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
util::Result<std::vector<T>> read_list(const Value* v, ReadOne read_one) {
    std::vector<T> out;
    if (v == nullptr) return out;
    if (v->kind != Kind::Array) return invalid_type(*v, "a sequence");
    out.reserve(v->items.size());
    for (const auto& item : v->items) out.push_back(QRV_TRY(read_one(item)));
    return out;
}

struct RecordSpec {
    std::string_view name;                     // "CaseDetail"
    std::span<const std::string_view> fields;  // declaration order
    size_t min_positional;                     // required leading values of the array form
};

util::Result<util::json::RecordReader> open_record(const Value& v, const RecordSpec& spec) {
    if (v.kind == Kind::Array && (v.items.size() < spec.min_positional || v.items.size() > spec.fields.size())) {
        return util::fail("invalid length {}, expected struct {} with {} elements {}", v.items.size(), spec.name,
                          spec.fields.size(), v.where());
    }
    if (v.kind != Kind::Object && v.kind != Kind::Array) return invalid_type(v, fmt::format("struct {}", spec.name));
    return util::json::RecordReader::open(v, spec.fields);
}

util::Result<const Value*> required(const util::json::RecordReader& r, size_t index, std::string_view key) {
    const Value* f = r.field(index);
    if (f == nullptr) return util::fail("missing field `{}` {}", key, r.value().where());
    return f;
}

constexpr std::array<std::string_view, 3> kMediaFields = {"clientUuid", "kind", "durationMs"};
constexpr std::array<std::string_view, 4> kCaptureFields = {"clientUuid", "kind", "annotations", "media"};
constexpr std::array<std::string_view, 17> kCaseFields = {
    "externalId",   "clientUuid", "status",     "plate",        "vehicleMake", "vehicleModel",
    "ownerName",    "problemClientUuid", "problemLabel", "problemStatus", "vehicleKm",
    "vehicleDistanceUnit", "symptom", "conclusion", "scannerCodes", "createdAt", "captures"};

// What the parser keeps: the fields of the three records; a capture's annotations whole, where a
// key repeated inside one object takes the later value (a free value, not a record).
using util::json::Shape;

constexpr auto kMediaShapeFields = util::json::scalar_fields(kMediaFields);
constexpr Shape kMediaShape = util::json::record_shape(kMediaShapeFields);
constexpr Shape kMediaListShape = util::json::list_shape(kMediaShape);
constexpr Shape kAnnotationsShape{Shape::Form::Any, nullptr, nullptr, 0, true};
constexpr auto kCaptureShapeFields = [] {
    auto f = util::json::scalar_fields(kCaptureFields);
    f[2].shape = &kAnnotationsShape;
    f[3].shape = &kMediaListShape;
    return f;
}();
constexpr Shape kCaptureShape = util::json::record_shape(kCaptureShapeFields);
constexpr Shape kCaptureListShape = util::json::list_shape(kCaptureShape);
constexpr auto kCaseShapeFields = [] {
    auto f = util::json::scalar_fields(kCaseFields);
    f[16].shape = &kCaptureListShape;
    return f;
}();
constexpr Shape kCaseShape = util::json::record_shape(kCaseShapeFields);

util::Result<MediaRef> read_media(const Value& v) {
    auto r = QRV_TRY(open_record(v, {"MediaRef", kMediaFields, 2}));
    MediaRef m;
    m.client_uuid = QRV_TRY(read_text(*QRV_TRY(required(r, 0, kMediaFields[0]))));
    m.kind = QRV_TRY(read_text(*QRV_TRY(required(r, 1, kMediaFields[1]))));
    m.duration_ms = QRV_TRY(read_opt_int<uint32_t>(r.field(2), "u32"));
    return m;
}

util::Result<CaseCaptureDetail> read_capture(const Value& v) {
    auto r = QRV_TRY(open_record(v, {"CaseCaptureDetail", kCaptureFields, 3}));
    CaseCaptureDetail c;
    c.client_uuid = QRV_TRY(read_text(*QRV_TRY(required(r, 0, kCaptureFields[0]))));
    c.kind = QRV_TRY(read_text(*QRV_TRY(required(r, 1, kCaptureFields[1]))));
    if (const Value* a = r.field(2); a != nullptr && a->kind != Kind::Null) c.annotations = JsonTree::from_value(*a);
    c.media = QRV_TRY(read_list<MediaRef>(r.field(3), read_media));
    return c;
}

}  // namespace

util::Result<CaseDetail> CaseDetail::deserialize(const Value& v) {
    auto r = QRV_TRY(open_record(v, {"CaseDetail", kCaseFields, 6}));
    auto req_text = [&](size_t i) -> util::Result<std::string> {
        return read_text(*QRV_TRY(required(r, i, kCaseFields[i])));
    };
    auto opt_text = [&](size_t i) { return read_opt_text(r.field(i)); };
    CaseDetail d;
    d.external_id = QRV_TRY(req_text(0));
    d.client_uuid = QRV_TRY(req_text(1));
    d.status = QRV_TRY(req_text(2));
    d.plate = QRV_TRY(opt_text(3));
    d.vehicle_make = QRV_TRY(opt_text(4));
    d.vehicle_model = QRV_TRY(opt_text(5));
    d.owner_name = QRV_TRY(opt_text(6));
    d.problem_client_uuid = QRV_TRY(opt_text(7));
    d.problem_label = QRV_TRY(opt_text(8));
    d.problem_status = QRV_TRY(opt_text(9));
    d.vehicle_km = QRV_TRY(read_opt_int<int32_t>(r.field(10), "i32"));
    d.vehicle_distance_unit = QRV_TRY(opt_text(11));
    d.symptom = QRV_TRY(opt_text(12));
    d.conclusion = QRV_TRY(opt_text(13));
    d.scanner_codes = QRV_TRY(opt_text(14));
    d.created_at = QRV_TRY(opt_text(15));
    d.captures = QRV_TRY(read_list<CaseCaptureDetail>(r.field(16), read_capture));
    return d;
}

util::Result<CaseDetail> CaseDetail::from_json(std::string_view text) {
    auto v = QRV_TRY(util::json::parse_strict(text, kCaseShape, kCaseDetailMaxDepth));
    return deserialize(v);
}

util::Result<CaseDetail> CaseDetail::from_reader(ResponseBody& body) {
    std::string text;
    std::array<char, 16384> buf;
    for (;;) {
        size_t n = QRV_TRY(body.read(buf));
        if (n == 0) break;
        if (n > buf.size() || text.size() + n > kMaxCaseDetailBytes) {
            return util::fail("Failed to read JSON: the body is larger than {} bytes", kMaxCaseDetailBytes);
        }
        text.append(buf.data(), n);
    }
    auto d = from_json(text);
    if (!d) return util::fail("Failed to read JSON: {}", d.error());
    return d;
}

}  // namespace cases
