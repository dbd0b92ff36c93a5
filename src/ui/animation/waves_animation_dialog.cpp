/*
 * Draws the simulator window and its help, with all state kept in WavesDialogState. open decodes
 * the pictures; in each frame show_viewport loads the icon, lets waves_body draw the buttons and
 * the chosen picture, and then handles closing. A click changes a step before the picture index is
 * computed, so the new picture can appear in the same frame. Textures are made from the decoded
 * pictures when first needed, and closing drops both.
 */
#include "ui/animation/waves_animation_dialog.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/messages.hpp"
#include "resources/embedded.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "ui/widgets/buttons.hpp"

namespace ui::waves_animation_dialog {

namespace {

constexpr const char* kStepLabels[3] = {"-1", "OK", "+1"};
constexpr float kRowHeight = 32.0f;

// The three buttons of one camshaft; the current position is red with white text.
void step_group(const char* id, uint32_t& step, ImVec2 min_size) {
    // Both groups use the same labels, from which ImGui makes its ids, so each group needs an id
    // scope of its own.
    ImGui::PushID(id);
    for (uint32_t i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine();
        // Taken before the button runs: a click changes step, and the pops below must still match
        // the pushes.
        const bool current = step == i;
        if (current) {
            ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(255, 0, 0, 255));
            ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
        }
        const ImVec2 text = ImGui::CalcTextSize(kStepLabels[i]);
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const ImVec2 size{std::max(min_size.x, text.x + 2 * pad.x), std::max(min_size.y, text.y + 2 * pad.y)};
        if (ImGui::Button(kStepLabels[i], size)) step = i;
        if (current) ImGui::PopStyleColor(2);
    }
    ImGui::PopID();
}

// Moves right to `x` (from the row's start) when that is further than where the row is.
void advance_to(float row_start, float x) {
    ImGui::SameLine();
    // The row is never moved back to the left, so in a narrow window the controls are pushed along
    // instead of overlapping.
    if (row_start + x > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(row_start + x);
}

// Offsets from the row's start: the left edges of the intake and exhaust groups, and the middle of
// the gap between them.
struct Layout {
    float left1 = 0, left2 = 0, mid = 0;
};

void waves_controls(WavesDialogState& s, const Layout& l) {
    const float row_start = ImGui::GetCursorPosX();
    if (l.left1 > 0) {
        ImGui::Dummy({l.left1, 1.0f});
        ImGui::SameLine();
    }
    step_group("intake", s.intake_step, {36.0f, 28.0f});
    advance_to(row_start, l.mid - 8.0f);
    if (s.help_icon && *s.help_icon) {
        if (ImGui::ImageButton(s.help_icon->imgui_id(), {16.0f, 16.0f})) {
            s.help_open = true;
            s.dont_show_again = false;
        }
        ImGui::SameLine();
    }
    advance_to(row_start, l.left2);
    step_group("exhaust", s.exhaust_step, {30.0f, 24.0f});
}

void load_help_icon(WavesDialogState& s, const resources::TextureUploader& upload) {
    // One try per opening: the flag is set before the work, so an icon that fails to load is not
    // tried again in every frame.
    if (s.help_icon_tried) return;
    s.help_icon_tried = true;
    s.help_icon.reset();
    const auto svg = resources::get_asset("icons/about_us.svg");
    if (!svg) return;
    const float ppp = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
    const auto side = static_cast<uint32_t>(std::ceil(24.0 * 2.0 * ppp));
    const auto image = resources::rasterize_svg(svg->contents, side);
    if (!image) return;
    s.help_icon = upload("waves_help_icon", *image);
}

// Clearing images_loaded together with the pictures makes the next open decode them again.
// help_open is left alone.
void close_simulator(WavesDialogState& s) {
    s.open = false;
    s.wave_textures = {};
    s.wave_images = {};
    s.images_loaded = false;
    s.help_icon.reset();
    s.help_icon_tried = false;
}

}  // namespace

// Index 5 gives "waves/12.png": 5 / 3 = 1 is the intake step and 5 % 3 = 2 the exhaust step.
std::string picture_name(uint32_t index) {
    return "waves/" + std::to_string(index / 3) + std::to_string(index % 3) + ".png";
}

void open(WavesDialogState& s) {
    s.intake_step = 1;
    s.exhaust_step = 1;
    s.open = true;
    if (!s.images_loaded) {
        for (uint32_t i = 0; i < 9; ++i) {
            s.wave_images[i].reset();
            const auto file = resources::get_asset(picture_name(i));
            // A picture that is not found or does not decode leaves its slot empty, for which
            // waves_body shows a text. images_loaded is set all the same, so it is not tried again
            // before the window has been closed.
            if (!file) continue;
            if (auto image = resources::decode_image(file->contents)) s.wave_images[i] = std::move(*image);
        }
        s.images_loaded = true;
    }
    if (settings::get().show_waves_animation_help_message) {
        s.help_open = true;
        s.dont_show_again = false;
    }
}

void show_viewport(app::DialogWindowFrame& w, WavesDialogState& s, const DialogKeys& keys,
                   const resources::TextureUploader& upload) {
    load_help_icon(s, upload);
    waves_body(s, upload);
    // Enter does not close the simulator; the help window stays as it is.
    if (keys.escape || w.close_requested()) close_simulator(s);
}

void waves_body(WavesDialogState& s, const resources::TextureUploader& upload) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The same scale is estimated here as for the picture below, so that the buttons can be placed
    // over its pulleys before it is drawn. With 1100 × 550 available, k = min(0.943, 1.097, 1) =
    // 0.943 and margin = 0, so left1 is about 31, left2 about 201 and mid about 171.
    const float k = std::min({avail.x / kPictureWidth, (avail.y - kRowHeight) / kPictureHeight, 1.0f});
    const float margin = (avail.x - kPictureWidth * k) / 2.0f;
    Layout l;
    // 55 is half the intake group's width: three buttons of 36 and two gaps of 1 make 110. The
    // exhaust group's 46 is half of 3 × 30 + 2 = 92. Both hold while the labels fit the minimum
    // sizes.
    l.left1 = kIntakePulleyX * k + margin - 55.0f;
    l.left2 = kExhaustPulleyX * k + margin - 46.0f;
    l.mid = (l.left1 + 110.0f + l.left2) / 2.0f;

    // The gap of 1 is part of the group widths that the offsets above count on.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {1.0f, ImGui::GetStyle().ItemSpacing.y});
    waves_controls(s, l);
    ImGui::PopStyleVar();
    ImGui::Separator();

    const uint32_t index = s.intake_step * 3 + s.exhaust_step;
    if (index >= 9 || !s.wave_images[index]) {
        ImGui::TextUnformatted("Image not available");
        return;
    }
    const resources::RgbaImage& image = *s.wave_images[index];
    // A failed upload leaves the slot empty, so it is tried again in the next frame.
    if (!s.wave_textures[index]) s.wave_textures[index] = upload("wave_" + std::to_string(index), image);
    if (!s.wave_textures[index]) return;
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    // Pictures shrink to fit but are not enlarged. The lower bound of 0 covers a window with no
    // height left under the buttons.
    const float t = std::max(0.0f, std::min({room.x / w, room.y / h, 1.0f}));
    const ImVec2 size{w * t, h * t};
    if (room.x > size.x) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (room.x - size.x) * 0.5f);
    ImGui::Image(s.wave_textures[index]->imgui_id(), size);
}

void waves_help_body(WavesDialogState& s, const DialogKeys& keys) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 10.0f});
    ImGui::Dummy({0.0f, 10.0f});
    // The text goes in as an argument, so a percent sign in a translation is not read as a format.
    ImGui::TextWrapped("%s", i18n::messages::tr_display("waves-help").c_str());
    ImGui::Dummy({0.0f, 5.0f});
    ImGui::Checkbox(i18n::messages::tr_display("do-not-show-message-again").c_str(), &s.dont_show_again);
    ImGui::Dummy({0.0f, 5.0f});
    const std::string label = button_text("\u2713", "OK");
    const float width = ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
    const bool ok = icon_button("\u2713", "OK");
    ImGui::PopStyleVar();
    // Each way of closing goes through waves_close_help, so a ticked checkbox counts with Escape
    // or the close button too.
    if (ok || keys.escape || keys.enter || keys.close_requested) waves_close_help(s);
}

void waves_close_help(WavesDialogState& s) {
    s.help_open = false;
    if (!s.dont_show_again) return;
    settings::update([](settings::Settings& v) { v.show_waves_animation_help_message = false; });
    settings::save_settings_in_background();
}

}  // namespace waves_animation_dialog
