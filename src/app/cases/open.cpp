/*
 * Reads a diagnostic's record from the local mirror and converts it into the state a window works
 * on. The lookup yields a record, from which one function builds the open case and another the
 * drawing; a third merges a newer stored record into a case already open. Apart from the lookup,
 * which locks the mirror, these are plain conversions without shared state. Unreadable annotations
 * give no drawing, or an empty one, instead of an error.
 */
#include "app/cases/open.hpp"

#include <nlohmann/json.hpp>

#include "cases/distance_unit.hpp"
#include "cases/mirror/edited_case.hpp"
#include "cases/text_trim.hpp"
#include "util/json.hpp"

namespace app {

namespace {

constexpr std::string_view kLocalCasePrefix = "local-d-";

// The case as the user last left it: the vehicle and the problem as their rows hold them, so
// that a save of the opened case never sends a plate or a label the user has changed since.
std::optional<cases::CaseDetail> read_detail(cases::mirror::MirrorConnection& c, std::string_view id) {
    namespace m = cases::mirror;
    // "local-d-abc" is looked up by the client uuid "abc"; an id without that prefix is used whole
    // as a server id.
    const bool by_uuid = id.starts_with(kLocalCasePrefix);
    m::EditedCaseLookup lookup(c, by_uuid ? m::EditedCaseLookup::Key::ClientUuid : m::EditedCaseLookup::Key::ServerId);
    auto found = lookup.by_id(by_uuid ? id.substr(kLocalCasePrefix.size()) : id);
    if (!found) return std::nullopt;
    return std::move(found->detail);
}

// Converts between two JSON types by writing the tree out as text and parsing it again; text that
// does not parse gives nothing.
std::optional<util::json::Value> tree_value(const cases::JsonTree& tree) {
    std::string text;
    tree.write(text);
    auto v = util::json::parse_strict(text, 512);
    if (!v) return std::nullopt;
    return std::move(*v);
}

// Takes the first match in stored order, so later media of the same kind are ignored.
std::optional<std::string> first_media(const cases::CaseCaptureDetail& c, std::string_view kind) {
    for (const cases::MediaRef& m : c.media) {
        if (m.kind == kind) return m.client_uuid;
    }
    return std::nullopt;
}

}  // namespace

std::optional<cases::CaseDetail> find_case_detail(const cases::mirror::SharedConnection& mirror, std::string_view id) {
    if (!mirror) return std::nullopt;
    // Held over the open check as well as the queries, so the connection cannot be closed between
    // the two by another holder of the lock.
    std::lock_guard lock(mirror->mutex);
    if (!mirror->connection.is_open()) return std::nullopt;
    return read_detail(mirror->connection, id);
}

// Only screenshots become capture entries, in the record's order, which makes the last entry the
// newest one for the callers that use back().
CurrentCase current_case_from_detail(const cases::CaseDetail& d) {
    CurrentCase c;
    c.case_uuid = d.client_uuid;
    for (const cases::CaseCaptureDetail& capture : d.captures) {
        if (capture.kind == "screenshot") {
            CaptureEntry e;
            e.capture_uuid = capture.client_uuid;
            e.media_uuid = first_media(capture, "screenshot");
            e.background_media_uuid = first_media(capture, "background");
            if (capture.annotations) e.annotations = tree_value(*capture.annotations);
            c.captures.push_back(std::move(e));
        }
        // The test on the uuid already set keeps the first video capture; later ones are passed
        // over.
        if (capture.kind == "video" && !c.video_capture_uuid) c.video_capture_uuid = capture.client_uuid;
        // Runs for captures of whatever kind, so a clip attached to a screenshot is listed too,
        // with the uuid of the capture that holds it.
        for (const cases::MediaRef& m : capture.media) {
            if (m.kind == "video_clip") c.clips.push_back({m.client_uuid, capture.client_uuid, m.duration_ms});
        }
    }
    c.problem_uuid = d.problem_client_uuid;
    c.problem_label = d.problem_label;
    c.plate = d.plate.value_or("");
    c.make = d.vehicle_make;
    c.model = d.vehicle_model;
    c.owner = d.owner_name;
    c.km = d.vehicle_km;
    // A unit not recognised as miles becomes kilometres.
    c.distance_unit = cases::is_miles(d.vehicle_distance_unit) ? settings::DistanceUnit::MI : settings::DistanceUnit::KM;
    c.symptom = d.symptom;
    c.conclusion = d.conclusion;
    c.scanner_codes = d.scanner_codes;
    c.created_at = d.created_at;
    // A record carries neither this nor the next flag, so a fresh open starts from these values;
    // follow_stored_version puts the window's own back.
    c.reopen_problem = false;
    c.vehicle_known = true;
    return c;
}

// Starts from the stored record and copies back what must survive, so a new field of CurrentCase
// known only to the window has to be added here or it is lost at each follow.
CurrentCase follow_stored_version(const CurrentCase& open, const cases::CaseDetail& stored) {
    CurrentCase next = current_case_from_detail(stored);
    next.reopen_problem = open.reopen_problem;
    next.vehicle_known = open.vehicle_known;
    // A stored version without a creation time does not erase the one already known.
    if (!next.created_at) next.created_at = open.created_at;
    return next;
}

std::optional<elements::DrawingState> drawing_from_annotations(std::string_view text) {
    // The false turns parse exceptions off; bad text comes back as a discarded value. The try
    // block below is for JSON that is well formed but of the wrong shape.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    try {
        auto drawing = elements::DrawingState::from_value(value);
        if (!drawing) return std::nullopt;
        return std::move(*drawing);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

elements::DrawingState loaded_drawing(const cases::CaseDetail& detail) {
    // Walks from the end. With an annotated screenshot A, a screenshot B without annotations and a
    // video, A is used; were B annotated but unreadable, the result would be the empty drawing.
    for (auto it = detail.captures.rbegin(); it != detail.captures.rend(); ++it) {
        if (it->kind != "screenshot" || !it->annotations) continue;
        std::string text;
        it->annotations->write(text);
        return drawing_from_annotations(text).value_or(elements::DrawingState::empty());
    }
    return elements::DrawingState::empty();
}

}  // namespace app
