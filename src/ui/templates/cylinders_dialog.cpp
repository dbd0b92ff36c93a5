/*
 * Lets the user enter a firing order and turns it into a pressure-waveform overlay. Each frame
 * draws the rows, which edit the dialog state directly, then handles the buttons and keys;
 * confirming validates the fields and leaves either a result or an error in that state. Keyboard
 * focus moves between the fields through `focus_request`, set in one frame and used up when the
 * field is next drawn, while `focused_field` remembers which one was active so that a gain of
 * focus can be noticed.
 */
#include "ui/templates/cylinders_dialog.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "elements/cylinder_choices.hpp"
#include "i18n/messages.hpp"
#include "ui/templates/firing_order_fields.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/dialog_layout.hpp"
#include "util/saturate.hpp"

namespace ui {

util::Result<elements::PressureWaveformOverlays> validate_firing_order(const CylindersDialog& d) {
    // The check gets the cylinder count along with the fields; its error is an id that is resolved
    // to display text here.
    auto order = check_firing_order(d.firing_order_fields, d.cylinders);
    if (!order) return std::unexpected(i18n::messages::tr(message_id(order.error())));
    elements::PressureWaveformOverlays o;
    o.n_cylinders = d.cylinders;
    o.cylinders_sequence = std::move(*order);
    o.pms = util::saturating_cast<int32_t>(static_cast<double>(d.sync_cylinder));
    o.x = 0;
    o.y = 0;
    o.w = 600;
    // The height grows by 40 per cylinder, so 4 cylinders give 160; the saturating steps cap a
    // huge count instead of overflowing.
    o.h = util::saturating_mul<int32_t>(util::saturating_cast<int32_t>(static_cast<double>(d.cylinders)), 40);
    o.label_inside_drawing = true;
    return o;
}

namespace cylinders_dialog {

namespace {

// A firing-order field's size in points.
const ImVec2 kFieldSize{30.0f, 20.0f};

// Lives on the stack of one field's draw; ImGui calls back during that same call, so the pointer
// stays valid.
struct FieldCallbackData {
    bool just_focused = false;
};

// Keeps the field's live buffer filtered while it is being edited, and puts the text cursor after
// the text in the frame in which the field gains the focus.
int field_callback(ImGuiInputTextCallbackData* data) {
    auto* user = static_cast<FieldCallbackData*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) {
        const std::string filtered = filter_firing_order_field(std::string_view(data->Buf, data->BufTextLen));
        // The buffer is rewritten only when the filter changed something, which leaves the text
        // cursor alone after an accepted edit.
        if (filtered != std::string_view(data->Buf, data->BufTextLen)) {
            data->DeleteChars(0, data->BufTextLen);
            data->InsertChars(0, filtered.c_str());
        }
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways && user->just_focused) {
        // Collapsing the selection onto the end also drops any selection made on gaining focus, so
        // typing adds to the text rather than replacing it.
        data->CursorPos = data->SelectionStart = data->SelectionEnd = data->BufTextLen;
        user->just_focused = false;
    }
    return 0;
}

void cylinders_row(CylindersDialog& d) {
    grid_label(i18n::messages::tr("number-of-cylinders").c_str());
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::BeginCombo("##cylinders", std::to_string(d.cylinders).c_str())) {
        for (const auto& choice : elements::cylinder_count_list(d.cylinders)) {
            // Picking the current count again does nothing; otherwise it would wipe the firing
            // order already typed.
            if (ImGui::Selectable(choice.label.c_str(), choice.selected) && !choice.selected) {
                select_cylinders(d, choice.value);
            }
        }
        ImGui::EndCombo();
    }
}

void sync_row(CylindersDialog& d) {
    grid_label(i18n::messages::tr("sync-cylinder").c_str());
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::BeginCombo("##sync-cylinder", std::to_string(d.sync_cylinder).c_str())) {
        const auto sync = util::saturating_cast<int32_t>(static_cast<double>(d.sync_cylinder));
        for (const auto& choice : elements::sync_cylinder_list(d.cylinders, sync)) {
            if (ImGui::Selectable(choice.label.c_str(), choice.selected)) d.sync_cylinder = choice.value;
        }
        ImGui::EndCombo();
    }
}

void firing_order_row(CylindersDialog& d) {
    grid_label(i18n::messages::tr("firing-order").c_str());
    // The fields are lower than the interface's frames: the text's padding is cut to what the
    // height leaves, so that the digit stands whole in the middle of its field.
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // With a 13-point font the vertical padding is (20 - 13) / 2 = 3.5; a font taller than the
    // field gives 0 rather than a negative value.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(padding.x, std::max(0.0f, (kFieldSize.y - ImGui::GetFontSize()) * 0.5f)));
    std::optional<size_t> next_focus;
    std::optional<size_t> focused_now;
    // Read after the cylinder row has run, so a count picked in this frame already has its new
    // number of fields.
    const size_t count = d.firing_order_fields.size();
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine();
        std::string& field = d.firing_order_fields[i];
        // Kept so that the text before and after this frame's input can be compared below.
        const std::string before = field;

        // Focus asked for in an earlier frame: the field becomes active when the toolkit next
        // reaches it.
        if (d.focus_request == i) {
            // Applies to the next widget submitted, so it has to come before the input field.
            ImGui::SetKeyboardFocusHere();
            d.focus_request.reset();
        }
        std::array<char, 16> buf{};
        // At most 15 characters are copied into a zeroed buffer of 16, so the text always ends in
        // a null.
        std::strncpy(buf.data(), field.c_str(), buf.size() - 1);
        // True when this field was not the active one in the last frame; the callback then places
        // the cursor once.
        FieldCallbackData cb{d.focused_field != i};
        const std::string id = fmt::format("##firing_order_{}", i);
        ImGui::InputTextEx(id.c_str(), nullptr, buf.data(), static_cast<int>(buf.size()), kFieldSize,
                           ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackAlways, field_callback, &cb);
        if (ImGui::IsItemActive()) focused_now = i;

        // Filtered again on the way out, so the stored text obeys the filter whether or not the
        // edit callback ran.
        field = filter_firing_order_field(buf.data());
        if (auto target = focus_after_edit(i, count, before, field)) next_focus = target;  // a later one wins
    }
    ImGui::PopStyleVar();
    // Becomes empty when no field is active, so that returning to the same field later counts as
    // gaining focus.
    d.focused_field = focused_now;
    // Written only when an edit asks for a move; a request still waiting is otherwise kept.
    if (next_focus) d.focus_request = next_focus;
}

void body(CylindersDialog& d) {
    if (begin_grid("##cylinders-dialog")) {
        cylinders_row(d);
        sync_row(d);
        firing_order_row(d);
        end_grid();
    }
    if (!d.error.empty()) ImGui::TextColored(ImVec4(1.0f, 0.0f, 0.0f, 1.0f), "%s", d.error.c_str());
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (icon_button("✓", "Ok")) confirm(d);
    ImGui::SameLine();
    if (icon_button("✕", i18n::messages::tr("cancel"))) d.open = false;
}

}  // namespace

void open(CylindersDialog& d) {
    d.cylinders = 4;
    d.sync_cylinder = 1;
    d.firing_order_fields = {"1", "3", "4", "2"};
    d.result.reset();
    d.error.clear();
    d.focus_request.reset();
    d.open = true;
    d.fit_pending = true;
}

void select_cylinders(CylindersDialog& d, uint32_t cylinders) {
    d.cylinders = cylinders;
    // Every field is emptied, including those that would still fit: an order for 4 cylinders is
    // not carried over to 6.
    d.firing_order_fields.assign(cylinders, std::string());
    d.sync_cylinder = 1;
    d.error.clear();
    d.focus_request = 0;
}

void confirm(CylindersDialog& d) {
    auto overlay = validate_firing_order(d);
    // A failed check leaves the fields and any earlier `result` untouched.
    if (!overlay) {
        d.error = std::move(overlay.error());
        return;
    }
    d.result = std::move(*overlay);
    d.open = false;
}

void show(CylindersDialog& d, const DialogKeys& keys) {
    ImGui::BeginGroup();
    body(d);
    ImGui::EndGroup();
    fit_window_to_content(ImGui::GetItemRectSize(), ImVec2(20.0f, 40.0f), d.fit_pending);
    d.fit_pending = false;
    // Closing wins when Escape and Enter arrive together. The test of `d.open` keeps Enter from
    // confirming a dialog that a button has just closed in this frame.
    if (keys.close_requested || keys.escape) d.open = false;
    else if (keys.enter && d.open) confirm(d);
}

}  // namespace cylinders_dialog

}  // namespace ui
