// The JSON form of the open case inside the restart state.

#include "app/cases/current_case.hpp"

#include "elements/json_rules.hpp"

namespace app {

namespace {

namespace jr = elements::json_rules;
using util::Result;
using util::json::Kind;
using util::json::Value;

// The position of each name is its index in CaseField below, which from_json and json_shape use to
// reach the field. A new field needs an entry at the same place in both, plus a line in to_json
// and one in from_json.
constexpr std::string_view kCaseFields[] = {
    "case_uuid", "captures", "clips",    "video_capture_uuid", "problem_uuid",  "problem_label",
    "plate",     "make",     "model",    "owner",              "km",            "distance_unit",
    "symptom",   "conclusion", "scanner_codes", "created_at",  "reopen_problem", "vehicle_known",
};
constexpr jr::RecordShape kCaseShape{"CurrentCase", kCaseFields};
// read_capture reads these by the positions 0 to 3, and json_shape singles out position 3, so
// reordering the names means changing both.
constexpr std::string_view kCaptureFields[] = {"capture_uuid", "media_uuid", "background_media_uuid", "annotations"};
constexpr jr::RecordShape kCaptureShape{"CaptureEntry", kCaptureFields};
// read_clip reads these by the positions 0 to 2.
constexpr std::string_view kClipFields[] = {"media_uuid", "capture_uuid", "duration_ms"};
constexpr jr::RecordShape kClipShape{"ClipRef", kClipFields};
// read_unit casts the position found here to DistanceUnit, so KM must have the value 0 and MI the
// value 1. The names must also match what distance_unit_text writes.
constexpr std::string_view kUnitNames[] = {"KM", "MI"};

// Unscoped, so that its values serve directly as indexes; it is separate from cases::CaseField,
// which names the fields of a save form.
enum CaseField : size_t {
    kCaseUuid, kCaptures, kClips, kVideo, kProblem, kProblemLabel, kPlate, kMake, kModel, kOwner, kKm, kUnit,
    kSymptom, kConclusion, kScanner, kCreated, kReopen, kKnown,
};

// Decides on the comma from the last character written: after '{' the key is the first of its
// object, otherwise a comma goes before it. `out` must therefore not be empty, and the opening
// brace has to be written before the first key. After `{"case_uuid":"a"` the next key gives
// `,"captures":`.
void write_key(std::string& out, std::string_view key) {
    if (out.back() != '{') out += ',';
    util::json::write_string(out, key);
    out += ':';
}

// An absent value becomes null while an empty string stays "", so the two remain distinct in the
// text.
void write_text(std::string& out, const std::optional<std::string>& s) {
    if (s) {
        util::json::write_string(out, *s);
    } else {
        out += "null";
    }
}

Result<std::string> read_text(const Value& v) { return jr::read_string(v); }

// Takes the value as it is, whatever its kind, since a drawing is carried along without being
// interpreted here.
Result<Value> read_any(const Value& v) { return v; }

// Only the capture's own id is required; a missing screenshot, background or drawing leaves that
// member empty.
Result<CaptureEntry> read_capture(const Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kCaptureShape));
    CaptureEntry e;
    e.capture_uuid = QRV_TRY(f.required<std::string>(0, read_text));
    e.media_uuid = QRV_TRY(f.optional<std::string>(1, read_text));
    e.background_media_uuid = QRV_TRY(f.optional<std::string>(2, read_text));
    e.annotations = QRV_TRY(f.optional<Value>(3, read_any));
    return e;
}

// Both ids are required, because a clip is placed by its capture id; the duration may be absent.
Result<ClipRef> read_clip(const Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kClipShape));
    ClipRef c;
    c.media_uuid = QRV_TRY(f.required<std::string>(0, read_text));
    c.capture_uuid = QRV_TRY(f.required<std::string>(1, read_text));
    c.duration_ms = QRV_TRY(f.optional<uint32_t>(2, jr::read_u32));
    return c;
}

Result<settings::DistanceUnit> read_unit(const Value& v) {
    // Checked first so that a value of another kind gets an error naming the two accepted texts.
    if (v.kind != Kind::String) return std::unexpected(jr::invalid_type(v, "\"KM\" or \"MI\""));
    const size_t i = QRV_TRY(jr::read_unit_variant(v, kUnitNames));
    return static_cast<settings::DistanceUnit>(i);
}

// Lists are never null in the written form; a null list reads as empty like a missing one.
template <class T, class F>
Result<std::vector<T>> read_list_or_empty(const jr::RecordFields& f, size_t index, F read) {
    // The lambda binds the element reader, giving `optional` the one-argument reader it calls for
    // the whole list.
    auto list = QRV_TRY(f.optional<std::vector<T>>(index, [&](const Value& v) { return jr::read_list<T>(v, read); }));
    return list ? std::move(*list) : std::vector<T>{};
}

}  // namespace

// Appends to `out` and calls itself for nested values. Both the restart state and the comparison
// of two captures rely on it, so a change in what it writes also changes when drawings count as
// equal.
void write_json_value(std::string& out, const Value& v) {
    switch (v.kind) {
        case Kind::Null: out += "null"; break;
        case Kind::Bool: jr::write_bool(out, v.b); break;
        case Kind::Int: jr::write_int(out, v.i); break;
        case Kind::UInt: jr::write_uint(out, v.u); break;
        // These carry their number as text, which is copied unchanged so that no digits are lost
        // by conversion.
        case Kind::BigInt:
        case Kind::Float: out += v.s; break;
        case Kind::String: util::json::write_string(out, v.s); break;
        case Kind::Array:
            out += '[';
            for (size_t i = 0; i < v.items.size(); ++i) {
                if (i > 0) out += ',';
                write_json_value(out, v.items[i]);
            }
            out += ']';
            break;
        case Kind::Object:
            out += '{';
            // Members keep the order they have in the value; they are not sorted.
            for (size_t i = 0; i < v.members.size(); ++i) {
                if (i > 0) out += ',';
                util::json::write_string(out, v.members[i].first);
                out += ':';
                write_json_value(out, v.members[i].second);
            }
            out += '}';
            break;
    }
}

// Appends one object to `out`, which may already hold text. The keys are literals here, so they
// must be kept equal to the names in kCaseFields, or from_json won't find them.
void CurrentCase::to_json(std::string& out) const {
    out += '{';
    write_key(out, "case_uuid");
    util::json::write_string(out, case_uuid);
    write_key(out, "captures");
    out += '[';
    for (size_t i = 0; i < captures.size(); ++i) {
        const CaptureEntry& e = captures[i];
        // write_key separates only the keys within an object, so the comma between list elements
        // is written here. The '{' that follows then keeps the element's first key free of one.
        if (i > 0) out += ',';
        out += '{';
        write_key(out, "capture_uuid");
        util::json::write_string(out, e.capture_uuid);
        write_key(out, "media_uuid");
        write_text(out, e.media_uuid);
        write_key(out, "background_media_uuid");
        write_text(out, e.background_media_uuid);
        write_key(out, "annotations");
        // The drawing is embedded as JSON, not as a quoted string; an absent one and one that is
        // itself a JSON null both come out as null.
        if (e.annotations) {
            write_json_value(out, *e.annotations);
        } else {
            out += "null";
        }
        out += '}';
    }
    out += ']';
    write_key(out, "clips");
    out += '[';
    for (size_t i = 0; i < clips.size(); ++i) {
        if (i > 0) out += ',';
        out += '{';
        write_key(out, "media_uuid");
        util::json::write_string(out, clips[i].media_uuid);
        write_key(out, "capture_uuid");
        util::json::write_string(out, clips[i].capture_uuid);
        write_key(out, "duration_ms");
        jr::write_optional(out, clips[i].duration_ms, [](std::string& o, uint32_t d) { jr::write_uint(o, d); });
        out += '}';
    }
    out += ']';
    write_key(out, "video_capture_uuid");
    write_text(out, video_capture_uuid);
    write_key(out, "problem_uuid");
    write_text(out, problem_uuid);
    write_key(out, "problem_label");
    write_text(out, problem_label);
    write_key(out, "plate");
    util::json::write_string(out, plate);
    write_key(out, "make");
    write_text(out, make);
    write_key(out, "model");
    write_text(out, model);
    write_key(out, "owner");
    write_text(out, owner);
    write_key(out, "km");
    jr::write_optional(out, km, [](std::string& o, int32_t v) { jr::write_int(o, v); });
    write_key(out, "distance_unit");
    util::json::write_string(out, distance_unit_text(distance_unit));
    write_key(out, "symptom");
    write_text(out, symptom);
    write_key(out, "conclusion");
    write_text(out, conclusion);
    write_key(out, "scanner_codes");
    write_text(out, scanner_codes);
    write_key(out, "created_at");
    write_text(out, created_at);
    write_key(out, "reopen_problem");
    jr::write_bool(out, reopen_problem);
    write_key(out, "vehicle_known");
    jr::write_bool(out, vehicle_known);
    out += '}';
}

// Fields are fetched by index, so the order of the keys in the text doesn't matter. The case is
// returned only once all its fields have been read.
Result<CurrentCase> CurrentCase::from_json(const Value& v) {
    auto f = QRV_TRY(jr::RecordFields::open(v, kCaseShape));
    CurrentCase c;
    c.case_uuid = QRV_TRY(f.required<std::string>(kCaseUuid, read_text));
    c.captures = QRV_TRY(read_list_or_empty<CaptureEntry>(f, kCaptures, read_capture));
    c.clips = QRV_TRY(read_list_or_empty<ClipRef>(f, kClips, read_clip));
    c.video_capture_uuid = QRV_TRY(f.optional<std::string>(kVideo, read_text));
    c.problem_uuid = QRV_TRY(f.optional<std::string>(kProblem, read_text));
    c.problem_label = QRV_TRY(f.optional<std::string>(kProblemLabel, read_text));
    c.plate = QRV_TRY(f.required<std::string>(kPlate, read_text));
    c.make = QRV_TRY(f.optional<std::string>(kMake, read_text));
    c.model = QRV_TRY(f.optional<std::string>(kModel, read_text));
    c.owner = QRV_TRY(f.optional<std::string>(kOwner, read_text));
    c.km = QRV_TRY(f.optional<int32_t>(kKm, jr::read_i32));
    // A missing unit reads as KM, the same default a newly constructed CurrentCase has; the two
    // flags below likewise fall back to false.
    c.distance_unit = QRV_TRY(f.defaulted<settings::DistanceUnit>(kUnit, settings::DistanceUnit::KM, read_unit));
    c.symptom = QRV_TRY(f.optional<std::string>(kSymptom, read_text));
    c.conclusion = QRV_TRY(f.optional<std::string>(kConclusion, read_text));
    c.scanner_codes = QRV_TRY(f.optional<std::string>(kScanner, read_text));
    c.created_at = QRV_TRY(f.optional<std::string>(kCreated, read_text));
    c.reopen_problem = QRV_TRY(f.defaulted<bool>(kReopen, false, jr::read_bool));
    c.vehicle_known = QRV_TRY(f.defaulted<bool>(kKnown, false, jr::read_bool));
    return c;
}

// The shapes are static because they refer to one another by address and the caller gets a
// reference. They are built from the inside out: clip and capture, then their lists, then the
// case.
const util::json::Shape& CurrentCase::json_shape() {
    static constexpr auto clip_fields = util::json::scalar_fields(kClipFields);
    static constexpr util::json::Shape clip = util::json::record_shape(clip_fields);
    static constexpr util::json::Shape clip_list = util::json::list_shape(clip);
    static const auto capture_fields = [] {
        auto out = util::json::scalar_fields(kCaptureFields);
        out[3].shape = nullptr;  // the drawing, kept whole
        return out;
    }();
    static const util::json::Shape capture = util::json::record_shape(capture_fields);
    static const util::json::Shape capture_list = util::json::list_shape(capture);
    static const auto fields = [] {
        auto out = util::json::scalar_fields(kCaseFields);
        // The two lists replace the scalar shape these entries start with, so that their records
        // are parsed by their own fields.
        out[kCaptures].shape = &capture_list;
        out[kClips].shape = &clip_list;
        return out;
    }();
    static const util::json::Shape shape = util::json::record_shape(fields);
    return shape;
}

// The shape decides what the parser keeps, so a field has to be in the name lists above before
// from_json can see it.
Result<CurrentCase> CurrentCase::from_json_text(std::string_view text) {
    auto root = QRV_TRY(util::json::parse_strict(text, json_shape()));
    return from_json(root);
}

}  // namespace app
