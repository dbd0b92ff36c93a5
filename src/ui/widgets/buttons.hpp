#pragma once
// The two button helpers every dialog uses, so that all buttons read the same: an icon glyph,
// two spaces, then the label ("✓  Ok", "✕  Cancel").

#include <string>
#include <string_view>

namespace ui {

// "{icon}  {label}".
[[nodiscard]] std::string button_text(std::string_view icon, std::string_view label);

// A plain button with that text in the current window; true when it was clicked.
bool icon_button(std::string_view icon, std::string_view label);

// The same button, greyed out and unclickable while `enabled` is false.
bool dialog_button_enabled(bool enabled, std::string_view icon, std::string_view label);

}  // namespace ui
