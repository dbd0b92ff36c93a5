/*
 * Supplies the drawing pieces of a dialog: theme-dependent colours, text at a given size, icons,
 * picture buttons and cards. Colours are worked out from the current ImGui style at each call, so
 * they follow a theme change. FontSize and Card are scope objects that change ImGui state when
 * built and put it back when they end, so they must be nested strictly. label, icon and Card::end
 * report the rectangle they covered, for callers that place things around them.
 */
#include "ui/open_case/look.hpp"

#include <algorithm>
#include <cmath>

#include "i18n/messages.hpp"
#include "resources/icon_texture.hpp"

namespace ui::open_case_dialog {

bool light_theme() {
    const ImVec4 bg = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    // Weighted brightness of the window background; the weights sum to 1, so a grey of 0.9 gives
    // 0.9 and counts as light, while 0.1 counts as dark.
    return 0.299f * bg.x + 0.587f * bg.y + 0.114f * bg.z > 0.5f;
}

ImU32 muted_colour() { return light_theme() ? IM_COL32(75, 75, 75, 255) : IM_COL32(190, 190, 190, 255); }
ImU32 hover_fill_colour() { return light_theme() ? IM_COL32(222, 237, 251, 255) : IM_COL32(36, 54, 77, 255); }
ImU32 faint_fill_colour() {
    // Alpha 12 of 255 is a tint of about 5 percent, so the background still shows through.
    return light_theme() ? IM_COL32(0, 0, 0, 12) : IM_COL32(255, 255, 255, 12);
}
ImU32 strong_text_colour() { return light_theme() ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255); }

std::string text(std::string_view id) { return i18n::messages::tr_display(id); }

FontSize::FontSize(float points) : font_(ImGui::GetFont()), saved_scale_(font_->Scale) {
    // The scale is set before PushFont, which works out the current text size from it. For 18
    // points with a 15-point font the scale is 1.2.
    font_->Scale = points / font_->FontSize;
    ImGui::PushFont(font_);
}

FontSize::~FontSize() {
    // The font object is shared, so its scale must go back, and before PopFont, which computes the
    // size again for the font it returns to.
    font_->Scale = saved_scale_;
    ImGui::PopFont();
}

ImRect label(std::string_view t, ImU32 colour, float points) {
    FontSize size(points);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Both ends are passed because a string_view need not end in a zero byte.
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopStyleColor();
    return {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
}

namespace {

std::string_view icon_name(Icon which) {
    switch (which) {
        case Icon::Trash: return "glyph-trash.svg";
        case Icon::Save: return "glyph-save.svg";
        case Icon::Plus: return "glyph-plus.svg";
    }
    return "glyph-plus.svg";
}

const resources::IconTexture* icon_texture(Icon which) {
    // Textures need the renderer: a GUI context without one (tests) draws blank squares.
    if (ImGui::GetIO().BackendRendererName == nullptr) return nullptr;
    // One cache serves every icon and lasts until the program ends.
    static resources::IconTextureCache cache;
    return resources::icon_texture(*ImGui::GetCurrentContext(), cache, icon_name(which));
}

}  // namespace

ImRect icon(Icon which, float points, ImU32 colour) {
    const ImVec2 size(points, points);
    if (const resources::IconTexture* t = icon_texture(which)) {
        ImGui::Image(t->texture.imgui_id(), size, t->uv0, t->uv1, ImGui::ColorConvertU32ToFloat4(colour));
    } else {
        // Takes the same room as the picture, so the layout does not depend on the texture.
        ImGui::Dummy(size);
    }
    return {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
}

namespace {

// Room for the picture and two blanks, then the label, as the text buttons read.
std::string picture_caption(std::string_view label_text) {
    const float blank = ImGui::CalcTextSize(" ").x;
    // With font size 16 and a blank 5 wide, 3.2 rounds up to 4, plus 2 makes 6 blanks: 30 wide,
    // enough for the square picture and a gap.
    const int blanks = static_cast<int>(std::ceil(ImGui::GetFontSize() / blank)) + 2;
    return std::string(static_cast<size_t>(blanks), ' ') + std::string(label_text);
}

}  // namespace

float icon_picture_button_width(std::string_view label_text) {
    // Measures the same caption that icon_picture_button draws; the two must stay in step.
    return ImGui::CalcTextSize(picture_caption(label_text).c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

bool icon_picture_button(Icon which, std::string_view label_text, bool enabled) {
    const float side = ImGui::GetFontSize();
    const std::string caption = picture_caption(label_text);
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ImGui::Button(caption.c_str());
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // Painted over the blanks after the button, since the position comes from the button's
    // rectangle. It happens before EndDisabled, so the text colour is dimmed and the picture fades
    // with its label.
    if (const resources::IconTexture* t = icon_texture(which)) {
        const ImVec2 at(min.x + pad.x, min.y + pad.y);
        ImGui::GetWindowDrawList()->AddImage(t->texture.imgui_id(), at, ImVec2(at.x + side, at.y + side), t->uv0, t->uv1,
                                             ImGui::GetColorU32(ImGuiCol_Text));
    }
    if (!enabled) ImGui::EndDisabled();
    return clicked && enabled;
}

Card::Card()
    : start_(ImGui::GetCursorScreenPos()), width_(ImGui::GetContentRegionAvail().x), list_(ImGui::GetWindowDrawList()) {
    // The background's height is known only after the content, yet it must lie beneath. Content
    // therefore goes to channel 1, and end fills channel 0 before merging.
    splitter_.Split(list_, 2);
    splitter_.SetCurrentChannel(list_, 1);
    ImGui::SetCursorScreenPos(ImVec2(start_.x + kCardMarginX, start_.y + kCardMarginY));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner_width());
}

Card::~Card() {
    // Closes the group, wrap position and channels for a card that was never ended explicitly;
    // such a card is not clickable.
    if (!ended_) (void)end(std::nullopt);
}

CardOutcome Card::end(std::optional<ImGuiID> clickable_id, float min_height) {
    ended_ = true;
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    // The taller of content plus margin and min_height wins: starting at y 100 with min_height 80,
    // the card reaches at least 180.
    const float bottom = std::max(ImGui::GetItemRectMax().y + kCardMarginY, start_.y + min_height);
    CardOutcome out;
    out.rect = ImRect(start_, ImVec2(start_.x + width_, bottom));
    // Back to the corner, so that the button or dummy spans the whole card and the layout
    // continues below it.
    ImGui::SetCursorScreenPos(start_);
    const ImVec2 size = out.rect.GetSize();
    if (clickable_id) {
        ImGui::PushID(static_cast<int>(*clickable_id));
        out.clicked = ImGui::InvisibleButton("##card", size);
        ImGui::PopID();
        out.hovered = ImGui::IsItemHovered();
        if (out.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    } else {
        ImGui::Dummy(size);
    }
    splitter_.SetCurrentChannel(list_, 0);
    list_->AddRectFilled(out.rect.Min, out.rect.Max, out.hovered ? hover_fill_colour() : faint_fill_colour(), 6.0f);
    splitter_.Merge(list_);
    return out;
}

// ImGui adds its usual item spacing to these points.
void space(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

}  // namespace ui::open_case_dialog
