#pragma once
// Saving the canvas into the open case, the UI thread's half: a new capture appended to the
// open case, the change the save makes (saved_version.hpp), and the save job that does the slow
// rest on a worker (screenshot_save_job.hpp). Plus the payload builder and the drains shared with
// the editing of a diagnostic.

#include <cstdint>
#include <optional>
#include <string>

#include "app/cases/current_case.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "cases/model/case_fields.hpp"
#include "elements/drawing.hpp"
#include "interaction/geometry.hpp"
#include "platform/screen_capture.hpp"

namespace app {

[[nodiscard]] cases::CasePayload build_case_payload(std::string client_uuid, std::string plate,
                                                    std::optional<std::string> make, std::optional<std::string> model,
                                                    std::optional<std::string> owner, std::optional<int32_t> km,
                                                    std::string distance_unit, std::optional<std::string> symptom,
                                                    std::optional<std::string> conclusion,
                                                    std::optional<std::string> scanner_codes,
                                                    std::optional<cases::ProblemPayload> problem);

// Starts the vehicle, case and media drains on the worker "cases-upload-drain" for a payload just
// queued, so no request runs on the calling thread.
void start_upload_drains();

// How the canvas was shown in the last frame.
struct CanvasView {
    interaction::RectF canvas_rect;
    interaction::PointF canvas_origin;
    float canvas_scale = 1.0f;
};

struct SaveRequest {
    std::optional<platform::CapturedImage> screenshot;
    std::optional<platform::CapturedImage> background;
    bool updated = false;               // the messages of an update
    bool first_vector_capture = false;  // a capture without pictures into a case that has none
    // The capture's background is copied from a stored picture by its own job: a media id is
    // reserved for it although no background picture is given.
    bool reserve_background = false;
    // The fields of the open case the user changed in this save (the save form's); a capture
    // alone changes none.
    cases::CaseFields fields;
};

// What the UI thread prepared: the job to start and the ids of the new capture (empty when no
// capture was added).
struct PreparedSave {
    ScreenshotSaveJob job;
    std::string case_uuid;
    std::optional<std::string> capture_uuid;
    std::optional<std::string> background_media_uuid;
};

// Steps of the save on the open case: the new capture (with the drawing as its annotations and
// its authoring rectangle when the canvas is shown at scale 1 without a move), the change the job
// applies to the case as stored (saved_version.hpp) and the media records. `job` gets everything
// but what the App adds (senders, mirror, media store, font).
[[nodiscard]] PreparedSave prepare_save(CurrentCase& open_case, elements::DrawingState& drawing, SaveRequest request,
                                        const CanvasView& view);

// "save-case-updated-local" / "save-case-saved-local" under local-only storage, else
// "save-case-updated" / "save-case-queued".
[[nodiscard]] const char* save_message_id(bool local_only, bool updated);

}  // namespace app
