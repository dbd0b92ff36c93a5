/*
 * Lets the user choose an engine preset by cylinder count, firing order and transducer cylinder.
 * The firing-order texts always belong to the current count, so a change of count goes through
 * `select_cylinders`, which reloads them. Accepting looks the chosen text up among the presets,
 * stores the preset in `result` and switches to a busy view with the dialog still open; from then
 * on input is ignored until `loading` is cleared. The value returned by `show` tells the caller
 * whether another frame is needed.
 */
#include "ui/templates/engine_config_dialog.hpp"

#include <string>

#include <imgui.h>

#include "elements/firing_orders.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/dialog_layout.hpp"

namespace ui {

namespace presets = elements::engine_template;

// Loads the list for the default count, so that the object is consistent even before `open` is
// called.
EngineConfigDialog EngineConfigDialog::initial() {
    EngineConfigDialog d;
    engine_config_dialog::load_firing_order_choices(d);
    return d;
}

namespace engine_config_dialog {

namespace {

// No way out of the busy view: the application ends it when the animation preparation reports
// back, or after its time limit (engine_insertion.hpp).
void show_busy_view() {
    ImGui::Dummy(ImVec2(0.0f, 20.0f));
    spinner(ImGui::GetFontSize() * 0.75f);
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    ImGui::TextUnformatted(i18n::messages::tr("loading").c_str());
}

void cylinders_row(EngineConfigDialog& d) {
    grid_label(i18n::messages::tr("number-of-cylinders").c_str());
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::BeginCombo("##cylinders", std::to_string(d.cylinders).c_str())) {
        // std::map iterates its keys in ascending order: 1, 2, 3, 4, 5, 6, 8.
        for (const auto& [count, texts] : presets::firing_order_preset_map()) {
            if (ImGui::Selectable(std::to_string(count).c_str(), count == d.cylinders) && count != d.cylinders) {
                select_cylinders(d, count);
            }
        }
        ImGui::EndCombo();
    }
}

void firing_order_row(EngineConfigDialog& d) {
    grid_label(i18n::messages::tr("firing-order").c_str());
    // An index outside the list, as with a count that has no presets, shows an empty preview
    // instead of reading past the end.
    const std::string preview =
        d.selected_firing_order < d.firing_order_choices.size() ? d.firing_order_choices[d.selected_firing_order] : "";
    ImGui::SetNextItemWidth(180.0f);
    if (ImGui::BeginCombo("##firing-order", preview.c_str())) {
        for (size_t i = 0; i < d.firing_order_choices.size(); ++i) {
            // The index becomes part of the id, so equal texts in the list would not clash.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(d.firing_order_choices[i].c_str(), i == d.selected_firing_order)) {
                d.selected_firing_order = i;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

void transducer_row(EngineConfigDialog& d) {
    // Runs before the early return below, so the value is valid even when the row is not drawn.
    clamp_transducer_cylinder(d);
    // With a single cylinder there is nothing to choose, and the row is left out.
    if (d.cylinders < 2) return;
    grid_label(i18n::messages::tr("transducer-cylinder").c_str());
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::BeginCombo("##transducer-cylinder", std::to_string(d.transducer_cylinder).c_str())) {
        for (uint32_t n = 1; n <= d.cylinders; ++n) {
            if (ImGui::Selectable(std::to_string(n).c_str(), n == d.transducer_cylinder)) d.transducer_cylinder = n;
        }
        ImGui::EndCombo();
    }
}

void show_choices(EngineConfigDialog& d) {
    if (begin_grid("##engine-config")) {
        cylinders_row(d);
        firing_order_row(d);
        transducer_row(d);
        end_grid();
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (icon_button("✓", "Ok")) accept(d);
    ImGui::SameLine();
    if (icon_button("✕", i18n::messages::tr("cancel"))) cancel(d);
}

}  // namespace

void load_firing_order_choices(EngineConfigDialog& d) {
    // A local copy of the map, which is why the list of texts can be moved out of it below.
    auto map = presets::firing_order_preset_map();
    const auto it = map.find(d.cylinders);
    d.firing_order_choices = it != map.end() ? std::move(it->second) : std::vector<std::string>{};
    // An index into the old list could name another order or none in the new one.
    d.selected_firing_order = 0;
}

void open(EngineConfigDialog& d) {
    d.cylinders = 4;
    d.transducer_cylinder = 1;
    d.result.reset();
    d.loading = false;
    load_firing_order_choices(d);
    d.open = true;
    // Two fits are asked for; `show` counts one off in each frame that is called with `fit` set.
    d.fit_frames = 2;
}

void select_cylinders(EngineConfigDialog& d, uint32_t cylinders) {
    d.cylinders = cylinders;
    load_firing_order_choices(d);
    d.transducer_cylinder = 1;
}

void clamp_transducer_cylinder(EngineConfigDialog& d) {
    // Resets to 1 rather than to the nearest value: cylinder 6 of a 4-cylinder engine becomes 1,
    // not 4. The value 0 is invalid because cylinders count from 1.
    if (d.cylinders < 2 || d.transducer_cylinder > d.cylinders || d.transducer_cylinder == 0) {
        d.transducer_cylinder = 1;
    }
}

bool accept(EngineConfigDialog& d) {
    // Covers an empty list too, where index 0 is already out of range. Both refusals return before
    // anything is written, so the dialog stays as it was.
    if (d.selected_firing_order >= d.firing_order_choices.size()) return false;
    auto preset = presets::find_firing_order_preset(d.cylinders, d.firing_order_choices[d.selected_firing_order]);
    if (!preset) return false;
    d.result = std::move(*preset);
    // The dialog is not closed here; the busy view replaces the choices, and its different size is
    // why fitting is requested again.
    d.loading = true;
    d.fit_frames = 2;
    return true;
}

void cancel(EngineConfigDialog& d) {
    d.open = false;
    d.loading = false;
}

bool show(EngineConfigDialog& d, bool fit, const DialogKeys& keys) {
    ImGui::BeginGroup();
    if (d.loading) show_busy_view();
    else show_choices(d);
    ImGui::EndGroup();

    // Read after the body is drawn, so a press of the accept button in this frame already counts.
    bool repaint = d.loading;
    fit_window_to_content(ImGui::GetItemRectSize(), ImVec2(16.0f, 20.0f), fit);
    if (fit) {
        if (d.fit_frames > 0) --d.fit_frames;
        // A further frame is needed for the new window size to show.
        repaint = true;
    }

    if (d.loading) return repaint;  // the close button, Escape and Enter wait for the insertion
    if (keys.close_requested || keys.escape) {
        cancel(d);
    } else if (keys.enter && d.open) {
        accept(d);
    }
    return repaint;
}

}  // namespace engine_config_dialog

}  // namespace ui
