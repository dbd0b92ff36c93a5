#pragma once
// CurrentCase: the diagnostic open in this window, the application's working copy of it: the
// vehicle, the problem it belongs to, its texts, and the captures and video clips saved into it
// so far, following the store (follow_store.cpp). A save of the canvas appends a capture, which
// the save applies with the fields the user changed to the case as stored (saved_version.hpp);
// the capture strip sees it as the CaseDetail it converts to. It crosses a restart of the process
// inside the restart state, in a fixed JSON form: one object, keys in the field order below,
// absent optional values as null, lists always written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cases/model/case_detail.hpp"
#include "cases/model/case_fields.hpp"
#include "settings/settings.hpp"
#include "util/json.hpp"
#include "util/result.hpp"
#include "util/rfc3339.hpp"

namespace ui {
struct SaveCaseResult;
}

namespace app {

// One capture of the open case.
struct CaptureEntry {
    std::string capture_uuid;
    std::optional<std::string> media_uuid;             // its screenshot (media kind "screenshot")
    std::optional<std::string> background_media_uuid;  // its background picture; only with media_uuid
    std::optional<util::json::Value> annotations;      // the drawing when it was captured

    friend bool operator==(const CaptureEntry& a, const CaptureEntry& b);
};

// One video file or clip of the open case.
struct ClipRef {
    std::string media_uuid;    // the MP4 (media kind "video_clip")
    std::string capture_uuid;  // the case's video capture it is listed under
    std::optional<uint32_t> duration_ms;

    friend bool operator==(const ClipRef&, const ClipRef&) = default;
};

struct CurrentCase {
    std::string case_uuid;
    std::vector<CaptureEntry> captures;  // oldest first
    std::vector<ClipRef> clips;
    std::optional<std::string> video_capture_uuid;
    std::optional<std::string> problem_uuid;
    std::optional<std::string> problem_label;
    std::string plate;  // normalised
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> owner;
    std::optional<int32_t> km;
    settings::DistanceUnit distance_unit = settings::DistanceUnit::KM;
    std::optional<std::string> symptom;  // for a problem opened by this diagnostic, also its label
    std::optional<std::string> conclusion;
    std::optional<std::string> scanner_codes;
    std::optional<std::string> created_at;  // RFC 3339
    bool reopen_problem = false;  // the problem is resolved and saving this diagnostic reopens it
    bool vehicle_known = false;   // make, model and owner are then not sent with the diagnostic

    friend bool operator==(const CurrentCase&, const CurrentCase&) = default;

    // Whether some capture has `media_id` as its background picture.
    [[nodiscard]] bool has_background(const std::string& media_id) const {
        for (const CaptureEntry& c : captures) {
            if (c.background_media_uuid == media_id) return true;
        }
        return false;
    }
    // Whether one of the case's video clips has `media_id`.
    [[nodiscard]] bool has_clip(const std::string& media_id) const {
        for (const ClipRef& c : clips) {
            if (c.media_uuid == media_id) return true;
        }
        return false;
    }

    // The case record that stands for it (captures of kind "screenshot", the video capture and
    // the clips as "video" captures).
    [[nodiscard]] cases::CaseDetail to_case_detail() const;

    // Copies what the user changed in a confirmed save form into the case (vehicle, odometer,
    // notes; the complaint and the problem only when the form has them; a reopen request is never
    // cleared here). The fields the user left as the form showed them stay as they are.
    void apply_save_form(ui::SaveCaseResult form);
    // The fields `fields` of a confirmed save form copied into the case.
    void take_form_fields(ui::SaveCaseResult form, cases::CaseFields fields);
    // The fields of the case a confirmed save form changed, as apply_save_form takes them.
    [[nodiscard]] static cases::CaseFields form_changes(const ui::SaveCaseResult& form);

    // A new case from a confirmed save form: a new case id, a new problem id unless the form
    // chose one, the complaint as the problem's label, created now (`now_rfc3339`).
    [[nodiscard]] static CurrentCase from_save_result(ui::SaveCaseResult form, std::string now_rfc3339);

    // The JSON form. Reading takes keys in any order, skips unknown ones, refuses a repeated key,
    // a missing `case_uuid` or `plate` and a distance unit other than "KM" or "MI".
    void to_json(std::string& out) const;
    [[nodiscard]] static util::Result<CurrentCase> from_json(const util::json::Value& v);
    [[nodiscard]] static util::Result<CurrentCase> from_json_text(std::string_view text);
    // What the strict parser must keep of a CurrentCase object (annotations whole).
    [[nodiscard]] static const util::json::Shape& json_shape();
};

// "KM" or "MI".
[[nodiscard]] const char* distance_unit_text(settings::DistanceUnit unit);

// Now in UTC as RFC 3339 with the offset "+00:00" and as many fraction digits as needed (none
// when the fraction is zero): the form of a case's creation time and of its capture times.
[[nodiscard]] std::string utc_now_rfc3339();
[[nodiscard]] std::string rfc3339_plus_zero(const util::UtcDateTime& t);

// Writes a value of the strict parser back as compact JSON; numbers keep their written form.
void write_json_value(std::string& out, const util::json::Value& v);

}  // namespace app
