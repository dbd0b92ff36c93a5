#include "app/cases/open.hpp"

#include <nlohmann/json.hpp>

#include "cases/distance_unit.hpp"
#include "cases/text_trim.hpp"
#include "util/json.hpp"

namespace app {

namespace {

constexpr std::string_view kLocalCasePrefix = "local-d-";

// The label a problem's row holds now: a rename changes the row, not the records cached before it.
std::optional<std::string> current_problem_label(cases::mirror::MirrorConnection& c, std::string_view problem_uuid) {
    auto st = cases::mirror::Statement::prepare(
        c, "SELECT label FROM problems WHERE client_uuid = ?1 AND label IS NOT NULL LIMIT 1");
    if (!st) return std::nullopt;
    st->bind(1, problem_uuid);
    auto row = st->step();
    if (!row || !*row) return std::nullopt;
    auto label = st->opt_text(0);
    return label ? *label : std::nullopt;
}

std::optional<cases::CaseDetail> read_detail(cases::mirror::MirrorConnection& c, std::string_view id) {
    namespace m = cases::mirror;
    const bool by_uuid = id.starts_with(kLocalCasePrefix);
    auto st = m::Statement::prepare(c, by_uuid ? "SELECT detail_json, external_id FROM case_details WHERE case_client_uuid = ?1"
                                               : "SELECT detail_json FROM case_details WHERE external_id = ?1");
    if (!st) return std::nullopt;
    st->bind(1, by_uuid ? id.substr(kLocalCasePrefix.size()) : id);
    auto row = st->step();
    if (!row || !*row) return std::nullopt;
    auto json = st->text(0);
    if (!json) return std::nullopt;
    auto detail = cases::CaseDetail::from_json(*json);
    if (!detail) return std::nullopt;
    if (by_uuid) {
        auto external = st->opt_text(1);
        if (!external) return std::nullopt;
        detail->external_id = external->value_or("");
    } else {
        // The stored detail may predate its delivery: the row's server id is the one it was
        // found by.
        detail->external_id = std::string(id);
    }
    if (detail->problem_client_uuid) {
        if (auto label = current_problem_label(c, *detail->problem_client_uuid)) detail->problem_label = std::move(label);
    }
    return std::move(*detail);
}

std::optional<util::json::Value> tree_value(const cases::JsonTree& tree) {
    std::string text;
    tree.write(text);
    auto v = util::json::parse_strict(text, 512);
    if (!v) return std::nullopt;
    return std::move(*v);
}

std::optional<std::string> first_media(const cases::CaseCaptureDetail& c, std::string_view kind) {
    for (const cases::MediaRef& m : c.media) {
        if (m.kind == kind) return m.client_uuid;
    }
    return std::nullopt;
}

}  // namespace

std::optional<cases::CaseDetail> find_case_detail(const cases::mirror::SharedConnection& mirror, std::string_view id) {
    if (!mirror) return std::nullopt;
    std::lock_guard lock(mirror->mutex);
    if (!mirror->connection.is_open()) return std::nullopt;
    return read_detail(mirror->connection, id);
}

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
        if (capture.kind == "video" && !c.video_capture_uuid) c.video_capture_uuid = capture.client_uuid;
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
    c.distance_unit = cases::is_miles(d.vehicle_distance_unit) ? settings::DistanceUnit::MI : settings::DistanceUnit::KM;
    c.symptom = d.symptom;
    c.conclusion = d.conclusion;
    c.scanner_codes = d.scanner_codes;
    c.created_at = d.created_at;
    c.reopen_problem = false;
    c.vehicle_known = true;
    return c;
}

std::optional<elements::DrawingState> drawing_from_annotations(std::string_view text) {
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
    for (auto it = detail.captures.rbegin(); it != detail.captures.rend(); ++it) {
        if (it->kind != "screenshot" || !it->annotations) continue;
        std::string text;
        it->annotations->write(text);
        return drawing_from_annotations(text).value_or(elements::DrawingState::empty());
    }
    return elements::DrawingState::empty();
}

}  // namespace app
