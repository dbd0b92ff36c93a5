#pragma once
// What tells one version of a case apart as the cloud shows it.
//
// The fields mark: the client uuid of the problem the case is filed under and the diagnostic's
// own fields (distance and its unit, complaint, conclusion, scanner codes). A POST sets each of
// them, and the detail of the vehicle that files the case lists them, so the version a POST
// carried can be compared with what the cloud holds without fetching the case itself. The
// vehicle's plate is not part of it: a vehicle edit changes it for every case of the vehicle,
// whichever version each is. An empty text is no text.
//
// The drawing marks: each capture a version carries, by client uuid, with a mark of its drawing
// (empty for a capture without one). A POST carries the captures it adds or changes, and the
// cloud keeps the others as they were; the case's own detail (not the vehicle's) lists them. A
// drawing is compared in a canonical form (members in key order, numbers by value), so a cloud
// that writes the same drawing back in another form still shows the same version.

#include <map>
#include <optional>
#include <string>

#include "cases/model/case_detail.hpp"
#include "cases/model/json_tree.hpp"
#include "cases/sync/case_payload.hpp"
#include "cases/sync/vehicle_records.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace cases::sync {

// Sixteen hexadecimal digits: the fields mark.
[[nodiscard]] std::string version_mark(const CasePayload& sent);
[[nodiscard]] std::string version_mark(const std::optional<std::string>& problem_client_uuid,
                                       const DiagnosticSummary& listed);
[[nodiscard]] std::string version_mark(const CaseDetail& record);

// Capture client uuid -> the mark of its drawing.
using DrawingMarks = std::map<std::string, std::string>;

// Sixteen hexadecimal digits of a drawing's canonical form; empty for none. A text that does not
// read as JSON is marked by its bytes.
[[nodiscard]] std::string drawing_mark(const std::optional<std::string>& annotations_text);
[[nodiscard]] std::string drawing_mark(const std::optional<JsonTree>& annotations);

// The captures a payload carries; every capture of a record.
[[nodiscard]] DrawingMarks drawing_marks(const CasePayload& sent);
[[nodiscard]] DrawingMarks drawing_marks(const CaseDetail& record);

// Whether `copy` shows each capture of `carried` with the drawing it carried (captures the copy
// holds besides are not looked at).
[[nodiscard]] bool shows_drawings(const CaseDetail& copy, const DrawingMarks& carried);

// {"<capture>":"<mark>",…}, and back from such an object.
void write_drawing_marks(std::string& out, const DrawingMarks& drawings);
[[nodiscard]] util::Result<DrawingMarks> drawing_marks_from_value(const util::json::Value& v);

// One version: its fields mark and the drawings it is known to carry.
struct VersionMark {
    std::string fields;
    DrawingMarks drawings;

    friend bool operator==(const VersionMark&, const VersionMark&) = default;

    [[nodiscard]] static VersionMark of(const CasePayload& sent);
    [[nodiscard]] static VersionMark of(const CaseDetail& record);

    // The same fields, and each capture of `drawings` with its drawing.
    [[nodiscard]] bool shown_by(const CaseDetail& copy) const;

    // {"fields":"…","drawings":{"<capture>":"<mark>",…}}
    void write(std::string& out) const;
    [[nodiscard]] std::string to_json() const;
    [[nodiscard]] static util::Result<VersionMark> from_value(const util::json::Value& v);
    [[nodiscard]] static util::Result<VersionMark> from_json(std::string_view text);
};

}  // namespace cases::sync
