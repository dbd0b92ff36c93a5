/*
 * Lays out the announcement window as a title, a wrapped body and a button row, then folds Escape
 * and the window's own close request into the same answer. has_close_button decides both whether
 * the button is drawn and whether those other ways of closing count, so the two agree. A frame
 * without input leaves action untouched.
 */
#include "ui/updates/announcement_dialog.hpp"

#include <algorithm>

#include "announcements/cta.hpp"
#include "announcements/targeting.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/centred_column.hpp"
#include "ui/widgets/dialog_layout.hpp"
#include "ui/widgets/viewport_keys.hpp"

namespace ui::announcement_dialog {
namespace {

const ImVec4 kCtaText{50 / 255.0f, 100 / 255.0f, 1.0f, 1.0f};

// The font scale is set for this one button and put back to 1, so text drawn afterwards keeps its
// size; a null colour leaves the current text colour.
bool sized_button(const std::string& label, ImVec2 size, float points, const ImVec4* colour) {
    ImGui::SetWindowFontScale(font_scale_for(points));
    if (colour != nullptr) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    const bool clicked = ImGui::Button(label.c_str(), size);
    if (colour != nullptr) ImGui::PopStyleColor();
    ImGui::SetWindowFontScale(1.0f);
    return clicked;
}

}  // namespace

bool has_close_button(const announcements::Announcement& a) { return a.dismissible || !a.cta; }

// Makes the same choice as body(), but buttons() does not look at the copy, so without this check
// the window could show buttons alone.
bool has_copy(const announcements::Announcement& a, std::string_view language) {
    return announcements::pick_copy(a.i18n, language).has_value();
}

void body(const announcements::Announcement& a, std::string_view language) {
    const auto copy = announcements::pick_copy(a.i18n, language);
    if (!copy) return;
    CentredColumn col;
    col.text(copy->title, font_scale_for(17.0f));
    col.space(12.0f);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(copy->body.c_str());
    ImGui::PopTextWrapPos();
    col.space(20.0f);
}

void buttons(const announcements::Announcement& a, std::string_view language,
             std::optional<AnnouncementAction>& action) {
    const bool close = has_close_button(a);
    const int n = (a.cta ? 1 : 0) + (close ? 1 : 0);
    if (n == 0) return;
    // n is 1 or 2, since a missing call to action forces the close button. In 436 points two
    // buttons get 213 each beside the 10-point gap, a single one gets 426, and the width never
    // falls below 80.
    const float width = std::max((ImGui::GetContentRegionAvail().x - 10.0f) / static_cast<float>(n), 80.0f);
    if (a.cta) {
        const std::string label =
            announcements::pick_cta_label(a.cta, language).value_or(i18n::messages::tr_display("announcement-cta-default"));
        if (sized_button(label, {width, 32.0f}, 14.0f, &kCtaText)) action = AnnouncementAction::CallToAction;
        if (close) ImGui::SameLine(0.0f, 10.0f);
    }
    if (close && sized_button(i18n::messages::tr_display("announcement-close"), {width, 32.0f}, 15.0f, nullptr)) {
        action = AnnouncementAction::Close;
    }
}

// An answer already in action, such as a button clicked in this frame, wins over Escape and the
// close request.
void show_viewport(app::DialogWindowFrame& frame, const announcements::Announcement& a, std::string_view language,
                   std::optional<AnnouncementAction>& action) {
    framed_content("announcement", {22.0f, 16.0f}, [&] {
        body(a, language);
        buttons(a, language, action);
    });
    // Both keys are polled in every frame so that their memories stay current.
    const bool escape = app::viewport_key_pressed(ImGuiKey_Escape);
    (void)app::viewport_key_pressed(ImGuiKey_Enter);
    // Without a close button the window cannot be closed: only the call to action answers it.
    if (!action && has_close_button(a) && (escape || frame.close_requested())) action = AnnouncementAction::Close;
}

}  // namespace ui::announcement_dialog
