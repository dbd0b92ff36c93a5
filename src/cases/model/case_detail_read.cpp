// Readers of the case detail records. Every rule holds for all three records alike: an object
// (keys matched exactly, unknown keys skipped while parsing, a known key given twice refused by
// the strict parser) or a
// positional array in declaration order; required texts, optional texts, exact 32-bit integers,
// lists that may be missing but not null.

#include <array>

#include "cases/model/case_detail.hpp"
#include "cases/model/record_read.hpp"
#include "util/result.hpp"

namespace cases {
namespace {

using util::json::Kind;
using util::json::Value;
using record::open_record;
using record::read_list;
using record::read_opt_int;
using record::read_opt_text;
using record::read_text;
using record::required;

// The place of a name in these arrays is also its field number in the readers and shapes below,
// and its position in the array form of a record. Inserting or moving a name shifts those numbers,
// so the indices there must follow.
constexpr std::array<std::string_view, 3> kMediaFields = {"clientUuid", "kind", "durationMs"};
constexpr std::array<std::string_view, 4> kCaptureFields = {"clientUuid", "kind", "annotations", "media"};
// Numbered from externalId at 0 to captures at 16.
constexpr std::array<std::string_view, 17> kCaseFields = {
    "externalId",   "clientUuid", "status",     "plate",        "vehicleMake", "vehicleModel",
    "ownerName",    "problemClientUuid", "problemLabel", "problemStatus", "vehicleKm",
    "vehicleDistanceUnit", "symptom", "conclusion", "scannerCodes", "createdAt", "captures"};

// What the parser keeps: the fields of the three records; a capture's annotations whole, where a
// key repeated inside one object takes the later value (a free value, not a record).
using util::json::Shape;

// The shapes are built from the inside out, media before capture before case, because an outer
// shape holds the address of the inner one. They stand at namespace scope since a constexpr
// pointer needs a target with static storage.
constexpr auto kMediaShapeFields = util::json::scalar_fields(kMediaFields);
constexpr Shape kMediaShape = util::json::record_shape(kMediaShapeFields);
constexpr Shape kMediaListShape = util::json::list_shape(kMediaShape);
constexpr Shape kAnnotationsShape{Shape::Form::Any, nullptr, nullptr, 0, true};
// Starts with all fields as scalars, then gives annotations (2) and media (3) their own shapes.
// The lambda allows a local copy to be changed while the result stays a compile-time constant.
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
    // captures, the last of the 17 fields, is the one case field that is not a scalar.
    f[16].shape = &kCaptureListShape;
    return f;
}();
constexpr Shape kCaseShape = util::json::record_shape(kCaseShapeFields);

util::Result<MediaRef> read_media(const Value& v) {
    auto r = QRV_TRY(open_record(v, {"MediaRef", kMediaFields, 2}));
    MediaRef m;
    // The inner QRV_TRY unwraps the field that was found, the outer one the text read from it, so
    // a missing field and an unfitting value fail at separate steps.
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
    // A missing field arrives as a null pointer and a JSON null as a value of Kind::Null. Both
    // leave annotations unset, so the record does not tell them apart.
    if (const Value* a = r.field(2); a != nullptr && a->kind != Kind::Null) c.annotations = JsonTree::from_value(*a);
    c.media = QRV_TRY(read_list<MediaRef>(r.field(3), read_media));
    return c;
}

}  // namespace

// Fills the record in field order and stops at the first failure, so no half-read record gets out.
// Captures go through read_capture, which reads its media entries through read_media.
util::Result<CaseDetail> CaseDetail::deserialize(const Value& v) {
    auto r = QRV_TRY(open_record(v, {"CaseDetail", kCaseFields, 6}));
    // One index picks both the field and the name passed along with it, so the two cannot drift
    // apart.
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
    // Signed here, while a media duration is unsigned: the largest values that fit are 2147483647
    // and 4294967295.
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
    // The case object, the captures array and the capture object take three of the 127 levels,
    // which leaves 124 for a capture's annotations.
    auto v = QRV_TRY(util::json::parse_strict(text, kCaseShape, kCaseDetailMaxDepth));
    return deserialize(v);
}

util::Result<CaseDetail> CaseDetail::from_reader(ResponseBody& body) {
    std::string text;
    std::array<char, 16384> buf;
    for (;;) {
        size_t n = QRV_TRY(body.read(buf));
        if (n == 0) break;
        // Checked before the append, so text does not grow past the limit. The limit is 32 *
        // 1048576 = 33554432 bytes: a body of exactly that size passes, one byte more is refused.
        // The first test keeps the append from reading beyond buf should a read report more than
        // the buffer holds.
        if (n > buf.size() || text.size() + n > kMaxCaseDetailBytes) {
            return util::fail("Failed to read JSON: the body is larger than {} bytes", kMaxCaseDetailBytes);
        }
        text.append(buf.data(), n);
    }
    // An empty body leaves the loop at once and arrives here as empty text, which holds no JSON
    // value and so fails with the prefix below.
    auto d = from_json(text);
    if (!d) return util::fail("Failed to read JSON: {}", d.error());
    return d;
}

}  // namespace cases
