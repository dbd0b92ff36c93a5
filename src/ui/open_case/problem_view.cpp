/*
 * Draws the problem cards with their nested diagnostic cards, and the toolbar that filters and
 * sorts them, anew each frame. The toolbar changes the dialog state directly, while a click in the
 * list is only written into the shared optional BrowserAction for the caller, a later write
 * replacing an earlier one. Large areas are single buttons: drawing records the rectangles of
 * small targets, and the mouse position is tested against them after a click. Row counts and cuts
 * are measured with the current font, so a FontSize scope has to be open before measuring.
 */
#include "ui/open_case/problem_view.hpp"

#include <algorithm>

#include "cases/text_trim.hpp"
#include "i18n/placeholders.hpp"
#include "resources/app_icon.hpp"
#include "resources/texture.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "ui/case_forms/save_case_form.hpp"
#include "ui/open_case/look.hpp"
#include "ui/open_case/problem_order.hpp"
#include "ui/open_case/vehicle_list.hpp"
#include "ui/widgets/buttons.hpp"
#include "util/utf8.hpp"

namespace ui::open_case_dialog {

namespace {

// The limit in characters, not bytes, for both the resolve notes and the problem label.
constexpr size_t kNotesMaxChars = 1000;

// A text field bound to a string, at most `max_chars` characters.
bool text_field(const char* id, std::string& value, size_t max_chars, const char* hint, bool multiline, float width) {
    // A UTF-8 character takes at most 4 bytes, so 1000 characters need 4001 bytes with the
    // terminator. The buffer can therefore hold more than 1000 short characters, which is why the
    // result is cut by character count after an edit.
    std::vector<char> buffer(max_chars * 4 + 1, '\0');
    std::copy_n(value.data(), std::min(value.size(), buffer.size() - 1), buffer.data());
    bool changed = false;
    if (multiline) {
        changed = ImGui::InputTextMultiline(id, buffer.data(), buffer.size(),
                                            ImVec2(width, ImGui::GetTextLineHeight() * 2.0f + 8.0f));
    } else {
        ImGui::SetNextItemWidth(width);
        changed = ImGui::InputTextWithHint(id, hint, buffer.data(), buffer.size());
    }
    if (changed) {
        // Assigned only on a change, so a string that is merely shown is never shortened or
        // rewritten.
        value = buffer.data();
        truncate_chars(value, max_chars);
    }
    return changed;
}

bool clicked_now() { return ImGui::IsItemClicked(ImGuiMouseButton_Left); }

// The hover text of the last item.
void hover(const std::string& t) {
    if (!t.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t.c_str());
}

// ---- diagnostics ----

struct HitAreas {
    // Screen rectangles of the small targets in one diagnostic card, filled while it is drawn and
    // tested in diagnostic_list after a click. One stays empty when its target was not drawn, such
    // as a link for text that fits.
    std::optional<ImRect> edit;
    std::optional<ImRect> trash;
    std::optional<ImRect> conclusion_link;
    std::optional<ImRect> scanner_link;
};

const resources::TextureHandle* logo_texture();

// Draws text in full when it takes one or two rows. From three rows on it adds an underlined link,
// below either the first two rows or, when expanded, the whole text. The link is only text: its
// rectangle is returned for the caller to test, and nullopt means there is none.
std::optional<ImRect> expandable_text(const std::string& t, bool expanded) {
    FontSize size(13.0f);
    const float width = ImGui::GetContentRegionAvail().x;
    // Counted inside the 13 point scope, because the same text can take a different number of rows
    // at another size.
    const int rows = row_count(t, width);
    std::string shown = t;
    const char* link_id = nullptr;
    if (rows >= 3) {
        if (expanded) {
            link_id = "open-diag-collapse";
        } else {
            shown = truncate_to_rows(t, width, 2);
            link_id = "open-diag-expand";
        }
    }
    ImGui::PushTextWrapPos(0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, muted_colour());
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    if (!link_id) return std::nullopt;
    const std::string link = text(link_id);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    ImGui::TextUnformatted(link.c_str());
    ImGui::PopStyleColor();
    // Has to be read right after the link is drawn, since ImGui reports the rectangle of the last
    // item only.
    const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::GetWindowDrawList()->AddLine(ImVec2(r.Min.x, r.Max.y), r.Max, ImGui::GetColorU32(ImGuiCol_ButtonActive));
    return r;
}

// Draws the logo, the title and the two small targets on one row. The pencil and the trash can are
// pictures whose rectangles go into `hits`; neither reports a click by itself.
void diagnostic_card_header(const std::string& title, const DiagnosticRow& row, HitAreas& hits) {
    if (const resources::TextureHandle* logo = logo_texture()) {
        ImGui::Image(logo->imgui_id(), ImVec2(20.0f, 20.0f));
        ImGui::SameLine();
    }
    label(title, strong_text_colour(), 15.0f);
    hover(row.saved_abs);
    ImGui::SameLine();
    hits.edit = label("\u270E", muted_colour(), 16.0f);
    ImGui::SameLine();
    hits.trash = icon(Icon::Trash, 15.0f, kDeleteColour);
}

void diagnostic_card(const DiagnosticRow& row, bool conclusion_expanded, bool scanner_expanded, float inner_width,
                     HitAreas& hits) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The group turns the whole content into one item, so that its height is known below for
    // centring the chevron.
    ImGui::BeginGroup();
    std::string title;
    // Joins the parts that are not empty, with a dot between two of them only; if both are empty
    // the untitled text takes their place.
    for (const std::string* part : {&row.saved_rel, &row.km_text}) {
        if (part->empty()) continue;
        if (!title.empty()) title += " \u00B7 ";
        title += *part;
    }
    if (title.empty()) title = text("open-diag-untitled");
    diagnostic_card_header(title, row, hits);
    // ImGui counts wrap positions from the window's left edge, not from the card, hence the
    // cursor's x in the sum.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner_width - 24.0f);
    if (!row.conclusion.empty()) {
        hits.conclusion_link = expandable_text(row.conclusion, conclusion_expanded);
    } else {
        label(text("open-diag-no-conclusion"), muted_colour(), 13.0f);
    }
    if (!row.scanner_codes.empty()) {
        hits.scanner_link = expandable_text(text("open-diag-scanner") + " " + row.scanner_codes, scanner_expanded);
    }
    ImGui::PopTextWrapPos();
    diagnostic_dates(row.added_text, row.updated_text);
    ImGui::EndGroup();
    const float h = ImGui::GetItemRectSize().y;
    FontSize size(18.0f);
    const ImVec2 chevron = ImGui::CalcTextSize("\u203A");
    // Centres the chevron on the content: with a height of 60 and a chevron 18 high it starts 21
    // below the top. It goes straight to the draw list, so it neither moves the cursor nor becomes
    // an item.
    ImGui::GetWindowDrawList()->AddText(ImVec2(top.x + inner_width - chevron.x, top.y + (h - chevron.y) * 0.5f),
                                        muted_colour(), "\u203A");
}

// Replaces the content of a diagnostic's card while its deletion awaits an answer. Both buttons
// only record an action; the question goes away once the dialog's confirm id no longer names this
// row.
void diagnostic_delete_confirm(const DiagnosticRow& row, std::optional<BrowserAction>& action) {
    ImGui::TextUnformatted(text("open-diag-delete-confirm").c_str());
    space(4.0f);
    if (icon_picture_button(Icon::Trash, text("open-diag-delete"))) action = browser_action::DeleteDiagnostic{row.id};
    ImGui::SameLine();
    if (icon_button("\u2715", text("cancel"))) action = browser_action::CancelDeleteDiagnostic{};
}

// ---- problems ----

constexpr float kPencilPoints = 16.0f;
constexpr float kBadgePadX = 4.0f;  // the badge's fill beyond its text on each side

// The action buttons of a problem card's header, laid out from the row's right edge leftwards:
// the first is rightmost.
struct ActionButtons {
    std::string first;
    std::string second;
    float first_width = 0.0f;
    float second_width = 0.0f;

    // The gap equals the one that SameLine leaves in problem_actions; with widths 80 and 110 and a
    // spacing of 8 the row takes 198.
    [[nodiscard]] float width() const { return first_width + ImGui::GetStyle().ItemSpacing.x + second_width; }
};

// Builds the labels and widths without drawing. Both header_right_side, which reserves the space,
// and problem_actions, which fills it, call this, so the reserved and the drawn width stay equal.
ActionButtons action_buttons(const ProblemRow& row) {
    ActionButtons b;
    b.first = row.status == "resolved" ? button_text("\u21BA", text("open-problem-reopen"))
                                       : button_text("\u2713", text("open-problem-resolve-short"));
    b.second = text("open-problem-continue-short");
    const ImGuiStyle& style = ImGui::GetStyle();
    // ImGui sizes a button as its text plus the frame padding on both sides, so this matches the
    // button drawn later.
    b.first_width = ImGui::CalcTextSize(b.first.c_str()).x + style.FramePadding.x * 2.0f;
    b.second_width = icon_picture_button_width(b.second);
    return b;
}

// Any status other than "resolved" is shown as open.
std::string status_badge(const ProblemRow& row) {
    return text(row.status == "resolved" ? "problem-status-resolved" : "problem-status-open");
}

// What the header row needs right of the label: the pencil, the status badge and, before the
// action buttons at the row's end, a gap; each item after the one before it at the item spacing.
float header_right_side(const ProblemRow& row) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float pencil = 0.0f;
    {
        // The pencil is measured at the size it is drawn with; the scope ends before the badge and
        // the buttons, which use the surrounding font.
        FontSize size(kPencilPoints);
        pencil = ImGui::CalcTextSize("\u270E").x;
    }
    // The padding counts once: the fill's left overhang lies in the spacing after the pencil, and
    // only the right one needs room of its own.
    const float badge = ImGui::CalcTextSize(status_badge(row).c_str()).x + kBadgePadX;
    return spacing + pencil + spacing + badge + spacing + action_buttons(row).width();
}

// Draws the arrow, prefix, label, pencil and badge on one row. The label gets the width left after
// reserving the right side, and the pencil's rectangle goes to problem_card, which tests clicks
// against it.
void problem_header(const ProblemRow& row, bool expanded, std::optional<ImRect>& pencil) {
    label(expanded ? "\u25BE" : "\u25B8", muted_colour(), 14.0f);
    ImGui::SameLine();
    label(text("open-problem-prefix"), kAccentColour, 15.0f);
    ImGui::SameLine();
    // Measured before the 15 point scope opens, because the badge and the buttons are drawn in the
    // surrounding font.
    const float right_side = header_right_side(row);
    {
        FontSize size(15.0f);
        // With 400 available and 220 reserved the label wraps at 180. With 250 available only 30
        // would remain, so the minimum of 80 applies and the row runs wider than the space.
        const float width = std::max(ImGui::GetContentRegionAvail().x - right_side, 80.0f);
        const int max_rows = expanded ? 8 : 2;
        // A collapsed card shows up to 2 rows of the label and an expanded one up to 8. Only a
        // label that was cut gets the full text as its tooltip.
        const bool cut = row_count(row.label, width) > max_rows;
        const std::string shown = cut ? truncate_to_rows(row.label, width, max_rows) : row.label;
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        ImGui::PushStyleColor(ImGuiCol_Text, strong_text_colour());
        ImGui::TextUnformatted(shown.c_str());
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        if (cut) hover(row.label);
    }
    ImGui::SameLine();
    pencil = label("\u270E", muted_colour(), kPencilPoints);
    ImGui::SameLine();
    const bool resolved = row.status == "resolved";
    const std::string chip = status_badge(row);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::CalcTextSize(chip.c_str());
    // The fill is drawn before the text so that it lies beneath it, and through the draw list so
    // that its overhang does not shift the layout.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x - kBadgePadX, at.y - 1),
                                              ImVec2(at.x + size.x + kBadgePadX, at.y + size.y + 1),
                                              resolved ? IM_COL32(205, 235, 205, 255) : IM_COL32(250, 230, 180, 255),
                                              4.0f);
    ImGui::TextColored(ImColor(resolved ? IM_COL32(30, 100, 40, 255) : IM_COL32(140, 80, 10, 255)), "%s", chip.c_str());
}

// Draws the part of a problem card that is visible even when collapsed. Everything is in one
// group, so the caller can read the header's bottom edge from the last item; nothing may be drawn
// between the two.
void problem_summary(const ProblemRow& row, bool expanded, std::optional<ImRect>& pencil) {
    ImGui::BeginGroup();
    problem_header(row, expanded, pencil);
    // The template's %n% becomes the number of diagnostics, so a problem with three of them puts 3
    // there.
    std::string count = i18n::messages::replace_all(text("open-problem-count"), "%n%", std::to_string(row.diagnostics.size()));
    if (!row.last_saved_rel.empty()) count += " \u00B7 " + row.last_saved_rel;
    label(count, muted_colour(), 13.0f);
    hover(row.last_saved_abs);
    diagnostic_dates(row.added_text, row.updated_text);
    if (row.status == "resolved" && !row.resolution.empty()) {
        label(text("open-problem-resolution") + " " + row.resolution, muted_colour(), 13.0f);
    }
    ImGui::EndGroup();
}

// Draws the two buttons at the right edge of the row, records the action of a clicked one and
// returns true for it. `area` receives the rectangle that the header must leave free, and the
// cursor is left after the buttons, so the caller has to restore it.
bool problem_actions(const ProblemRow& row, size_t index, std::optional<BrowserAction>& action, ImRect& area) {
    bool clicked = false;
    const ActionButtons buttons = action_buttons(row);
    // The content region's edge is relative to the window, while the cursor is set in screen
    // coordinates, so the window position is added.
    const float right = ImGui::GetContentRegionMax().x + ImGui::GetWindowPos().x;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(right - buttons.width(), top.y));
    if (icon_picture_button(Icon::Plus, buttons.second)) {
        action = browser_action::ContinueProblem{index};
        clicked = true;
    }
    area = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::SameLine();
    if (ImGui::Button(buttons.first.c_str())) {
        // Reopening takes effect through a single action, while resolving first starts the notes
        // form.
        if (row.status == "resolved") {
            action = browser_action::SetStatus{row.id, "open", ""};
        } else {
            action = browser_action::StartResolve{index};
        }
        clicked = true;
    }
    area.Add(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // Stretches the area to the row's right edge, so that no strip beside the buttons counts as
    // header.
    area.Max.x = right;
    return clicked;
}

// The notes are trimmed before they go into the action. Unlike the label form, this one also
// accepts empty notes.
void resolve_form_buttons(std::optional<BrowserAction>& action, const ProblemRow& row, const std::string& notes) {
    if (icon_button("\u2713", text("open-problem-resolve-save"))) {
        action = browser_action::Resolve{row.id, std::string(cases::trim_white_space(notes))};
    }
    ImGui::SameLine();
    if (icon_button("\u2715", text("cancel"))) action = browser_action::CancelResolve{};
}

void label_form_buttons(bool can_save, bool submitted, std::optional<BrowserAction>& action, const ProblemRow& row,
                        const std::string& label_text) {
    const bool clicked = icon_picture_button(Icon::Save, text("open-problem-edit-save"), can_save);
    // Enter has to pass the same test as the button, otherwise it would save a label made of white
    // space.
    if (clicked || (submitted && can_save)) {
        action = browser_action::SaveLabel{row.id, std::string(cases::trim_white_space(label_text))};
    }
    ImGui::SameLine();
    if (icon_button("\u2715", text("cancel"))) action = browser_action::CancelEditLabel{};
}

// Draws one problem in one of three forms: the label editor, which replaces everything else; the
// summary with the notes form; or the summary with action buttons. The last two also show the
// diagnostics when expanded. `index` is the row's place in d.problems and travels in some actions,
// so it holds only as long as that list is not reordered.
void problem_card(size_t index, const ProblemRow& row, bool expanded, OpenCaseDialog& d,
                  std::optional<BrowserAction>& action) {
    Card card;
    const float width = card.inner_width();
    if (d.label_edit && d.label_edit->problem_id == row.id) {
        // Focus goes to the next widget, so this comes before the field. The exchange clears the
        // flag, since asking in every frame would keep pulling the focus back.
        if (std::exchange(d.focus_label_edit, false)) ImGui::SetKeyboardFocusHere();
        text_field("##label", d.label_edit->text, kNotesMaxChars, text("open-problem-edit-hint").c_str(), false, width);
        // Asks about the last item, so it has to follow the field directly. The field is also
        // deactivated by a click elsewhere, and the key test keeps that from saving.
        const bool submitted = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
        const bool can_save = !cases::trim_white_space(d.label_edit->text).empty();
        space(6.0f);
        const std::string edited = d.label_edit->text;
        label_form_buttons(can_save, submitted, action, row, edited);
        card.end(std::nullopt);
        return;
    }
    const bool resolving = d.resolve_edit && d.resolve_edit->problem_id == row.id;
    // The header: the summary, hovered as one; the action buttons at its top right. The header
    // is clickable everywhere but under the action row, so that no two items overlap and every
    // button takes its own clicks.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImDrawListSplitter split;
    // The content goes to channel 1 and the hover fill to channel 0. The fill can thus be added
    // once the header's size and hover state are known and still lie beneath the text.
    split.Split(dl, 2);
    split.SetCurrentChannel(dl, 1);
    std::optional<ImRect> pencil;
    const ImVec2 header_top = ImGui::GetCursorScreenPos();
    problem_summary(row, expanded, pencil);
    const ImRect header(header_top, ImVec2(header_top.x + width, ImGui::GetItemRectMax().y));
    // The buttons and click areas below move the cursor back up over the header; this is where the
    // layout goes on afterwards.
    const ImVec2 after_header = ImGui::GetCursorScreenPos();
    bool action_clicked = false;
    std::optional<ImRect> actions_area;
    if (!resolving) {
        ImGui::SetCursorScreenPos(header_top);
        // Has a value only when the buttons are drawn. While the notes form is open it stays
        // empty, and the whole header becomes one click area.
        actions_area.emplace();
        action_clicked = problem_actions(row, index, action, *actions_area);
    }
    bool header_clicked = false;
    bool header_hovered = false;
    auto header_part = [&](const char* id, const ImRect& r) {
        // ImGui asserts on an invisible button without width or height, and the strip below the
        // actions vanishes when they reach as far down as the summary.
        if (r.GetWidth() <= 0.0f || r.GetHeight() <= 0.0f) return;
        ImGui::SetCursorScreenPos(r.Min);
        header_clicked |= ImGui::InvisibleButton(id, r.GetSize());
        header_hovered |= ImGui::IsItemHovered();
    };
    if (actions_area) {
        // Left of the action row, and under it.
        const float split_x = std::clamp(actions_area->Min.x, header.Min.x, header.Max.x);
        // For a header 400 wide and 60 high with actions from x 250 down to y 25, the parts are 0
        // to 250 over the full height, and 250 to 400 from y 25 to 60.
        header_part("##header", ImRect(header.Min, ImVec2(split_x, header.Max.y)));
        header_part("##header_below", ImRect(ImVec2(split_x, actions_area->Max.y), header.Max));
    } else {
        header_part("##header", header);
    }
    ImGui::SetCursorScreenPos(after_header);
    split.SetCurrentChannel(dl, 0);
    if (header_hovered) {
        dl->AddRectFilled(ImVec2(header.Min.x - 2, header.Min.y - 2), ImVec2(header.Max.x + 2, header.Max.y + 2),
                          hover_fill_colour(), 4.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    // Merging puts channel 0 before channel 1 and has to come before the form and the diagnostics,
    // which draw to the list without this split.
    split.Merge(dl);
    if (header_clicked && !action_clicked) {
        const ImVec2 at = ImGui::GetIO().MousePos;
        // Tested first, so a point inside the action area neither edits the label nor toggles the
        // card.
        if (actions_area && actions_area->Contains(at)) {
            // Between or beside the buttons: nothing.
        } else if (pencil && pencil->Contains(at)) {
            // The pencil lies under the header's invisible button, which takes the click, so it is
            // recognised by position.
            action = browser_action::StartEditLabel{index};
        } else {
            action = browser_action::ToggleProblem{index};
        }
    }
    if (resolving) {
        space(6.0f);
        ImGui::TextUnformatted(text("open-problem-resolve-notes").c_str());
        if (std::exchange(d.focus_resolve_notes, false)) ImGui::SetKeyboardFocusHere();
        text_field("##notes", d.resolve_edit->text, kNotesMaxChars, "", true, width);
        space(4.0f);
        const std::string notes = d.resolve_edit->text;
        resolve_form_buttons(action, row, notes);
    }
    if (expanded) {
        space(6.0f);
        ImGui::Indent();
        ImGui::PushID("diag_list");
        // Keeps the widget IDs of this list apart from those of other problems' lists.
        ImGui::PushID(static_cast<int>(index));
        ImGui::BeginGroup();
        diagnostic_list(row, d.expanded_conclusions, d.expanded_scanner_codes, d.focus_diagnostic,
                        d.confirm_delete_diagnostic, action);
        ImGui::EndGroup();
        ImGui::PopID();
        ImGui::PopID();
        ImGui::Unindent();
    }
    card.end(std::nullopt);
}

// Uploads the logo on first use and keeps it for later calls. Without a renderer backend it
// returns null before trying, and after a failed load the handle stays empty, so the next call
// tries again. The diagnostic header leaves the logo out on null.
const resources::TextureHandle* logo_texture() {
    if (ImGui::GetIO().BackendRendererName == nullptr) return nullptr;
    static resources::TextureHandle logo;
    if (!logo) {
        if (auto image = resources::app_icon()) {
            // The renderer blends straight alpha: the pixels go up as decoded.
            if (auto t = resources::upload_texture("app_logo", *image)) logo = std::move(*t);
        }
    }
    return logo ? &logo : nullptr;
}

}  // namespace

void problem_toolbar(OpenCaseDialog& d) {
    // The combo and the direction toggle write straight into the dialog, so the old values are
    // kept to detect a change at the end.
    const auto sort_before = d.problem_sort;
    const auto dir_before = d.problem_sort_dir;
    ImGui::Checkbox(text("open-problem-include-resolved").c_str(), &d.include_resolved);
    hover(text("open-problem-include-resolved-tooltip"));
    ImGui::SameLine(0.0f, 12.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text("problem-sort-label").c_str());
    ImGui::SameLine();
    auto name = [](settings::ProblemSort s) {
        return text(s == settings::ProblemSort::CreatedAt ? "problem-sort-created" : "problem-sort-updated");
    };
    ImGui::SetNextItemWidth(160.0f);
    if (ImGui::BeginCombo("##problem_sort", name(d.problem_sort).c_str())) {
        for (auto s : {settings::ProblemSort::CreatedAt, settings::ProblemSort::UpdatedAt}) {
            if (ImGui::Selectable(name(s).c_str(), d.problem_sort == s)) d.problem_sort = s;
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    // Gives the direction toggle an ID scope of its own, so it cannot clash with the same toggle
    // elsewhere in the window.
    ImGui::PushID("problem_dir");
    (void)sort_dir_toggle(d.problem_sort_dir);
    ImGui::PopID();
    // Runs only in the frame of a change, so the settings are not saved and the list is not sorted
    // in every frame. The filter needs neither: problem_list reads it while drawing.
    if (d.problem_sort != sort_before || d.problem_sort_dir != dir_before) {
        settings::update([&](settings::Settings& s) {
            s.problem_sort = d.problem_sort;
            s.problem_sort_dir = d.problem_sort_dir;
        });
        settings::save_settings_in_background();
        sort_problems(d.problems, d.problem_sort, d.problem_sort_dir);
    }
}

void problem_list(OpenCaseDialog& d, std::optional<BrowserAction>& action) {
    // Hidden rows are counted too, so `i` remains a valid index into d.problems for the actions
    // that carry it.
    for (size_t i = 0; i < d.problems.size(); ++i) {
        const ProblemRow& row = d.problems[i];
        if (!d.include_resolved && row.status != "open") continue;
        // Cards use the same fixed widget names, such as ##header, and the row id keeps them
        // distinct. Being an id and not a position, it also stays with the problem when the list
        // is sorted.
        ImGui::PushID(row.id.c_str());
        problem_card(i, row, d.expanded_problems.contains(row.id), d, action);
        ImGui::PopID();
        // Brings the gap between cards up to 6: an item spacing of 4 gets 2 more, and one of 8 is
        // left as it is.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, 6.0f - ImGui::GetStyle().ItemSpacing.y));
    }
}

// Draws a problem's diagnostics, each as a clickable card or as the delete question. A card is a
// single button, so after a click the mouse position is compared with the recorded rectangles, and
// a click outside all of them opens the diagnostic.
void diagnostic_list(const ProblemRow& problem, const std::set<std::string>& expanded_conclusions,
                     const std::set<std::string>& expanded_scanner_codes,
                     const std::optional<std::string>& focus_diagnostic,
                     const std::optional<std::string>& confirm_delete_diagnostic, std::optional<BrowserAction>& action) {
    if (problem.diagnostics.empty()) {
        label(text("open-problem-no-diags"), muted_colour(), 13.0f);
        return;
    }
    for (const DiagnosticRow& row : problem.diagnostics) {
        ImGui::PushID(row.id.c_str());
        if (confirm_delete_diagnostic && *confirm_delete_diagnostic == row.id) {
            Card card;
            diagnostic_delete_confirm(row, action);
            card.end(std::nullopt);
        } else {
            HitAreas hits;
            Card card;
            diagnostic_card(row, expanded_conclusions.contains(row.id), expanded_scanner_codes.contains(row.id),
                            card.inner_width(), hits);
            // Ending the card comes after its content, because only then is the height known that
            // the button has to cover. The row id pushed above makes the ID of "card" unique.
            const CardOutcome c = card.end(ImGui::GetID("card"));
            // A row without a client_uuid never gets the outline. Drawing it after the card has
            // ended puts it over the fill.
            if (focus_diagnostic && row.client_uuid && *row.client_uuid == *focus_diagnostic) {
                ImGui::GetWindowDrawList()->AddRect(c.rect.Min, c.rect.Max, kFocusOutline, 6.0f, 0, 2.0f);
            }
            if (c.clicked) {
                const ImVec2 at = ImGui::GetIO().MousePos;
                auto inside = [&](const std::optional<ImRect>& r) {
                    return r && at.x >= r->Min.x && at.x <= r->Max.x && at.y >= r->Min.y && at.y <= r->Max.y;
                };
                if (inside(hits.trash)) {
                    action = browser_action::AskDeleteDiagnostic{row.id};
                } else if (inside(hits.edit)) {
                    action = browser_action::EditDiagnostic{row.id};
                } else if (inside(hits.conclusion_link)) {
                    action = browser_action::ToggleConclusion{row.id};
                } else if (inside(hits.scanner_link)) {
                    action = browser_action::ToggleScannerCodes{row.id};
                } else {
                    action = browser_action::OpenDiagnostic{row.id};
                }
            }
        }
        ImGui::PopID();
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, 6.0f - ImGui::GetStyle().ItemSpacing.y));
    }
}

// Counts the rows that the text takes at `width` in the current font, by asking ImGui for one
// break after another. Empty text counts as one row.
int row_count(std::string_view t, float width) {
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* s = t.data();
    const char* end = t.data() + t.size();
    int rows = 0;
    while (s < end) {
        const char* eol = font->CalcWordWrapPositionA(scale, s, end, width);
        // When not even one character fits, the row takes a whole character anyway; without this
        // step `s` would stand still and the loop would not end.
        if (eol <= s) eol = s + std::max<size_t>(1, util::utf8::decode_one(std::string_view(s, end - s), 0).length);
        ++rows;
        s = eol;
        while (s < end && (*s == ' ' || *s == '\t')) ++s;
        // Blanks at a break, and one newline after them, belong to the row just ended and do not
        // start the next one.
        if (s < end && *s == '\n') ++s;
    }
    return std::max(rows, 1);
}

// Returns the text unchanged if it fits. Otherwise it walks through the first `max_rows` rows,
// takes their character count as a first guess, and shortens that until the text with an ellipsis
// fits.
std::string truncate_to_rows(std::string_view t, float width, int max_rows) {
    if (row_count(t, width) <= max_rows) return std::string(t);
    // Characters in the first `max_rows` rows.
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / font->FontSize;
    const char* s = t.data();
    const char* end = t.data() + t.size();
    for (int row = 0; row < max_rows && s < end; ++row) {
        const char* eol = font->CalcWordWrapPositionA(scale, s, end, width);
        if (eol <= s) eol = s + 1;
        s = eol;
        while (s < end && (*s == ' ' || *s == '\t')) ++s;
        if (s < end && *s == '\n') ++s;
    }
    size_t keep = util::utf8::char_count(t.substr(0, static_cast<size_t>(s - t.data())));
    for (;;) {
        if (keep == 0) return "\u2026";
        // Counting in characters keeps the cut off the middle of a UTF-8 sequence, and trimming
        // sets the ellipsis right after the last word.
        std::string candidate(cases::trim_end_white_space(t.substr(0, util::utf8::char_to_byte(t, keep))));
        candidate += "\u2026";
        if (row_count(candidate, width) <= max_rows) return candidate;
        // The ellipsis may itself cause one more row, so two characters go at a time: 5, 3, 1,
        // then 0, which leaves the ellipsis alone. The test for less than 2 keeps the unsigned
        // count from wrapping around.
        keep = keep < 2 ? 0 : keep - 2;
    }
}

void diagnostic_dates(const std::string& added_text, const std::string& updated_text) {
    std::string line = added_text;
    // The comma appears only between two dates; a single one stands alone, and with neither
    // nothing is drawn and no row is used.
    if (!updated_text.empty()) line += (line.empty() ? "" : ", ") + updated_text;
    if (!line.empty()) label(line, muted_colour(), 13.0f);
}

}  // namespace ui::open_case_dialog
