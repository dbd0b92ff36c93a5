#pragma once
// The parts of the toolbar's groups row, each laid out into the current row left to right:
// the popup groups (markers, overlays, drawing, animations), the case group, the edit group, the
// About button and the 360° offset group.

#include <cstdint>
#include <optional>
#include <string>

#include "cases/sync/sync_counts.hpp"
#include "elements/drawing.hpp"
#include "ui/toolbar/toolbar_actions.hpp"
#include "ui/toolbar/toolbar_state.hpp"

namespace ui::toolbar {

// Markers, the pressure-waveform overlays button, drawing and animations; each group inline or,
// at its fold level, as a group button with a popup.
void toolbar_popup_group(ToolbarContext& ctx, ToolbarActions& actions, bool groups_enabled, unsigned fold_level);

// Undo, redo, remove element and clear; folded behind the undo icon from fold level 1 on.
void toolbar_edit_group(ToolbarContext& ctx, ToolbarActions& actions, bool groups_enabled, bool toolbar_enabled,
                        bool undo_available, bool redo_available, unsigned fold_level);

struct CaseGroupInputs {
    bool groups_enabled = false;
    bool case_open = false;
    unsigned fold_level = 0;
    bool read_only = false;
    bool encoder_available = false;
    cases::sync::SyncCountsSnapshot sync;
    uint64_t now_ms = 0;  // on the clock of sync.last_network_failure_ms
    double time = 0.0;    // input time, seconds: turns the spinner
};

// Capture, save to the diagnostic with the cloud status, the case menu (folded behind "▾" from
// fold level 2 on), record (with an encoder) and settings. True when the cloud status is
// animating and the next frame should come without input.
bool toolbar_case_group(ToolbarContext& ctx, ToolbarActions& actions, const CaseGroupInputs& in);

// Open a diagnostic, the vehicle's diagnostics and a new diagnostic.
void toolbar_case_menu(ToolbarContext& ctx, ToolbarActions& actions, bool case_open, bool read_only);

void toolbar_about_button(ToolbarContext& ctx, bool groups_enabled, bool& about);

// "360°" (back to 0), "<", the offset as a drag value and ">"; edits degree_offset_360 without
// an undo step. `flash_on` draws "360°" red.
void toolbar_offset_group(ToolbarContext& ctx, bool groups_enabled, elements::DrawingState& drawing, bool flash_on);

// The storage line of the save button's tooltip: the used and total cloud storage from the
// settings, or none unless both are known and the total is not 0.
[[nodiscard]] std::optional<std::string> storage_usage_text();

}  // namespace ui::toolbar
