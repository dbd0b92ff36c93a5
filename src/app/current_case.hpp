#pragma once
// CurrentCase: the diagnostic open in this window. The case operations fill it when a case is
// opened or saved and drop it for a new blank one. The window title reads the vehicle and
// problem fields; the canvas reads the captures, whose background pictures may be its backdrop.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.hpp"

namespace app {

// One capture of the open case, as far as the canvas needs it.
struct CaptureEntry {
    std::string capture_id;
    std::optional<std::string> background_media_id;  // its background picture, when it has one
};

struct CurrentCase {
    std::string case_client_id;
    std::string plate;
    std::optional<std::string> model;
    std::optional<std::string> problem_label;
    std::optional<std::string> symptom;
    std::optional<std::string> created_at;  // RFC 3339
    std::optional<int32_t> km;
    settings::DistanceUnit distance_unit = settings::DistanceUnit::KM;
    std::vector<CaptureEntry> captures;  // in capture order
    std::vector<std::string> clip_media_ids;  // the media ids of the case's video clips

    // Whether some capture has `media_id` as its background picture.
    [[nodiscard]] bool has_background(const std::string& media_id) const {
        for (const CaptureEntry& c : captures) {
            if (c.background_media_id == media_id) return true;
        }
        return false;
    }
    // Whether one of the case's video clips has `media_id`.
    [[nodiscard]] bool has_clip(const std::string& media_id) const {
        for (const std::string& id : clip_media_ids) {
            if (id == media_id) return true;
        }
        return false;
    }
};

}  // namespace app
