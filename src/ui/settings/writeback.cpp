#include "ui/settings/writeback.hpp"

#include <cstddef>
#include <optional>

namespace ui::settings_writeback {

namespace {

using settings::Settings;

// Calls `v(index, member)` for every live field, `member` the pointer to it.
template <class V>
constexpr void for_each_live_field(V&& v) {
    std::size_t i = 0;
    const auto field = [&](auto member) { v(i++, member); };
    // General
    field(&Settings::locale);
    field(&Settings::user_name);
    field(&Settings::pressure_unit);
    field(&Settings::atmospheric_pressure);
    field(&Settings::transducer_type);
    // Appearance
    field(&Settings::background_transparency_perc);
    field(&Settings::update_gif);
    field(&Settings::primary_rulers_color);
    field(&Settings::secondary_rulers_color);
    field(&Settings::primary_reluctor_wheel_markers_color);
    field(&Settings::intermediate_reluctor_wheel_markers_color);
    field(&Settings::logo_base64);
    // Recording
    field(&Settings::recording_fps);
    field(&Settings::recording_max_duration_minutes);
    field(&Settings::recording_quality_preset);
    field(&Settings::recording_hw_accel);
    // Advanced
    field(&Settings::force_software_renderer);
    field(&Settings::recording_overlay_capturable);
}

constexpr std::size_t live_field_count() {
    std::size_t n = 0;
    for_each_live_field([&](std::size_t, auto) { ++n; });
    return n;
}
static_assert(live_field_count() == kLiveFieldCount);

// Assigns only when the values differ: the logo text may be megabytes.
template <class T>
void assign(T& to, const T& from) {
    if (!(to == from)) to = from;
}

settings::CaseStorageMode mode_or_cloud(const std::optional<settings::CaseStorageMode>& m) {
    return m.value_or(settings::CaseStorageMode::CloudSync);
}

}  // namespace

LiveEdits no_edits(const Settings& opened) { return LiveEdits{.applied = opened, .replaced = {}, .changed = {}}; }

void apply_live(Settings& global, const Settings& working, LiveEdits& edits) {
    for_each_live_field([&](std::size_t i, auto member) {
        const auto& value = working.*member;
        auto& last = edits.applied.*member;
        if (value == last) return;
        if (!edits.changed[i]) {
            edits.replaced.*member = global.*member;
            edits.changed[i] = true;
        }
        last = value;
        assign(global.*member, value);
    });
}

void undo_live(Settings& global, const LiveEdits& edits) {
    for_each_live_field([&](std::size_t i, auto member) {
        auto& field = global.*member;
        if (edits.changed[i] && field == edits.applied.*member) assign(field, edits.replaced.*member);
    });
}

SaveChanges save_fields(Settings& global, const Settings& working, const Settings& snapshot, LiveEdits& edits) {
    SaveChanges c;
    c.locale = working.locale != snapshot.locale;
    c.storage_mode = working.case_storage_mode.has_value() &&
                     *working.case_storage_mode != mode_or_cloud(snapshot.case_storage_mode);
    c.video_cap = working.video_cache_cap_bytes != snapshot.video_cache_cap_bytes;
    apply_live(global, working, edits);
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
