#pragma once
// The drawing of the capture strip (strip.hpp): the overlay window, its collapsed and
// expanded forms, the tiles with their badges and captions. Each region is one function called
// inside the previous one's layout; clicks are written into the frame's outcome.

#include <imgui.h>

#include <string_view>

#include "ui/capture_strip/strip.hpp"

namespace ui::capture_strip {

// What the regions share during one layout.
struct StripLayout {
    CaptureStripState& state;
    const StripInputs& in;
    const StripCase& open_case;
    bool& collapsed;
    StripOutcome& out;
    std::optional<SelectCapture> select;
    std::optional<OpenClip> open_clip;
};

void collapsed_view(StripLayout& l);
void header(StripLayout& l);
void capture_strip_body(StripLayout& l);
// The row under a capture tile: its number, the backdrop mark, the delete glyph.
void capture_caption(StripLayout& l, const StripItem& item, int number, bool active);
void clip_caption(StripLayout& l, const StripClip& clip, int number);

// A 26 × 26 button showing `glyph` at 16 points, with a hover fill, the hand cursor and a
// tooltip; true when clicked.
bool glyph_button(const char* id, std::string_view glyph, std::string_view tooltip);

// Paints `text` centred on `centre` at `size` points, wrapped into lines no wider than
// `max_width`.
void paint_centered_text(ImDrawList& dl, ImVec2 centre, std::string_view text, float size, ImU32 colour,
                         float max_width);

}  // namespace ui::capture_strip
