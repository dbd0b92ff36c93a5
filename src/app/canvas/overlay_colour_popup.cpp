#include "app/canvas/overlay_colour_popup.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "i18n/messages.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace app {

namespace {

std::optional<util::Rgba8>& overlay_field(elements::PressureWaveformOverlays& o, StrokeEntry e) {
    switch (e) {
        case StrokeEntry::Power: return o.color_power;
        case StrokeEntry::Exhaust: return o.color_exhaust;
        case StrokeEntry::Intake: return o.color_intake;
        case StrokeEntry::Compression: break;
    }
    return o.color_compression;
}

std::optional<util::Rgba8>& settings_field(settings::Settings& s, StrokeEntry e) {
    switch (e) {
        case StrokeEntry::Power: return s.pw_color_power;
        case StrokeEntry::Exhaust: return s.pw_color_exhaust;
        case StrokeEntry::Intake: return s.pw_color_intake;
        case StrokeEntry::Compression: break;
    }
    return s.pw_color_compression;
}

uint8_t to_channel(float f) {
    const float clamped = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// A colour button that opens the toolkit's picker; the colour when it changed in this frame.
std::optional<util::Rgba8> colour_button(const char* id, util::Rgba8 c) {
    float f[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    if (!ImGui::ColorEdit4(id, f, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) return std::nullopt;
    const util::Rgba8 picked{to_channel(f[0]), to_channel(f[1]), to_channel(f[2]), to_channel(f[3])};
    if (picked == c) return std::nullopt;
    return picked;
}

// Set when a colour change reached the settings, cleared when their save starts. Kept across
// frames: a drag through the picker changes the colour in many frames and saves once, after
// them. UI thread only.
bool settings_save_pending = false;

// A vertical separator in the row with 6 points of spacing.
void row_separator() {
    ImGui::SameLine(0.0f, 3.0f);
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine(0.0f, 3.0f);
}

}  // namespace

void apply_stroke_colour(std::optional<elements::PressureWaveformOverlays>& overlay, StrokeEntry entry,
                         util::Rgba8 colour) {
    if (overlay) {
        overlay_field(*overlay, entry) = colour;
        settings::update([&](settings::Settings& s) { settings_field(s, entry) = colour; });
    }
}

void apply_legend_inside(std::optional<elements::PressureWaveformOverlays>& overlay, bool inside) {
    if (overlay) overlay->label_inside_drawing = inside;
}

void restore_overlay_defaults(std::optional<elements::PressureWaveformOverlays>& overlay) {
    if (overlay) {
        overlay->color_power.reset();
        overlay->color_exhaust.reset();
        overlay->color_intake.reset();
        overlay->color_compression.reset();
        overlay->label_inside_drawing = true;
    }
    settings::update([](settings::Settings& s) {
        s.pw_color_power.reset();
        s.pw_color_exhaust.reset();
        s.pw_color_intake.reset();
        s.pw_color_compression.reset();
    });
}

void overlay_colour_popup(std::span<const LegendRow> rows, std::optional<elements::PressureWaveformOverlays>& overlay,
                          bool& changed, bool legend_inside) {
    for (size_t i = 0; i < rows.size() && i < 4; ++i) {
        ImGui::PushID(static_cast<int>(i));
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(fmt::format("{}:", rows[i].text).c_str());
        ImGui::SameLine();
        if (auto picked = colour_button("##colour", rows[i].color)) {
            apply_stroke_colour(overlay, static_cast<StrokeEntry>(i), *picked);
            changed = true;
            settings_save_pending = true;
        }
        ImGui::PopID();
        row_separator();
    }
    bool inside = legend_inside;
    if (ImGui::Checkbox(i18n::messages::tr("legend-inside").c_str(), &inside)) {
        apply_legend_inside(overlay, inside);
        changed = true;
    }
    row_separator();
    if (ImGui::Button(i18n::messages::tr("restore-defaults").c_str())) {
        changed = true;
        restore_overlay_defaults(overlay);
        settings_save_pending = true;
    }
    // A picker dragged or a value typed keeps its control active until it is let go.
    if (settings_save_pending && !ImGui::IsAnyItemActive()) {
        settings_save_pending = false;
        settings::save_settings_in_background();
    }
}

}  // namespace app
