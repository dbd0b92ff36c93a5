/*
 * Shows the default calibration of the selected transducer type and edits a replacement for it
 * that applies process-wide. The edited values live in the dialog, and each shown frame passes
 * them on to transducer::set_override. The selected type is read from the settings anew in each
 * frame, so the read-only rows follow a change of type. The edited values don't follow it: they
 * change by dragging, by a reset or by opening the window with the box clear.
 */
#include "ui/templates/transducer_debug_dialog.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include "i18n/messages.hpp"
#include "settings/store.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/dialog_layout.hpp"
#include "util/transducer.hpp"

namespace ui {

settings::TransducerType shown_transducer_type(const std::optional<settings::TransducerType>& selected) {
    // The view and the reset share this fallback, so with no type selected the defaults shown are
    // also the ones a reset restores.
    return selected.value_or(settings::TransducerType::ZXQ);
}

TransducerDebugView transducer_debug_view(const std::optional<settings::TransducerType>& selected) {
    const auto type = shown_transducer_type(selected);
    // Rounding affects only these texts; reset_transducer_values copies the unrounded defaults.
    return {std::string(settings::enum_name(type)), fmt::format("{:.2f}", transducer::default_zero_mv(type)),
            fmt::format("{:.4f}", transducer::default_kpa_per_mv(type))};
}

void reset_transducer_values(TransducerDebugDialog& d, const std::optional<settings::TransducerType>& selected) {
    const auto type = shown_transducer_type(selected);
    d.zero_mv = transducer::default_zero_mv(type);
    d.kpa_per_mv = transducer::default_kpa_per_mv(type);
}

void open_transducer_debug_dialog(TransducerDebugDialog& d, const settings::Settings& s) {
    // Replacing the values while the override is on would change the calibration in force as soon
    // as the window is shown.
    if (!d.override_enabled) reset_transducer_values(d, s.transducer_type);
    d.open = true;
    d.fit_pending = true;
}

void publish_transducer_override(const TransducerDebugDialog& d) {
    // The flag goes along even when it is clear, which is how unticking the box ends the override.
    transducer::set_override({d.override_enabled, d.zero_mv, d.kpa_per_mv});
}

namespace engine_template {

namespace {

void value_drag(const char* id, double& v, float speed, double min, double max, const char* format, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    ImGui::SetNextItemWidth(140.0f);
    // The range is given as doubles because DragScalar reads both limits through the data type
    // named here. AlwaysClamp applies it to typed values too.
    ImGui::DragScalar(id, ImGuiDataType_Double, &v, speed, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
    ImGui::EndDisabled();
}

void body(TransducerDebugDialog& d, const std::optional<settings::TransducerType>& selected) {
    using i18n::messages::tr;
    const TransducerDebugView view = transducer_debug_view(selected);
    if (begin_grid("##transducer-debug")) {
        grid_label(tr("transducer-debug-current").c_str());
        ImGui::TextUnformatted(view.type_name.c_str());
        grid_label(tr("transducer-debug-default-zero").c_str());
        ImGui::TextUnformatted(view.default_zero.c_str());
        grid_label(tr("transducer-debug-default-coef").c_str());
        ImGui::TextUnformatted(view.default_coef.c_str());
        // The dividing row needs one separator per column, as each spans only its own column.
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::Separator();
        ImGui::TableNextColumn();
        ImGui::Separator();
        grid_label(tr("transducer-debug-enable-override").c_str());
        // Drawn before the two drags, so ticking the box enables them in the same frame.
        ImGui::Checkbox("##override-enabled", &d.override_enabled);
        grid_label(tr("transducer-debug-override-zero").c_str());
        value_drag("##override-zero", d.zero_mv, 1.0f, 0.0, 2000.0, "%.2f mV", d.override_enabled);
        grid_label(tr("transducer-debug-override-coef").c_str());
        value_drag("##override-coef", d.kpa_per_mv, 0.001f, 0.001, 5.0, "%.4f", d.override_enabled);
        end_grid();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    // With the box ticked, the restored defaults take effect through this frame's publish; with it
    // clear, they only refill the fields.
    if (icon_button("↺", tr("transducer-debug-reset"))) reset_transducer_values(d, selected);
    ImGui::SameLine();
    if (icon_button("✕", tr("close"))) d.open = false;
}

}  // namespace

void show_transducer_debug_dialog(TransducerDebugDialog& d, const DialogKeys& keys) {
    const auto selected = settings::read([](const settings::Settings& s) { return s.transducer_type; });
    ImGui::BeginGroup();
    body(d, selected);
    ImGui::EndGroup();
    fit_window_to_content(ImGui::GetItemRectSize(), ImVec2(20.0f, 40.0f), d.fit_pending);
    d.fit_pending = false;
    // Runs after the body, so this frame's edits, reset and box state go out together, even in the
    // frame in which the close button was pressed.
    publish_transducer_override(d);
    if (keys.escape || keys.close_requested) d.open = false;
}

}  // namespace engine_template

}  // namespace ui
