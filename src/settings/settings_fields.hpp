#pragma once
// The fields of Settings in file order, with what the reader takes when a key is missing.
// The writer, the reader and the merge of a save all walk this one list, so they cannot drift
// apart.

#include <optional>
#include <string_view>

#include "settings/settings.hpp"

namespace settings::detail {

// A missing key rejects the file.
struct Required {};
inline constexpr Required kRequired{};

// Calls `v(key, member, missing)` for every field in declaration order, `member` the pointer to
// it; `missing` is kRequired or the value a file without the key gives.
template <class V>
void for_each_member(V&& v) {
    constexpr Rgba8 kYellow{255, 255, 0, 255};
    constexpr Rgba8 kClear{0, 0, 0, 0};
    v("atmospheric_pressure", &Settings::atmospheric_pressure, kRequired);
    v("pressure_unit", &Settings::pressure_unit, kRequired);
    v("distance_unit", &Settings::distance_unit, DistanceUnit::KM);
    v("user_name", &Settings::user_name, kRequired);
    v("background_transparency_perc", &Settings::background_transparency_perc, kRequired);
    v("primary_rulers_color", &Settings::primary_rulers_color, kRequired);
    v("secondary_rulers_color", &Settings::secondary_rulers_color, kRequired);
    v("primary_reluctor_wheel_markers_color", &Settings::primary_reluctor_wheel_markers_color, kRequired);
    v("intermediate_reluctor_wheel_markers_color", &Settings::intermediate_reluctor_wheel_markers_color, kRequired);
    v("default_element_color", &Settings::default_element_color, kYellow);
    v("default_arrow_color", &Settings::default_arrow_color, kYellow);
    v("default_circle_color", &Settings::default_circle_color, kYellow);
    v("default_text_color", &Settings::default_text_color, kYellow);
    v("circles_color", &Settings::circles_color, kClear);
    v("text_color", &Settings::text_color, kClear);
    v("arrows_color", &Settings::arrows_color, kClear);
    v("text_size", &Settings::text_size, uint16_t{0});
    v("arrows_size", &Settings::arrows_size, uint16_t{0});
    v("ask_language_on_start", &Settings::ask_language_on_start, kRequired);
    v("locale", &Settings::locale, kRequired);
    v("logo_base64", &Settings::logo_base64, std::nullopt);
    v("logo_max_width", &Settings::logo_max_width, kRequired);
    v("logo_max_height", &Settings::logo_max_height, kRequired);
    v("logo_position_x", &Settings::logo_position_x, kRequired);
    v("logo_position_y", &Settings::logo_position_y, kRequired);
    v("last_save_directory", &Settings::last_save_directory, std::nullopt);
    v("update_gif", &Settings::update_gif, kRequired);
    v("transducer_type", &Settings::transducer_type, std::nullopt);  // unlike the record default ZXQ
    v("show_waves_animation_help_message", &Settings::show_waves_animation_help_message, kRequired);
    v("pw_color_power", &Settings::pw_color_power, std::nullopt);
    v("pw_color_exhaust", &Settings::pw_color_exhaust, std::nullopt);
    v("pw_color_intake", &Settings::pw_color_intake, std::nullopt);
    v("pw_color_compression", &Settings::pw_color_compression, std::nullopt);
    v("recording_fps", &Settings::recording_fps, uint8_t{30});
    v("recording_max_duration_minutes", &Settings::recording_max_duration_minutes, uint16_t{5});
    v("recording_quality_preset", &Settings::recording_quality_preset, RecordingQualityPreset::Small);
    v("recording_hw_accel", &Settings::recording_hw_accel, true);
    v("force_software_renderer", &Settings::force_software_renderer, false);
    v("recording_overlay_capturable", &Settings::recording_overlay_capturable, false);
    v("storage_used_bytes", &Settings::storage_used_bytes, std::nullopt);
    v("storage_quota_bytes", &Settings::storage_quota_bytes, std::nullopt);
    v("video_cache_cap_bytes", &Settings::video_cache_cap_bytes, uint64_t{2'147'483'648ull});
    v("seen_announcement_ids", &Settings::seen_announcement_ids, std::vector<std::string>{});
    v("acted_announcement_ids", &Settings::acted_announcement_ids, std::vector<std::string>{});
    v("last_announcement_check", &Settings::last_announcement_check, std::nullopt);
    v("dismissed_update_version", &Settings::dismissed_update_version, std::nullopt);
    v("last_update_check", &Settings::last_update_check, std::nullopt);
    v("beta_updates", &Settings::beta_updates, false);
    v("garage_sort", &Settings::garage_sort, GarageSort::CreatedAt);
    v("garage_sort_dir", &Settings::garage_sort_dir, SortDir::Asc);
    v("problem_sort", &Settings::problem_sort, ProblemSort::CreatedAt);
    v("problem_sort_dir", &Settings::problem_sort_dir, SortDir::Asc);
    v("strip_collapsed", &Settings::strip_collapsed, false);
    v("case_storage_mode", &Settings::case_storage_mode, std::nullopt);
}

// Calls `v(key, field, missing)` for every field of `s` in declaration order.
template <class S, class V>
void for_each_field(S& s, V&& v) {
    for_each_member([&](std::string_view key, auto member, const auto& missing) { v(key, s.*member, missing); });
}

}  // namespace settings::detail
