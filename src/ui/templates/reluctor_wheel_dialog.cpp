/*
 * Runs the dialog that collects a wheel's two tooth counts and leaves them in the dialog's result
 * for the caller to take. After open has reset the state, each frame draws the fields and buttons
 * and then handles the keys. The accept button and Enter both go through confirm, while cancelling
 * closes the dialog without writing a result.
 */
#include "ui/templates/reluctor_wheel_dialog.hpp"

#include <imgui.h>

#include "i18n/messages.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/dialog_layout.hpp"
#include "util/saturate.hpp"

namespace ui {

namespace reluctor_wheel_dialog {

void open(ReluctorWheelDialog& d) {
    d.teeth_count = 60;
    d.missing_teeth_count = 2;
    // A result confirmed earlier but not yet taken is dropped here, so it can't be applied after
    // reopening.
    d.result.reset();
    d.open = true;
    d.fit_pending = true;
}

uint32_t count_from_drag(double v) { return util::saturating_cast<uint32_t>(v); }

void confirm(ReluctorWheelDialog& d) {
    d.result = ReluctorWheelCounts{d.teeth_count, d.missing_teeth_count};
    d.open = false;
}

}  // namespace reluctor_wheel_dialog

namespace engine_template {

namespace {

namespace rw = reluctor_wheel_dialog;

// A drag value on a double copy of `count`, 0.25 per point dragged, kept within [min, max] also
// for typed input.
void count_drag(const char* id, uint32_t& count, double min, double max) {
    double v = count;
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::DragScalar(id, ImGuiDataType_Double, &v, 0.25f, &min, &max, "%.0f", ImGuiSliderFlags_AlwaysClamp)) {
        // The count is written back only when the drag reports a change.
        count = rw::count_from_drag(v);
    }
}

}  // namespace

void show_reluctor_wheel_dialog(ReluctorWheelDialog& d, const DialogKeys& keys) {
    // The group turns the whole body into one item, so GetItemRectSize after EndGroup gives the
    // size the window is fitted to.
    ImGui::BeginGroup();
    if (begin_grid("##reluctor-wheel")) {
        grid_label(i18n::messages::tr("number-of-teeth").c_str());
        count_drag("##teeth", d.teeth_count, rw::kMinTeeth, rw::kMaxTeeth);
        grid_label(i18n::messages::tr("number-of-missing-teeth").c_str());
        count_drag("##missing-teeth", d.missing_teeth_count, rw::kMinMissingTeeth, rw::kMaxMissingTeeth);
        end_grid();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (icon_button("✓", "Ok")) rw::confirm(d);
    ImGui::SameLine();
    if (icon_button("✕", i18n::messages::tr("cancel"))) d.open = false;
    ImGui::EndGroup();

    fit_window_to_content(ImGui::GetItemRectSize(), ImVec2(20.0f, 40.0f), d.fit_pending);
    d.fit_pending = false;
    // Closing wins over Enter in the same frame. The test of d.open keeps Enter from confirming
    // after the cancel button has closed the dialog earlier in this frame.
    if (keys.close_requested || keys.escape) d.open = false;
    else if (keys.enter && d.open) rw::confirm(d);
}

}  // namespace engine_template

}  // namespace ui
