// The rows of the Appearance section: background transparency, the engine-drawing option, the
// four marker colours and the company logo with its preview.

#include "ui/settings/appearance.hpp"

#include <imgui.h>

#include "i18n/messages.hpp"
#include "ui/settings/grid.hpp"
#include "ui/settings/logo_row.hpp"
#include "ui/settings/sections.hpp"
#include "util/saturate.hpp"

namespace ui::settings_appearance {

std::array<float, 3> colour_floats(const util::Rgba8& c) {
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f};
}

util::Rgba8 colour_from_floats(const std::array<float, 3>& f) {
    // Cuts rather than rounds: 0.5 gives 127.5 and becomes 127, while 1.2 gives 306 and is held at
    // 255.
    auto byte = [](float v) { return util::saturating_cast<uint8_t>(static_cast<double>(v) * 255.0); };
    return {byte(f[0]), byte(f[1]), byte(f[2]), 255};
}

void colour_row(const char* label, util::Rgba8& colour) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::TableNextColumn();
    std::array<float, 3> f = colour_floats(colour);
    // Every row uses the same "##colour" label, so the colour's address tells the buttons apart.
    // It has to stay the same from frame to frame, or an open picker loses its button.
    ImGui::PushID(&colour);
    // Converted back only on an edit, so a colour nobody touches keeps its exact bytes and its
    // alpha.
    if (ImGui::ColorEdit3("##colour", f.data(), ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
        colour = colour_from_floats(f);
    }
    ImGui::PopID();
}

}  // namespace ui::settings_appearance

namespace ui::settings_sections {

void appearance_rows(SettingsDialogState& d) {
    namespace grid = settings_grid;
    using settings_appearance::colour_row;
    using i18n::messages::tr_display;
    // A reference, so the rows write straight into the dialog's working settings.
    settings::Settings& w = d.working;

    grid::label_row("background-transparency-level");
    grid::int_slider_field("##settings-transparency", w.background_transparency_perc, 0.0, 99.0, "%");

    grid::label_row("update-gif");
    grid::checkbox("##settings-update-gif", w.update_gif);

    grid::separator_row();

    // The translated string is a temporary that lives until the call returns, which is long enough
    // because the row is drawn within it.
    colour_row(tr_display("primary-markers-color").c_str(), w.primary_rulers_color);
    colour_row(tr_display("secondary-markers-color").c_str(), w.secondary_rulers_color);
    colour_row(tr_display("primary-reluctor-wheel-markers-color").c_str(), w.primary_reluctor_wheel_markers_color);
    colour_row(tr_display("intermediate-reluctor-wheel-markers-color").c_str(),
               w.intermediate_reluctor_wheel_markers_color);

    grid::separator_row();

    grid::label_row("company-logo");
    settings_logo::company_logo_row(d);

    // Tested after the logo row, so a change made there already counts in this frame.
    if (w.logo_base64) {
        grid::continuation_row();
        settings_logo::preview(d);
    }
}

}  // namespace ui::settings_sections
