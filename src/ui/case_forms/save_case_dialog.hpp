#pragma once
// The save-case dialog window: the form of save_case_form.hpp laid out as a grid of vehicle
// fields, the problem chooser, the complaint, notes and scanner codes, and a footer with the
// validation message and the Save and Cancel buttons.

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "ui/case_forms/save_case_form.hpp"
#include "ui/widgets/dialog_keys.hpp"

namespace ui::save_case_dialog {

inline constexpr uint64_t kViewportId = 0x5156'0000'0000'0a25ULL;

// 720 × 560, or (monitor height − 60) clamped to 320…560 high when the monitor is known.
[[nodiscard]] ImVec2 inner_size(std::optional<ImVec2> monitor_size);

// "save-case-edit-title" while editing, else "save-case-title".
[[nodiscard]] const char* title_id(const SaveCaseDialog& state);

// The body, run inside the dialog's window in every frame while `state.open`.
void show_viewport(SaveCaseDialog& state, const DialogKeys& keys);

}  // namespace ui::save_case_dialog
