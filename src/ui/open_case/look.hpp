#pragma once
// The look shared by the open-case browser's pages: theme colours, card frames, text at a point
// size, and the icons that the interface font cannot hold (drawn as textures).

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace ui::open_case_dialog {

// The current style is light when its window background is brighter than mid grey.
[[nodiscard]] bool light_theme();
[[nodiscard]] ImU32 muted_colour();        // hints, dates, small icons
[[nodiscard]] ImU32 hover_fill_colour();   // a hovered clickable card or header
[[nodiscard]] ImU32 faint_fill_colour();   // the fill of a card at rest
[[nodiscard]] ImU32 strong_text_colour();  // white on dark, black on light

inline constexpr ImU32 kDeleteColour = IM_COL32(170, 70, 60, 255);
inline constexpr ImU32 kAccentColour = IM_COL32(198, 40, 40, 255);
inline constexpr ImU32 kFocusOutline = IM_COL32(240, 180, 70, 255);

// Message text ready to draw.
[[nodiscard]] std::string text(std::string_view id);

// Draws with the current font at `points` until the scope ends.
class FontSize {
public:
    explicit FontSize(float points);
    ~FontSize();
    FontSize(const FontSize&) = delete;
    FontSize& operator=(const FontSize&) = delete;

private:
    ImFont* font_;
    float saved_scale_;
};

// A label in a colour at a size; returns its rectangle.
ImRect label(std::string_view t, ImU32 colour, float points);

// Icons drawn from our own pictures (the font holds 16-bit code points only).
enum class Icon { Trash, Save, Plus };
// Draws the icon as a square of `points`, tinted; its rectangle. Without the picture, a blank
// square of that size.
ImRect icon(Icon which, float points, ImU32 colour);
// A button "{icon}  {label}" whose icon is one of ours; true when clicked.
bool icon_picture_button(Icon which, std::string_view label, bool enabled = true);
// The width icon_picture_button gives a button with `label`.
[[nodiscard]] float icon_picture_button_width(std::string_view label);

// A card: a frame with 12 / 10 points of inner margin and corner radius 6 across the width
// available, filled beneath its content. A clickable card is one button over its whole area.
inline constexpr float kCardMarginX = 12.0f;
inline constexpr float kCardMarginY = 10.0f;
struct CardOutcome {
    ImRect rect;
    bool hovered = false;
    bool clicked = false;
};

class Card {
public:
    Card();
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;
    // Width left for the content inside the margins.
    [[nodiscard]] float inner_width() const { return width_ - 2.0f * kCardMarginX; }
    // Ends the card, at least `min_height` tall. A clickable card (button `id`) shows the hover
    // fill and the pointing hand while hovered; otherwise it is filled with the faint colour.
    CardOutcome end(std::optional<ImGuiID> clickable_id, float min_height = 0.0f);

private:
    ImVec2 start_;
    float width_;
    ImDrawList* list_;
    ImDrawListSplitter splitter_;
    bool ended_ = false;
};

// Vertical space in points.
void space(float points);

}  // namespace ui::open_case_dialog
