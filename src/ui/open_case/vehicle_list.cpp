/*
 * Draws the browser's vehicle list with its search and sort rows, and applies what the user did
 * there. Drawing and acting are kept apart: vehicle_list reads the rows as constants and returns
 * at most one outcome per frame, and apply_vehicle_outcome turns that outcome into changes of the
 * dialog's state and requests. The vehicles are therefore not erased or reordered while their
 * cards are being drawn. The positions passed as `rows` index into `vehicles`, so both must come
 * from the same state of the list.
 */
#include "ui/open_case/vehicle_list.hpp"

#include <algorithm>

#include "cases/plate.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/text_case.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "ui/case_forms/save_case_form.hpp"
#include "ui/open_case/look.hpp"
#include "ui/widgets/buttons.hpp"

namespace ui::open_case_dialog {

namespace {

constexpr size_t kSearchMaxChars = 40;

constexpr float kTitlePoints = 15.0f;
constexpr float kDetailPoints = 13.0f;

// Screen rectangles of the two glyphs on a card. They are drawn as plain labels, not buttons;
// vehicle_list compares the mouse position with them when the card is clicked.
struct CardGlyphs {
    ImRect edit;
    ImRect trash;
};

// Two lines that never wrap (the card keeps its height; a long line is cut at the card's edge).
CardGlyphs vehicle_card_content(const VehicleRow& row, float inner_width) {
    CardGlyphs glyphs;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // A negative position turns wrapping off. A wrapped title would make the card taller than the
    // fixed height the list clipper counts on.
    ImGui::PushTextWrapPos(-1.0f);
    // The clip height is the card height without its two margins, which is exactly the two text
    // lines and the spacing between them.
    ImGui::PushClipRect(top, ImVec2(top.x + inner_width, top.y + vehicle_card_height() - 2.0f * kCardMarginY), true);
    // The group makes both lines one item, so that its size can be read after EndGroup to centre
    // the chevron.
    ImGui::BeginGroup();
    label(row.title, strong_text_colour(), kTitlePoints);
    ImGui::SameLine();
    glyphs.edit = label("\u270E", muted_colour(), kTitlePoints);
    if (ImGui::IsMouseHoveringRect(glyphs.edit.Min, glyphs.edit.Max)) ImGui::SetTooltip("%s", text("edit-vehicle-title").c_str());
    ImGui::SameLine();
    glyphs.trash = icon(Icon::Trash, kTitlePoints, kDeleteColour);
    label(row.details, muted_colour(), kDetailPoints);
    ImGui::EndGroup();
    ImGui::PopClipRect();
    ImGui::PopTextWrapPos();
    // Must be read before another item is submitted, since it reports the size of the last one.
    const float group_h = ImGui::GetItemRectSize().y;
    // The chevron at the right edge, centred on the card's content.
    FontSize size(18.0f);
    const ImVec2 chevron = ImGui::CalcTextSize("\u203A");
    // Drawn straight into the draw list, so the chevron takes no layout space and does not change
    // the height of the card.
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(top.x + inner_width - chevron.x, top.y + (group_h - chevron.y) * 0.5f), muted_colour(), "\u203A");
    return glyphs;
}

// Replaces the content of a card while its deletion is being asked. It returns nothing until one
// of the buttons is pressed, so the question stays up from frame to frame.
std::optional<VehicleOutcome> delete_vehicle_confirm(const VehicleRow& row) {
    std::optional<VehicleOutcome> out;
    const std::string question = i18n::messages::replace_all(text("open-vehicle-delete-row-confirm"), "%plate%", row.title);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(210, 90, 80, 255));
    ImGui::TextWrapped("%s", question.c_str());
    ImGui::PopStyleColor();
    if (icon_picture_button(Icon::Trash, text("open-vehicle-delete"))) {
        // Carries the plate and title along with the id, because the row is erased when the
        // outcome is applied and the request and notice still need them.
        out = vehicle_outcome::VehicleDeleted{row.id, row.plate, row.title};
    }
    ImGui::SameLine();
    if (icon_button("\u2715", text("cancel"))) out = vehicle_outcome::KeepVehicle{};
    return out;
}

// Puts the browser back on the list page after a deletion: the opened vehicle, its problems and a
// pending retry are dropped. It has to run after the row was erased, since the load state depends
// on whether any vehicle is left.
void clean_list(OpenCaseDialog& d) {
    d.vehicle_open = false;
    d.vehicle = SelectedVehicle{};
    d.problems.clear();
    d.expanded_problems.clear();
    d.expanded_conclusions.clear();
    d.expanded_scanner_codes.clear();
    d.retry_at.reset();
    d.rate_limit_attempts = 0;
    d.load_state = d.vehicles.empty() ? LoadState::Empty : LoadState::Ready;
}

}  // namespace

// Takes the outcome by value so that its strings can be moved into the state. AskDelete only marks
// the row for the question; the delete request is made by VehicleDeleted alone.
void apply_vehicle_outcome(OpenCaseDialog& d, VehicleOutcome outcome, double now) {
    namespace vo = vehicle_outcome;
    if (auto* ask = std::get_if<vo::AskDelete>(&outcome)) {
        d.confirm_delete_vehicle = std::move(ask->id);
    } else if (auto* edit = std::get_if<vo::Edit>(&outcome)) {
        auto row = std::ranges::find(d.vehicles, edit->id, &VehicleRow::id);
        // The row may have left the list since the outcome was made; then no edit is requested.
        if (row == d.vehicles.end()) return;
        VehicleEditRequest r{row->id, row->plate, row->make, row->model, row->owner, {}};
        // Leaves out the edited row itself, so that its own unchanged plate does not count among
        // the other vehicles' plates.
        for (const VehicleRow& other : d.vehicles) {
            if (other.id != edit->id) r.other_plates.push_back(cases::normalize_plate(other.plate));
        }
        d.edit_vehicle_request = std::move(r);
    } else if (std::holds_alternative<vo::KeepVehicle>(outcome)) {
        d.confirm_delete_vehicle.reset();
    } else if (auto* deleted = std::get_if<vo::VehicleDeleted>(&outcome)) {
        d.confirm_delete_vehicle.reset();
        d.delete_vehicle_request = VehicleDeleteRequest{deleted->id, deleted->plate};
        d.show_notice(i18n::messages::replace_all(text("open-vehicle-deleted-named"), "%vehicle%", deleted->title), now);
        // The row disappears at once, without waiting for the delete request to be carried out.
        std::erase_if(d.vehicles, [&](const VehicleRow& r) { return r.id == deleted->id; });
        // Erasing shifts the positions of later rows, so the filter's cached positions must be
        // given up.
        ++d.vehicles_version;
        clean_list(d);
    } else if (auto* open = std::get_if<vo::OpenVehicle>(&outcome)) {
        // start_request also shows the browser as loading and remembers the request for a repeat.
        d.start_request(browser_request::LoadVehicleDetail{std::move(open->id)});
    }
}

// Stores the new choice for later openings and sorts the rows already held; no new list is
// requested.
void garage_sort_changed(OpenCaseDialog& d) {
    settings::update([&](settings::Settings& s) {
        s.garage_sort = d.garage_sort;
        s.garage_sort_dir = d.garage_sort_dir;
    });
    settings::save_settings_in_background();
    d.sort_vehicles();
}

bool sort_dir_toggle(settings::SortDir& dir) {
    // Taken before the button is drawn, so the arrow, the tooltip and the flip all refer to the
    // same direction, the one in force at the start of the frame.
    const bool asc = dir == settings::SortDir::Asc;
    bool clicked = false;
    {
        FontSize size(15.0f);
        clicked = ImGui::Button(asc ? "\u2191##dir" : "\u2193##dir");
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text(asc ? "garage-dir-asc" : "garage-dir-desc").c_str());
    if (clicked) dir = asc ? settings::SortDir::Desc : settings::SortDir::Asc;
    return clicked;
}

void sort_row(OpenCaseDialog& d) {
    // The controls write straight into `d`. Comparing with the values from before them catches a
    // change from either one with a single save and sort, and choosing the entry already selected
    // does nothing.
    const auto sort_before = d.garage_sort;
    const auto dir_before = d.garage_sort_dir;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text("garage-sort-label").c_str());
    ImGui::SameLine();
    auto name = [](settings::GarageSort s) {
        return text(s == settings::GarageSort::UpdatedAt ? "garage-sort-updated" : "garage-sort-created");
    };
    ImGui::SetNextItemWidth(180.0f);
    if (ImGui::BeginCombo("##garage_sort", name(d.garage_sort).c_str())) {
        for (auto s : {settings::GarageSort::UpdatedAt, settings::GarageSort::CreatedAt}) {
            if (ImGui::Selectable(name(s).c_str(), d.garage_sort == s)) d.garage_sort = s;
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    (void)sort_dir_toggle(d.garage_sort_dir);
    if (d.garage_sort != sort_before || d.garage_sort_dir != dir_before) garage_sort_changed(d);
}

void search_row(std::string& search, bool& focus_search) {
    // The focus call applies to the next widget, so it has to come before the input field. The
    // flag is cleared in the same step; left set, it would take the focus again on each frame.
    if (std::exchange(focus_search, false)) ImGui::SetKeyboardFocusHere();
    const std::string hint = text("open-case-plate-hint");
    // Room for 40 characters of up to four bytes each.
    char buffer[kSearchMaxChars * 4 + 1] = {};
    // At most 160 bytes are copied into the 161, so the last byte stays zero and the text is
    // always terminated.
    std::copy_n(search.data(), std::min(search.size(), sizeof buffer - 1), buffer);
    ImGui::SetNextItemWidth(320.0f);
    if (ImGui::InputTextWithHint("##vehicle_search", hint.c_str(), buffer, sizeof buffer)) {
        search = buffer;
        // The buffer limits bytes only: 160 one-byte characters would fit in it, so the limit of
        // 40 is applied separately.
        truncate_chars(search, kSearchMaxChars);
    }
    if (!search.empty()) {
        ImGui::SameLine();
        if (ImGui::Button("\u2715##clear_search")) search.clear();
    }
}

// Height of one card: both margins, the 15 and 13 point lines and the item spacing between them.
// With a spacing of 4 that is 32 plus the margins. The clip rectangle, the cards and the clipper
// all rely on this value, so a change to the card's lines has to be made here too.
float vehicle_card_height() {
    return kCardMarginY * 2.0f + kTitlePoints + ImGui::GetStyle().ItemSpacing.y + kDetailPoints;
}

VehicleListFrame vehicle_list(const std::vector<VehicleRow>& vehicles, const std::vector<size_t>& rows,
                              const std::optional<std::string>& confirm_delete_vehicle) {
    VehicleListFrame frame;
    frame.matched = rows.size();
    // 6 points between cards, the item spacing included.
    const float extra_space = std::max(0.0f, 6.0f - ImGui::GetStyle().ItemSpacing.y);
    const float card_height = vehicle_card_height();
    ImGuiListClipper clipper;
    // The clipper works out which rows are visible from this one step height, so long lists cost
    // only the visible cards. Each card must advance the cursor by exactly this much, or scrolling
    // and the drawn range drift apart.
    clipper.Begin(static_cast<int>(rows.size()), card_height + ImGui::GetStyle().ItemSpacing.y + extra_space);
    while (clipper.Step()) {
        for (int n = clipper.DisplayStart; n < clipper.DisplayEnd; ++n) {
            const VehicleRow& row = vehicles[rows[static_cast<size_t>(n)]];
            const bool confirming = confirm_delete_vehicle && *confirm_delete_vehicle == row.id;
            // The row id scopes the widget ids, so the equal labels and "card" ids of different
            // rows do not collide.
            ImGui::PushID(row.id.c_str());
            Card card;
            if (confirming) {
                auto outcome = delete_vehicle_confirm(row);
                // Ended without an id, so the card itself is no click target and only the two
                // buttons act. The height stays that of a normal card, as the clipper needs.
                card.end(std::nullopt, card_height);
                if (outcome) frame.outcome = std::move(outcome);
            } else {
                const CardGlyphs glyphs = vehicle_card_content(row, card.inner_width());
                const CardOutcome c = card.end(ImGui::GetID("card"), card_height);
                if (c.clicked) {
                    const ImVec2 at = ImGui::GetIO().MousePos;
                    // The whole card is one click target, so the glyphs are tested first and any
                    // other spot opens the vehicle.
                    if (glyphs.trash.Contains(at)) {
                        frame.outcome = vehicle_outcome::AskDelete{row.id};
                    } else if (glyphs.edit.Contains(at)) {
                        frame.outcome = vehicle_outcome::Edit{row.id};
                    } else {
                        frame.outcome = vehicle_outcome::OpenVehicle{row.id};
                    }
                }
            }
            ImGui::PopID();
            // Adds the part of the gap that the item spacing does not cover, matching the step
            // given to the clipper.
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + extra_space);
        }
    }
    // Reached with no positions to draw, whether the search matched nothing or the list itself is
    // empty.
    if (rows.empty()) {
        space(2.0f);
        label(text("open-case-no-plate-match"), muted_colour(), ImGui::GetFontSize());
    }
    return frame;
}

}  // namespace ui::open_case_dialog
