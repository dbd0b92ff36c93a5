// The rows of the Data section: where diagnostics are stored, the video-cache cap, the cache's
// usage, freeing space, and the backup row.

#include "ui/settings/data.hpp"

#include <imgui.h>

#include <algorithm>

#include "i18n/messages.hpp"
#include "ui/settings/choice_lists.hpp"
#include "ui/settings/grid.hpp"
#include "ui/settings/sections.hpp"
#include "ui/settings/storage.hpp"

namespace ui::settings_data {

int32_t cap_units(uint64_t cap) { return static_cast<int32_t>(std::clamp<uint64_t>(cap >> 30, 1, 50)); }

uint64_t cap_bytes(int32_t units) { return static_cast<uint64_t>(std::max(units, 0)) << 30; }

}  // namespace ui::settings_data

namespace ui::settings_sections {

void data_rows(SettingsDialogState& d) {
    namespace grid = settings_grid;
    namespace storage = settings_storage;
    using i18n::messages::tr_display;
    settings::Settings& w = d.working;

    // 1. The storage mode; none is shown and treated as CloudSync until LocalOnly is picked.
    grid::label_row("case-storage-label");
    const auto m = static_cast<uint8_t>(w.case_storage_mode.value_or(settings::CaseStorageMode::CloudSync));
    uint8_t choice = m;
    const std::string closed = tr_display(m == 1 ? "case-storage-local" : "case-storage-cloud");
    if (ImGui::BeginCombo("##settings-storage", closed.c_str())) {
        settings_lists::storage_mode_list(choice);
        ImGui::EndCombo();
    }
    if (choice != m) w.case_storage_mode = static_cast<settings::CaseStorageMode>(choice);

    // 2. The note below appears or goes in the next frame; the window fits itself to it.
    if (m != d.last_storage_mode) {
        d.last_storage_mode = m;
        d.refit_frames = 3;
    }

    // 3. The local-only warning.
    if (m == 1) {
        grid::continuation_row();
        storage::local_only_note(d);
    }

    // 4. The cap of the video cache, written only when the slider moves.
    grid::label_row("media-cache-video-cap");
    double g = settings_data::cap_units(w.video_cache_cap_bytes);
    if (grid::int_slider("##settings-video-cap", g, 1.0, 50.0, " GB")) {
        w.video_cache_cap_bytes = settings_data::cap_bytes(static_cast<int32_t>(g));
    }

    // 5. What the cache holds now.
    grid::continuation_row();
    const CacheTotals totals = cache_totals(*d.services.media_cache);
    ImGui::TextColored(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), "%s",
                       tr_display("media-cache-usage", {{"video", usage_video_gb(totals.video)},
                                                        {"images", usage_images_mb(totals.images)}})
                           .c_str());

    // 6, 7. Freeing space and its result.
    grid::continuation_row();
    storage::free_space_row(d);
    if (d.cache_message) {
        grid::continuation_row();
        storage::cache_message_row(*d.cache_message);
    }

    grid::separator_row();

    // 9, 10. Backup.
    grid::label_row("backup-label");
    storage::backup_buttons(d);
    grid::continuation_row();
    storage::backup_note();
}

}  // namespace ui::settings_sections
