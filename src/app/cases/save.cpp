#include "app/cases/save.hpp"

#include <array>
#include <thread>

#include "cases/sync/case_drain.hpp"
#include "cases/sync/media_drain.hpp"
#include "cases/sync/vehicle_ops.hpp"
#include "util/background_job.hpp"
#include "util/uuid.hpp"

namespace app {

namespace {

// The drawing as a value of the strict parser, through its own text form; none when it does
// not serialise.
std::optional<util::json::Value> drawing_value(const elements::DrawingState& drawing) {
    std::string text;
    try {
        drawing.to_json(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto v = util::json::parse_strict(text, 512);
    if (!v) return std::nullopt;
    return std::move(*v);
}

std::optional<std::string> drawing_text(const elements::DrawingState& drawing) {
    std::string text;
    try {
        drawing.to_json(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return text;
}

cases::MediaMeta image_meta(std::string media_id, const std::string& case_uuid, const std::string& capture_uuid,
                            std::string kind) {
    return {std::move(media_id), case_uuid, capture_uuid, std::move(kind), "image/png", std::nullopt};
}

}  // namespace

cases::CasePayload build_case_payload(std::string client_uuid, std::string plate, std::optional<std::string> make,
                                      std::optional<std::string> model, std::optional<std::string> owner,
                                      std::optional<int32_t> km, std::string distance_unit,
                                      std::optional<std::string> symptom, std::optional<std::string> conclusion,
                                      std::optional<std::string> scanner_codes,
                                      std::optional<cases::ProblemPayload> problem) {
    cases::CasePayload p;
    p.client_uuid = std::move(client_uuid);
    p.status = "saved";
    p.plate = std::move(plate);
    p.problem = std::move(problem);
    p.vehicle_make = std::move(make);
    p.vehicle_model = std::move(model);
    p.owner_name = std::move(owner);
    p.vehicle_km = km;
    p.vehicle_distance_unit = std::move(distance_unit);
    p.symptom = std::move(symptom);
    p.conclusion = std::move(conclusion);
    p.scanner_codes = std::move(scanner_codes);
    p.captured_at = utc_now_rfc3339();
    return p;
}

void start_upload_drains() {
    // A thread that cannot start leaves the payload queued for the next drain run. The media
    // drain sends an item only once its case is delivered, and the save's own media drain may
    // have run before that: one more media pass follows the case drain, so the pictures do not
    // wait for the next trigger.
    std::thread drains = util::spawn_named("cases-upload-drain", [] {
        cases::sync::drain_vehicle_outbox();
        cases::sync::drain_case_outbox();
        cases::sync::drain_media_outbox();
    });
    if (drains.joinable()) drains.detach();
}

const char* save_message_id(bool local_only, bool updated) {
    if (local_only) return updated ? "save-case-updated-local" : "save-case-saved-local";
    return updated ? "save-case-updated" : "save-case-queued";
}

PreparedSave prepare_save(CurrentCase& c, elements::DrawingState& drawing, SaveRequest request,
                          const CanvasView& view) {
    PreparedSave out;
    out.case_uuid = c.case_uuid;
    WindowSave& save = out.job.save;
    save.fields = request.fields;
    save.vehicle_known = c.vehicle_known;
    save.reopen_problem = c.reopen_problem;

    const bool images = request.screenshot.has_value();
    const bool add_capture = images || (request.first_vector_capture && c.captures.empty());
    if (!add_capture) {
        save.mine = c.to_case_detail();
        return out;
    }

    const std::string capture_uuid = util::new_uuid_v4();
    const std::string shot_id = util::new_uuid_v4();
    const std::string background_id = util::new_uuid_v4();
    CaptureEntry entry;
    entry.capture_uuid = capture_uuid;
    const bool background = images && (request.background.has_value() || request.reserve_background);
    if (images) entry.media_uuid = shot_id;
    if (background) entry.background_media_uuid = background_id;

    // Unzoomed and unmoved (drawing coordinates are screen points): the drawing was authored in
    // the canvas as it is now, which lets a later view fit it to its picture at any size.
    const interaction::RectF& r = view.canvas_rect;
    if (view.canvas_scale == 1.0f && view.canvas_origin.x == 0.0f && view.canvas_origin.y == 0.0f &&
        r.max.x - r.min.x > 0 && r.max.y - r.min.y > 0) {
        drawing.authoring_canvas_rect = std::array<float, 4>{r.min.x, r.min.y, r.max.x - r.min.x, r.max.y - r.min.y};
    }
    // Stored with every highlight off: a highlight shows what the pointer was on, not a change.
    const elements::DrawingState stored = drawing.without_highlights();
    entry.annotations = drawing_value(stored);
    c.captures.push_back(std::move(entry));
    save.capture_uuid = capture_uuid;
    save.sent_capture = cases::CapturePayload{capture_uuid, "screenshot", drawing_text(stored), utc_now_rfc3339()};

    if (images) {
        out.job.screenshot_meta = image_meta(shot_id, c.case_uuid, capture_uuid, "screenshot");
        std::vector<std::string> incoming{shot_id};
        if (request.background) {
            out.job.background_meta = image_meta(background_id, c.case_uuid, capture_uuid, "background");
            incoming.push_back(background_id);
        }
        // The capture names them from now on, before the job has stored them.
        out.job.incoming = cases::media::hold_incoming(std::move(incoming));
    }
    out.job.screenshot = std::move(request.screenshot);
    out.job.background = std::move(request.background);
    save.mine = c.to_case_detail();
    out.capture_uuid = capture_uuid;
    if (background) out.background_media_uuid = background_id;
    return out;
}

}  // namespace app
