#include "ui/settings/writeback.hpp"

#include <utility>

namespace ui::settings_writeback {

namespace {

// Assigns only when the values differ: the logo text may be megabytes, and live apply runs
// in every frame.
template <class T>
void assign(T& to, const T& from) {
    if (!(to == from)) to = from;
}

settings::CaseStorageMode mode_or_cloud(const std::optional<settings::CaseStorageMode>& m) {
    return m.value_or(settings::CaseStorageMode::CloudSync);
}

}  // namespace

void copy_live_fields(settings::Settings& to, const settings::Settings& from) {
    // General
    assign(to.locale, from.locale);
    assign(to.user_name, from.user_name);
    assign(to.pressure_unit, from.pressure_unit);
    assign(to.atmospheric_pressure, from.atmospheric_pressure);
    assign(to.transducer_type, from.transducer_type);
    // Appearance
    assign(to.background_transparency_perc, from.background_transparency_perc);
    assign(to.update_gif, from.update_gif);
    assign(to.primary_rulers_color, from.primary_rulers_color);
    assign(to.secondary_rulers_color, from.secondary_rulers_color);
    assign(to.primary_reluctor_wheel_markers_color, from.primary_reluctor_wheel_markers_color);
    assign(to.intermediate_reluctor_wheel_markers_color, from.intermediate_reluctor_wheel_markers_color);
    assign(to.logo_base64, from.logo_base64);
    // Recording
    assign(to.recording_fps, from.recording_fps);
    assign(to.recording_max_duration_minutes, from.recording_max_duration_minutes);
    assign(to.recording_quality_preset, from.recording_quality_preset);
    assign(to.recording_hw_accel, from.recording_hw_accel);
    // Advanced
    assign(to.force_software_renderer, from.force_software_renderer);
    assign(to.recording_overlay_capturable, from.recording_overlay_capturable);
}

SaveChanges save_fields(settings::Settings& global, const settings::Settings& working,
                        const settings::Settings& snapshot) {
    SaveChanges c;
    c.locale = working.locale != snapshot.locale;
    c.storage_mode = working.case_storage_mode.has_value() &&
                     *working.case_storage_mode != mode_or_cloud(snapshot.case_storage_mode);
    c.video_cap = working.video_cache_cap_bytes != snapshot.video_cache_cap_bytes;
    copy_live_fields(global, working);
    // The two saved-only fields are written when the user changed them here, so a value another
    // thread stored meanwhile stays otherwise. A real change of the mode waits for the storage
    // switch; CloudSync chosen over none is stored.
    if (c.video_cap) global.video_cache_cap_bytes = working.video_cache_cap_bytes;
    if (!c.storage_mode && working.case_storage_mode != snapshot.case_storage_mode) {
        global.case_storage_mode = working.case_storage_mode;
    }
    return c;
}

}  // namespace ui::settings_writeback
