/*
 * Converts a case payload to JSON text and back. Reading parses the text under a fixed shape,
 * opens the result as a record and picks the fields by position; writing checks the texts it must
 * vouch for and then appends the members one after another. Annotations pass through as raw JSON
 * text: reading writes the parsed value out again, and writing pastes that text in unchanged. The
 * positions used on reading come from the name tables, while the writer spells the same names out
 * itself, so a change to a field has to be made on both sides.
 */
#include "cases/sync/case_payload.hpp"

#include <array>

#include <fmt/format.h>

#include "cases/model/record_read.hpp"
#include "util/json.hpp"
#include "util/utf8.hpp"

namespace cases {
namespace {

using util::json::Kind;
using util::json::Value;
using namespace record;

// Deepest nesting accepted in a payload, the drawing inside a capture included.
constexpr size_t kPayloadMaxDepth = 128;

constexpr std::array<std::string_view, 4> kCaptureFields = {"clientUuid", "kind", "annotations", "capturedAt"};
constexpr std::array<std::string_view, 3> kProblemFields = {"clientUuid", "label", "status"};
// The order matters: the shape below and from_json address these fields by number, with "problem"
// at 3 and "captures" at 14. A name inserted in the middle shifts every later number in both
// places.
constexpr std::array<std::string_view, 15> kCaseFields = {
    "clientUuid", "status",     "plate",      "problem",      "vehicleMake",
    "vehicleModel", "ownerName", "vehicleYear", "vehicleKm",  "vehicleDistanceUnit",
    "symptom",    "conclusion", "scannerCodes", "capturedAt", "captures"};

// What the parser keeps: the fields of the three records, each field given at most once; keys
// that name no field are skipped however often they repeat. A capture's annotations are kept
// whole (a free value).
using util::json::Shape;

// The shapes refer to each other by address inside constant expressions, so they have to be static
// constants, with the inner ones declared before the outer.
constexpr auto kProblemShapeFields = util::json::scalar_fields(kProblemFields);
constexpr Shape kProblemShape = util::json::record_shape(kProblemShapeFields);
constexpr Shape kAnnotationsShape{Shape::Form::Any};
// Position 2 is "annotations". The other three fields keep the scalar shape, while this one may
// hold a value of whatever form.
constexpr auto kCaptureShapeFields = [] {
    auto f = util::json::scalar_fields(kCaptureFields);
    f[2].shape = &kAnnotationsShape;
    return f;
}();
constexpr Shape kCaptureShape = util::json::record_shape(kCaptureShapeFields);
constexpr Shape kCaptureListShape = util::json::list_shape(kCaptureShape);
constexpr auto kCaseShapeFields = [] {
    auto f = util::json::scalar_fields(kCaseFields);
    f[3].shape = &kProblemShape;
    f[14].shape = &kCaptureListShape;
    return f;
}();
constexpr Shape kCaseShape = util::json::record_shape(kCaseShapeFields);

// A parsed value written back compactly: members in document order, numbers as they were
// written (integers exactly, floats in their own text).
void write_value(std::string& out, const Value& v) {
    // Calls itself once per nesting level. The values that get here come from from_json, whose
    // parse limits the nesting to kPayloadMaxDepth, so the recursion is limited too.
    switch (v.kind) {
        case Kind::Null: out += "null"; break;
        case Kind::Bool: out += v.b ? "true" : "false"; break;
        case Kind::Int: out += fmt::format("{}", v.i); break;
        case Kind::UInt: out += fmt::format("{}", v.u); break;
        case Kind::BigInt:
        case Kind::Float: out += v.s; break;
        case Kind::String: util::json::write_string(out, v.s); break;
        case Kind::Array:
            out.push_back('[');
            for (size_t i = 0; i < v.items.size(); ++i) {
                if (i != 0) out.push_back(',');
                write_value(out, v.items[i]);
            }
            out.push_back(']');
            break;
        // For example, { "a" : 1.50, "b" : [1, 2] } comes out as {"a":1.50,"b":[1,2]}: the spacing
        // goes, but 1.50 is not shortened to 1.5.
        case Kind::Object:
            out.push_back('{');
            for (size_t i = 0; i < v.members.size(); ++i) {
                if (i != 0) out.push_back(',');
                util::json::write_string(out, v.members[i].first);
                out.push_back(':');
                write_value(out, v.members[i].second);
            }
            out.push_back('}');
            break;
    }
}

util::Result<CapturePayload> read_capture(const Value& v) {
    auto r = QRV_TRY(open_record(v, {"CapturePayload", kCaptureFields, kCaptureFields.size()}));
    CapturePayload c;
    c.client_uuid = QRV_TRY(read_text(*QRV_TRY(required(r, 0, kCaptureFields[0]))));
    c.kind = QRV_TRY(read_text(*QRV_TRY(required(r, 1, kCaptureFields[1]))));
    // A null counts as absent: the field stays unset, and to_json later leaves the key out instead
    // of writing null.
    if (const Value* a = r.field(2); a != nullptr && !a->is_null()) {
        std::string text;
        write_value(text, *a);
        c.annotations = std::move(text);
    }
    c.captured_at = QRV_TRY(read_opt_text(r.field(3)));
    return c;
}

// No problem is a valid result, not an error. A problem that is there but lacks its clientUuid
// fails the whole payload, as the error is passed up through from_json.
util::Result<std::optional<ProblemPayload>> read_problem(const Value* v) {
    if (v == nullptr || v->is_null()) return std::nullopt;
    auto r = QRV_TRY(open_record(*v, {"ProblemPayload", kProblemFields, kProblemFields.size()}));
    ProblemPayload p;
    p.client_uuid = QRV_TRY(read_text(*QRV_TRY(required(r, 0, kProblemFields[0]))));
    p.label = QRV_TRY(read_opt_text(r.field(1)));
    p.status = QRV_TRY(read_opt_text(r.field(2)));
    return p;
}

// Starts with the comma, so the object must already hold a member. That is why each object in
// to_json opens with a literal clientUuid member.
void key(std::string& out, std::string_view name) {
    out.push_back(',');
    util::json::write_string(out, name);
    out.push_back(':');
}

// Unset writes nothing, but a set empty text is still written, as in "plate":"", so the two stay
// distinct in the JSON.
void opt_text(std::string& out, std::string_view name, const std::optional<std::string>& v) {
    if (!v) return;
    key(out, name);
    util::json::write_string(out, *v);
}

void opt_int(std::string& out, std::string_view name, const std::optional<int32_t>& v) {
    if (!v) return;
    key(out, name);
    out += fmt::format("{}", *v);
}

util::Status check_text(const std::optional<std::string>& v, std::string_view name) {
    if (v && !util::utf8::is_valid(*v)) return util::fail("`{}` is not valid UTF-8", name);
    return {};
}

}  // namespace

// Without a uuid there is no problem, even when a label is given. The status is set only for a
// reopening; otherwise to_json omits it, so uuid "p1" with label "Brakes" becomes
// {"clientUuid":"p1","label":"Brakes"}.
std::optional<ProblemPayload> ProblemPayload::from_current_case(const std::optional<std::string>& problem_uuid,
                                                                const std::optional<std::string>& label,
                                                                bool reopen_problem) {
    if (!problem_uuid) return std::nullopt;
    ProblemPayload p;
    p.client_uuid = *problem_uuid;
    p.label = label;
    if (reopen_problem) p.status = "open";
    return p;
}

util::Result<std::string> CasePayload::to_json() const {
    // Texts must be UTF-8 to make a JSON text; an annotation must be one JSON value.
    QRV_TRY(check_text(client_uuid, "clientUuid"));
    QRV_TRY(check_text(status, "status"));
    // The annotations are pasted into the output as they are. Without this check a text such as
    // 1,"kind":"x" would add a second "kind" member to its capture.
    for (const CapturePayload& c : captures) {
        if (c.annotations && !util::json::parse_strict(*c.annotations, kPayloadMaxDepth)) {
            return util::fail("capture {}: annotations are not one JSON value", c.client_uuid);
        }
    }
    std::string out = "{\"clientUuid\":";
    util::json::write_string(out, client_uuid);
    key(out, "status");
    util::json::write_string(out, status);
    opt_text(out, "plate", plate);
    if (problem) {
        key(out, "problem");
        out += "{\"clientUuid\":";
        util::json::write_string(out, problem->client_uuid);
        opt_text(out, "label", problem->label);
        opt_text(out, "status", problem->status);
        out.push_back('}');
    }
    opt_text(out, "vehicleMake", vehicle_make);
    opt_text(out, "vehicleModel", vehicle_model);
    opt_text(out, "ownerName", owner_name);
    opt_int(out, "vehicleYear", vehicle_year);
    opt_int(out, "vehicleKm", vehicle_km);
    opt_text(out, "vehicleDistanceUnit", vehicle_distance_unit);
    opt_text(out, "symptom", symptom);
    opt_text(out, "conclusion", conclusion);
    opt_text(out, "scannerCodes", scanner_codes);
    opt_text(out, "capturedAt", captured_at);
    // Written even when there are no captures, as "captures":[], unlike the optional fields above.
    key(out, "captures");
    out.push_back('[');
    for (size_t i = 0; i < captures.size(); ++i) {
        const CapturePayload& c = captures[i];
        if (i != 0) out.push_back(',');
        out += "{\"clientUuid\":";
        util::json::write_string(out, c.client_uuid);
        key(out, "kind");
        util::json::write_string(out, c.kind);
        if (c.annotations) {
            key(out, "annotations");
            out += *c.annotations;
        }
        opt_text(out, "capturedAt", c.captured_at);
        out.push_back('}');
    }
    out += "]}";
    // Covers the whole text at once, since only clientUuid and status were checked by name; an
    // error found here does not say which field caused it.
    if (!util::utf8::is_valid(out)) return util::fail("payload text is not valid UTF-8");
    return out;
}

// The first field that fails ends the read, and no partial payload is returned. Callers treat a
// failure differently: read_case_outbox skips the file, while enqueue_case_payload takes it as
// nothing queued and writes the new payload in its place. A stricter rule here therefore affects
// files already queued.
util::Result<CasePayload> CasePayload::from_json(std::string_view text) {
    const Value v = QRV_TRY(util::json::parse_strict(text, kCaseShape, kPayloadMaxDepth));
    auto r = QRV_TRY(open_record(v, {"CasePayload", kCaseFields, kCaseFields.size() - 1}));
    auto opt = [&](size_t i) { return read_opt_text(r.field(i)); };
    CasePayload p;
    p.client_uuid = QRV_TRY(read_text(*QRV_TRY(required(r, 0, kCaseFields[0]))));
    p.status = QRV_TRY(read_text(*QRV_TRY(required(r, 1, kCaseFields[1]))));
    p.plate = QRV_TRY(opt(2));
    p.problem = QRV_TRY(read_problem(r.field(3)));
    p.vehicle_make = QRV_TRY(opt(4));
    p.vehicle_model = QRV_TRY(opt(5));
    p.owner_name = QRV_TRY(opt(6));
    p.vehicle_year = QRV_TRY(read_opt_int<int32_t>(r.field(7), "i32"));
    p.vehicle_km = QRV_TRY(read_opt_int<int32_t>(r.field(8), "i32"));
    p.vehicle_distance_unit = QRV_TRY(opt(9));
    p.symptom = QRV_TRY(opt(10));
    p.conclusion = QRV_TRY(opt(11));
    p.scanner_codes = QRV_TRY(opt(12));
    p.captured_at = QRV_TRY(opt(13));
    p.captures = QRV_TRY(read_list<CapturePayload>(r.field(14), read_capture));
    return p;
}

}  // namespace cases
