#pragma once
// The single- and multi-line text fields of the case forms: a field keeps its character limit
// while it is typed into or pasted over, and may rewrite its text after every change (a plate
// to its normalised form, an odometer to its digits) in the field itself, so the next character
// lands after the rewritten text.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ui {

// How a field's text is rewritten after every change.
enum class Rewrite : uint8_t { None, Plate, Digits };

// A text field on `value` holding at most `max_chars` characters (4 bytes each at most); true
// when the text changed in this frame. A multi-line field wraps long lines at its width (the
// breaks are only shown, never stored in `value`).
bool limited_field(const char* id, std::string& value, size_t max_chars, float width, const char* hint = nullptr,
                   bool multiline = false, Rewrite rewrite = Rewrite::None);

// Gives the next item the keyboard focus when `flag` is set, and clears it.
void take_focus(bool& flag);

}  // namespace ui
