#pragma once
// The floating toolbar of the selected text box: font family, size, bold, italic, underline,
// strikethrough and colour. It acts on the whole box while the box is only selected, on the
// selected characters while a selection exists in text editing, and otherwise on the style of
// the text typed next.

#include <array>
#include <cstddef>
#include <optional>

#include "canvas/font_faces.hpp"
#include "canvas/geometry.hpp"
#include "elements/style_patch.hpp"
#include "elements/text_box.hpp"
#include "interaction/canvas_state.hpp"
#include "ui/edit_toolbars/shared.hpp"

namespace ui::text_edit_toolbar {

enum class Mode { WholeBox, Selection, Caret };

// WholeBox in TextBoxSelected; in text editing Selection when the anchor differs from the
// cursor, else Caret.
[[nodiscard]] Mode mode_of(interaction::ActiveTool tool, const elements::TextBox& box);

// The values the controls show (flags in StyleFlag order: bold, italic, underline,
// strikethrough).
struct Shown {
    elements::FontFamily family = elements::FontFamily::LiberationSans;
    uint16_t size = 0;
    util::Rgba8 color;
    std::array<bool, 4> flags{};

    bool operator==(const Shown&) const = default;
};
[[nodiscard]] Shown shown_values(const elements::TextBox& box, Mode mode, const elements::StylePatch& typing_style);

// One frame of the controls.
struct Input {
    std::optional<elements::FontFamily> family;  // chosen in the list
    StepperInput size;
    std::array<bool, 4> flag_clicked{};
    ColorInput color;
};

// Applies one frame to text box `index`. When anything changed, the box's text state from
// before is pushed onto the text history and `toolbar_changed` is set.
ToolbarResult apply(interaction::CanvasState& c, size_t index, Mode mode, const Input& in);

// Top-left corner: the box's corner, 50 points up, not above the window.
[[nodiscard]] canvas::Vec2 position(const elements::TextBox& box, const canvas::CanvasTransform& view);

// Shows the toolbar while a text box is selected, edited or drag-selected; `faces` draws the
// style toggles in their styles (plain labels without it). Hovered is reported only while the
// box is merely selected.
ToolbarResult show(interaction::CanvasState& c, const canvas::CanvasTransform& view, const canvas::FontFaces* faces);

}  // namespace ui::text_edit_toolbar
