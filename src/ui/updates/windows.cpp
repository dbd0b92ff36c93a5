/*
 * Lays out the optional and the mandatory update window: a centred title, the notes block, then
 * the controls. Each viewport function wraps its body in a margin frame and polls the keys after
 * it; only the optional one can clear `open`. An answer is written just when something is clicked
 * and is otherwise left as it was, so the caller has to consume and reset it. The sizes depend on
 * whether several newer releases are listed, the same test that picks the form of the notes.
 */
#include "ui/updates/windows.hpp"

#include <algorithm>

#include "i18n/messages.hpp"
#include "ui/updates/notes.hpp"
#include "ui/updates/release_notes.hpp"
#include "ui/updates/rows.hpp"
#include "ui/widgets/centred_column.hpp"
#include "ui/widgets/dialog_layout.hpp"
#include "ui/widgets/viewport_keys.hpp"

namespace ui::update_view {
namespace {

const ImVec4 kUpdateNowText{50 / 255.0f, 200 / 255.0f, 120 / 255.0f, 1.0f};
const ImVec2 kMargin{22.0f, 16.0f};

void centred_title(CentredColumn& col, const updater::Manifest& m) {
    i18n::MessageArgs args;
    args.set("version", m.version);
    col.text(i18n::messages::tr_display("update-available-title", args), font_scale_for(17.0f));
}

// The button's size is fixed by the caller, so the font scale changes only its label. Colour and
// scale are put back before the next item.
bool coloured_button(const std::string& label, ImVec2 size, float points) {
    ImGui::SetWindowFontScale(font_scale_for(points));
    ImGui::PushStyleColor(ImGuiCol_Text, kUpdateNowText);
    const bool clicked = ImGui::Button(label.c_str(), size);
    ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
    return clicked;
}

// Both keys are polled in every frame so that their memories stay current.
bool escape_pressed() {
    // Enter's result is dropped because it does nothing here. Were it not polled, an Enter still
    // held when another window polls next could count there as a new press.
    const bool escape = app::viewport_key_pressed(ImGuiKey_Escape);
    (void)app::viewport_key_pressed(ImGuiKey_Enter);
    return escape;
}

}  // namespace

ImVec2 update_available_size(bool multiple) { return multiple ? ImVec2{800.0f, 360.0f} : ImVec2{440.0f, 260.0f}; }

ImVec2 mandatory_update_size(bool multiple, bool failed) {
    ImVec2 size = multiple ? ImVec2{800.0f, 370.0f} : ImVec2{480.0f, 240.0f};
    // Room for the failure message: a single release goes from 240 to 310 high, several from 370
    // to 440.
    if (failed) size.y += 70.0f;
    return size;
}

void update_available_body(const updater::AvailableUpdate& update, std::string_view locale,
                           std::optional<UpdatePromptAnswer>& answer) {
    const updater::Manifest& m = update.manifest;
    CentredColumn col;
    centred_title(col, m);
    col.space(12.0f);
    // No fallback is passed, so without any notes this space stays empty.
    release_notes(m, has_multiple_new_releases(m.releases) ? 200.0f : 140.0f, locale, std::nullopt);
    col.space(16.0f);
    // Centres the two buttons as one row: 130 + 10 + 130 = 270. With 396 points available the
    // dummy is 63 wide; SameLine with no spacing then puts the first button right at its end. A
    // change to a button width or the gap must change the 270 too.
    ImGui::Dummy({std::max(0.0f, (ImGui::GetContentRegionAvail().x - 270.0f) / 2.0f), 0.0f});
    ImGui::SameLine(0.0f, 0.0f);
    if (coloured_button(i18n::messages::tr_display("update-now"), {130.0f, 32.0f}, ImGui::GetFont()->FontSize)) {
        answer = UpdatePromptAnswer::UpdateNow;
    }
    ImGui::SameLine(0.0f, 10.0f);
    if (ImGui::Button(i18n::messages::tr_display("update-later").c_str(), {130.0f, 32.0f})) answer = UpdatePromptAnswer::Later;
}

void update_available_viewport(app::DialogWindowFrame& frame, const updater::AvailableUpdate& update,
                               std::string_view locale, std::optional<UpdatePromptAnswer>& answer, bool& open) {
    framed_content("update_available", kMargin, [&] { update_available_body(update, locale, answer); });
    // escape_pressed comes first because || would skip it, and with it the key polling, once a
    // close is requested. Closing leaves `answer` alone.
    if (escape_pressed() || frame.close_requested()) open = false;
}

void mandatory_update_body(const updater::AvailableUpdate& update, std::string_view locale,
                           const std::optional<UpdateProgress>& progress, const std::optional<std::string>& failure,
                           std::optional<UpdatePromptAnswer>& answer) {
    const updater::Manifest& m = update.manifest;
    CentredColumn col;
    centred_title(col, m);
    col.space(12.0f);
    release_notes(m, has_multiple_new_releases(m.releases) ? 200.0f : 190.0f, locale,
                  i18n::messages::tr_display("update-mandatory-body"));
    col.space(20.0f);
    // A failure hides any progress still passed in, and "update now" is offered only when there is
    // neither.
    if (failure) {
        // Assigned only on a click, so a frame without one does not erase an earlier answer.
        if (auto a = failure_message(*failure, false)) answer = a;
    } else if (progress) {
        if (auto a = progress_row(*progress, false)) answer = a;
    } else {
        // Must equal the button's width below for it to sit in the middle.
        col.place(200.0f);
        if (coloured_button(i18n::messages::tr_display("update-now"), {200.0f, 34.0f}, 15.0f)) {
            answer = UpdatePromptAnswer::UpdateNow;
        }
    }
}

// Escape is polled although its result is ignored, so that a press made here is recorded as down
// and does not count as new in a window polled later.
void mandatory_update_viewport(app::DialogWindowFrame& frame, const updater::AvailableUpdate& update,
                               std::string_view locale, const std::optional<UpdateProgress>& progress,
                               const std::optional<std::string>& failure, std::optional<UpdatePromptAnswer>& answer) {
    framed_content("mandatory_update", kMargin,
                   [&] { mandatory_update_body(update, locale, progress, failure, answer); });
    // The window stays whatever its close button or Escape say: the update is required.
    (void)escape_pressed();
    (void)frame;
}

}  // namespace ui::update_view
