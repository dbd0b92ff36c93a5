#pragma once
// The fields of Settings in file order, with what the reader takes when a key is missing.
// The writer and the reader both walk this one list, so the two cannot drift apart.

#include <optional>
#include <string_view>

#include "settings/settings.hpp"

namespace settings::detail {

// A missing key rejects the file.
struct Required {};
inline constexpr Required kRequired{};

// Calls `v(key, field, missing)` for every field in declaration order; `missing` is kRequired
// or the value a file without the key gives.
template <class S, class V>
void for_each_field(S& s, V&& v) {
    constexpr Rgba8 kYellow{255, 255, 0, 255};
    constexpr Rgba8 kClear{0, 0, 0, 0};
    v("atmospheric_pressure", s.atmospheric_pressure, kRequired);
    v("pressure_unit", s.pressure_unit, kRequired);
    v("distance_unit", s.distance_unit, DistanceUnit::KM);
    v("user_name", s.user_name, kRequired);
    v("background_transparency_perc", s.background_transparency_perc, kRequired);
    v("primary_rulers_color", s.primary_rulers_color, kRequired);
    v("secondary_rulers_color", s.secondary_rulers_color, kRequired);
    v("primary_reluctor_wheel_markers_color", s.primary_reluctor_wheel_markers_color, kRequired);
    v("intermediate_reluctor_wheel_markers_color", s.intermediate_reluctor_wheel_markers_color, kRequired);
    v("default_element_color", s.default_element_color, kYellow);
    v("default_arrow_color", s.default_arrow_color, kYellow);
    v("default_circle_color", s.default_circle_color, kYellow);
    v("default_text_color", s.default_text_color, kYellow);
    v("circles_color", s.circles_color, kClear);
    v("text_color", s.text_color, kClear);
    v("arrows_color", s.arrows_color, kClear);
    v("text_size", s.text_size, uint16_t{0});
    v("arrows_size", s.arrows_size, uint16_t{0});
    v("ask_language_on_start", s.ask_language_on_start, kRequired);
    v("locale", s.locale, kRequired);
    v("logo_base64", s.logo_base64, std::nullopt);
    v("logo_max_width", s.logo_max_width, kRequired);
    v("logo_max_height", s.logo_max_height, kRequired);
    v("logo_position_x", s.logo_position_x, kRequired);
    v("logo_position_y", s.logo_position_y, kRequired);
    v("last_save_directory", s.last_save_directory, std::nullopt);
    v("update_gif", s.update_gif, kRequired);
    v("transducer_type", s.transducer_type, std::nullopt);  // unlike the record default ZXQ
    v("show_waves_animation_help_message", s.show_waves_animation_help_message, kRequired);
    v("pw_color_power", s.pw_color_power, std::nullopt);
    v("pw_color_exhaust", s.pw_color_exhaust, std::nullopt);
    v("pw_color_intake", s.pw_color_intake, std::nullopt);
    v("pw_color_compression", s.pw_color_compression, std::nullopt);
    v("recording_fps", s.recording_fps, uint8_t{30});
    v("recording_max_duration_minutes", s.recording_max_duration_minutes, uint16_t{5});
    v("recording_quality_preset", s.recording_quality_preset, RecordingQualityPreset::Small);
    v("recording_hw_accel", s.recording_hw_accel, true);
    v("force_software_renderer", s.force_software_renderer, false);
    v("recording_overlay_capturable", s.recording_overlay_capturable, false);
    v("storage_used_bytes", s.storage_used_bytes, std::nullopt);
    v("storage_quota_bytes", s.storage_quota_bytes, std::nullopt);
    v("video_cache_cap_bytes", s.video_cache_cap_bytes, uint64_t{2'147'483'648ull});
    v("seen_announcement_ids", s.seen_announcement_ids, std::vector<std::string>{});
    v("acted_announcement_ids", s.acted_announcement_ids, std::vector<std::string>{});
    v("last_announcement_check", s.last_announcement_check, std::nullopt);
    v("dismissed_update_version", s.dismissed_update_version, std::nullopt);
    v("last_update_check", s.last_update_check, std::nullopt);
    v("beta_updates", s.beta_updates, false);
    v("garage_sort", s.garage_sort, GarageSort::CreatedAt);
    v("garage_sort_dir", s.garage_sort_dir, SortDir::Asc);
    v("problem_sort", s.problem_sort, ProblemSort::CreatedAt);
    v("problem_sort_dir", s.problem_sort_dir, SortDir::Asc);
    v("strip_collapsed", s.strip_collapsed, false);
    v("case_storage_mode", s.case_storage_mode, std::nullopt);
}

}  // namespace settings::detail
