#pragma once
// The two-column grid of the settings sections and the kinds of row they share: a setting row
// (label, then one widget), a separator row, a continuation row (empty label), checkboxes,
// integer sliders with a unit suffix, and notes.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "util/saturate.hpp"

namespace ui::settings_grid {

// The grid of one section, with its own id so that each section keeps its column widths. Call
// end() only when begin() returned true.
bool begin(const char* id);
void end();

// A setting row: the label `tr(message_id)` on the left; the widget that follows goes right.
void label_row(std::string_view message_id);
// A row whose label column is empty; its content follows in the value column.
void continuation_row();
// A separator across both columns.
void separator_row();

// A checkbox without text of its own in the value column of a setting row.
void checkbox(const char* id, bool& value);

// The value an integer slider writes back: the slider's float cut to its integer part and
// clamped to the field's type.
template <class T>
[[nodiscard]] T slider_to_field(double v) {
    return util::saturating_cast<T>(v);
}

// An integer slider on a float over [lo, hi], step 1, no decimals, `suffix` after the value.
// True when the user changed it.
bool int_slider(const char* id, double& v, double lo, double hi, std::string_view suffix);

// An integer slider on an integer field: a stored value outside [lo, hi] is moved to the
// nearest end as soon as the row is shown.
template <class T>
bool int_slider_field(const char* id, T& field, double lo, double hi, std::string_view suffix) {
    double v = std::clamp(static_cast<double>(field), lo, hi);
    const bool changed = int_slider(id, v, lo, hi, suffix);
    field = slider_to_field<T>(v);
    return changed;
}

// The slider's display format: the value with no decimals, then the suffix ("%" escaped).
[[nodiscard]] std::string slider_with_suffix(std::string_view suffix);

// The width of a note or message in the value column: what is left of it less the item
// spacing, kept within 200 to 520 points.
[[nodiscard]] float note_width(float available, float item_spacing);

// A note: `tr(message_id)` small, dimmed and wrapped to note_width.
void note(std::string_view message_id);
// A wrapped dimmed text at the normal size, in a scope of note_width.
void dim_wrapped_text(const std::string& text);

}  // namespace ui::settings_grid
