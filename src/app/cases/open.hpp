#pragma once
// Opening a diagnostic: its cached record in the mirror, and what of it becomes the open case
// and the drawing on the canvas.

#include <optional>
#include <string_view>

#include "app/cases/current_case.hpp"
#include "cases/mirror/connection.hpp"
#include "cases/model/case_detail.hpp"
#include "elements/drawing.hpp"

namespace app {

// A diagnostic id naming a row that exists only on this computer.
[[nodiscard]] inline bool is_local_id(std::string_view id) { return id.starts_with("local-"); }

// The cached record of a diagnostic: "local-d-" + client uuid looks the row up by its client
// uuid (its server id, when the row has one, replaces the record's externalId; none leaves it
// empty), any other id by the server id. No row, a failed query or an unreadable record: none.
// The problem's label is the one its row in the mirror holds, when there is one. Holds the
// mirror's lock for the queries.
[[nodiscard]] std::optional<cases::CaseDetail> find_case_detail(const cases::mirror::SharedConnection& mirror,
                                                               std::string_view id);

// The open case a record stands for: its screenshot captures, its clips, the first "video"
// capture, the vehicle and the problem.
[[nodiscard]] CurrentCase current_case_from_detail(const cases::CaseDetail& detail);

// The open case `open` after the store's version `stored` of it: its vehicle, odometer, texts and
// problem and its capture and clip lists as stored; what this window alone knows (whether a save
// reopens the problem, whether the vehicle was known when the case was filled) stays.
[[nodiscard]] CurrentCase follow_stored_version(const CurrentCase& open, const cases::CaseDetail& stored);

// The drawing a capture's annotations (JSON text) hold; nothing when they do not read as one.
[[nodiscard]] std::optional<elements::DrawingState> drawing_from_annotations(std::string_view text);

// The drawing of the newest screenshot capture that has annotations; the empty drawing when
// there is none or its annotations do not read (older captures are not tried then).
[[nodiscard]] elements::DrawingState loaded_drawing(const cases::CaseDetail& detail);

}  // namespace app
