/*
 * Reduces a case version to short hashes that can be compared without keeping its contents. The
 * case's own fields go through Fields and mark_of, whether they come from a payload, a listed
 * diagnostic or a full record, so equal values give equal marks from each source. Drawings are
 * read into a JsonTree, written canonically and hashed by tree_mark. VersionMark joins both kinds,
 * travels as JSON, and shown_by recomputes the marks of a fetched copy to compare them.
 */
#include "cases/sync/version_mark.hpp"

#include <cmath>

#include <fmt/format.h>

#include "util/siphash.hpp"

namespace cases::sync {
namespace {

namespace json = util::json;

// The version_mark overloads fill this by position, and most members share one type, so a swapped
// order would still compile but give marks that no longer match.
struct Fields {
    std::optional<std::string> problem;
    std::optional<int32_t> km;
    std::optional<std::string> unit;
    std::optional<std::string> symptom;
    std::optional<std::string> conclusion;
    std::optional<std::string> codes;
};

// Appends one field: a present text as \x01, the text and \x1e, a missing or empty one as \x1e
// alone. The closing byte keeps positions apart: "a" followed by nothing gives 01 61 1e 1e, while
// nothing followed by "a" gives 1e 01 61 1e.
void add(std::string& out, const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        out += '\x01';
        out += *text;
    }
    out += '\x1e';
}

// Zero-padded, so a mark has the same length for every value: 42 becomes 000000000000002a.
std::string hex(uint64_t v) { return fmt::format("{:016x}", v); }

// The order of the fields and the bytes between them are part of the mark. Changing either makes
// marks already written out as JSON differ from newly computed ones.
std::string mark_of(const Fields& f) {
    std::string canonical;
    add(canonical, f.problem);
    // A distance of 0 is written as "0" and so differs from an absent distance.
    add(canonical, f.km ? std::optional<std::string>(std::to_string(*f.km)) : std::nullopt);
    add(canonical, f.unit);
    add(canonical, f.symptom);
    add(canonical, f.conclusion);
    add(canonical, f.codes);
    return hex(util::siphash13(canonical));
}

// A number by its value: an integral one as an integer, whatever form it was written in.
void write_number(std::string& out, double f) {
    // JSON has no form for infinity or NaN, so they are written as null.
    if (!std::isfinite(f)) {
        out += "null";
        return;
    }
    // Below 2^53 a double holds every integer exactly and the cast cannot overflow. So 3.0 is
    // written as 3, like the integer 3, and -0.0 as 0, while 0.5 falls through to the line below.
    if (std::trunc(f) == f && std::fabs(f) < 9007199254740992.0) {
        out += fmt::format("{}", static_cast<int64_t>(f));
        return;
    }
    out += fmt::format("{}", f);
}

// The canonical form of a drawing: members in key order (a JsonTree keeps them so), numbers by
// value, texts as JSON strings.
void write_canonical(std::string& out, const JsonTree& t) {
    switch (t.kind) {
        case JsonTree::Kind::Null: out += "null"; return;
        case JsonTree::Kind::Bool: out += t.b ? "true" : "false"; return;
        case JsonTree::Kind::UInt:
            // From 2^53 on the value goes through double, so an integer gets the same text as the
            // same number read as floating point. 9007199254740993, for example, is rounded to
            // 9007199254740992 first.
            if (t.u < (uint64_t{1} << 53)) out += fmt::format("{}", t.u);
            else write_number(out, static_cast<double>(t.u));
            return;
        case JsonTree::Kind::Int:
            if (t.i > -(int64_t{1} << 53)) out += fmt::format("{}", t.i);
            else write_number(out, static_cast<double>(t.i));
            return;
        case JsonTree::Kind::Float: write_number(out, t.f); return;
        case JsonTree::Kind::String: json::write_string(out, t.s); return;
        case JsonTree::Kind::Array:
            out += '[';
            for (size_t i = 0; i < t.items.size(); ++i) {
                if (i > 0) out += ',';
                write_canonical(out, t.items[i]);
            }
            out += ']';
            return;
        case JsonTree::Kind::Object:
            out += '{';
            for (size_t i = 0; i < t.members.size(); ++i) {
                if (i > 0) out += ',';
                json::write_string(out, t.members[i].first);
                out += ':';
                write_canonical(out, t.members[i].second);
            }
            out += '}';
            return;
    }
}

std::string tree_mark(const JsonTree& t) {
    std::string canonical;
    write_canonical(canonical, t);
    return hex(util::siphash13(canonical));
}

// The pointer leads into d.captures and holds only as long as that record is alive and unchanged.
const CaseCaptureDetail* capture_of(const CaseDetail& d, const std::string& uuid) {
    for (const CaseCaptureDetail& c : d.captures) {
        if (c.client_uuid == uuid) return &c;
    }
    return nullptr;
}

}  // namespace

std::string version_mark(const CasePayload& sent) {
    std::optional<std::string> problem;
    if (sent.problem) problem = sent.problem->client_uuid;
    return mark_of({problem, sent.vehicle_km, sent.vehicle_distance_unit, sent.symptom, sent.conclusion,
                    sent.scanner_codes});
}

// A listed diagnostic does not name its problem, so the caller passes the client uuid of the
// ProblemView that holds it.
std::string version_mark(const std::optional<std::string>& problem_client_uuid, const DiagnosticSummary& listed) {
    return mark_of({problem_client_uuid, listed.vehicle_km, listed.vehicle_distance_unit, listed.symptom,
                    listed.conclusion, listed.scanner_codes});
}

std::string version_mark(const CaseDetail& record) {
    return mark_of({record.problem_client_uuid, record.vehicle_km, record.vehicle_distance_unit, record.symptom,
                    record.conclusion, record.scanner_codes});
}

std::string drawing_mark(const std::optional<std::string>& annotations_text) {
    if (!annotations_text) return {};
    auto v = json::parse_strict(*annotations_text, 512);
    // Without a parsed tree there is no canonical form, so such a text matches only a
    // byte-identical one.
    if (!v) return hex(util::siphash13(*annotations_text));
    return tree_mark(JsonTree::from_value(*v));
}

std::string drawing_mark(const std::optional<JsonTree>& annotations) {
    if (!annotations) return {};
    return tree_mark(*annotations);
}

// Captures without a drawing are entered too, with an empty mark, so that shows_drawings still
// demands their presence. Should a uuid occur twice, the later capture wins.
DrawingMarks drawing_marks(const CasePayload& sent) {
    DrawingMarks out;
    for (const CapturePayload& c : sent.captures) out[c.client_uuid] = drawing_mark(c.annotations);
    return out;
}

DrawingMarks drawing_marks(const CaseDetail& record) {
    DrawingMarks out;
    for (const CaseCaptureDetail& c : record.captures) out[c.client_uuid] = drawing_mark(c.annotations);
    return out;
}

bool shows_drawings(const CaseDetail& copy, const DrawingMarks& carried) {
    for (const auto& [uuid, mark] : carried) {
        const CaseCaptureDetail* c = capture_of(copy, uuid);
        // A capture missing from the copy fails even when its carried mark is empty. With nothing
        // carried the loop does not run and the answer is true.
        if (c == nullptr || drawing_mark(c->annotations) != mark) return false;
    }
    return true;
}

VersionMark VersionMark::of(const CasePayload& sent) { return {version_mark(sent), drawing_marks(sent)}; }

VersionMark VersionMark::of(const CaseDetail& record) { return {version_mark(record), drawing_marks(record)}; }

// Looser than ==, which needs the same set of captures on both sides: here the copy may hold more
// of them than the mark lists.
bool VersionMark::shown_by(const CaseDetail& copy) const {
    return version_mark(copy) == fields && shows_drawings(copy, drawings);
}

// The map iterates in uuid order, so equal marks give the same text.
void write_drawing_marks(std::string& out, const DrawingMarks& drawings) {
    out += '{';
    bool first = true;
    for (const auto& [uuid, mark] : drawings) {
        if (!first) out += ',';
        first = false;
        json::write_string(out, uuid);
        out += ':';
        json::write_string(out, mark);
    }
    out += '}';
}

util::Result<DrawingMarks> drawing_marks_from_value(const json::Value& v) {
    if (v.kind != json::Kind::Object) return util::fail("drawing marks are not an object {}", v.where());
    DrawingMarks out;
    for (const auto& [uuid, mark] : v.members) out[uuid] = QRV_TRY(json::as_string(mark));
    return out;
}

// Appends to `out` rather than replacing it, so a mark can be embedded in a larger JSON text.
void VersionMark::write(std::string& out) const {
    out += "{\"fields\":";
    json::write_string(out, fields);
    out += ",\"drawings\":";
    write_drawing_marks(out, drawings);
    out += '}';
}

std::string VersionMark::to_json() const {
    std::string out;
    write(out);
    return out;
}

// `fields` is required. Missing or null `drawings` leave the map empty, and shown_by then judges
// by the fields alone.
util::Result<VersionMark> VersionMark::from_value(const json::Value& v) {
    if (v.kind != json::Kind::Object) return util::fail("a version mark is not an object {}", v.where());
    VersionMark m;
    const json::Value* fields = v.find("fields");
    if (fields == nullptr) return util::fail("missing field `fields`");
    m.fields = QRV_TRY_CTX(json::as_string(*fields), "`fields`");
    if (const json::Value* drawings = v.find("drawings"); drawings != nullptr && !drawings->is_null()) {
        m.drawings = QRV_TRY_CTX(drawing_marks_from_value(*drawings), "`drawings`");
    }
    return m;
}

util::Result<VersionMark> VersionMark::from_json(std::string_view text) {
    return from_value(QRV_TRY(json::parse_strict(text, 4)));
}

}  // namespace cases::sync
