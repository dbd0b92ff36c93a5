/*
 * Draws the toolbar in one immediate-mode pass and acts on what the user does in it. The frame's
 * keys are applied first, then the texts are measured to decide between full and compact buttons.
 * The left group is laid out rightwards, the right group inwards from the right edge, and the
 * scrub bar takes what remains between them. Playback, seeks, marks and the label's form change
 * the player or the VideoBackground directly, while closing, saving and adding are only reported
 * to the caller. The pointer's place on the bar is kept until the toolbar's window has ended,
 * because the preview is a window of its own.
 */
#include "app/video/scrub_toolbar.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <imgui.h>

#include "i18n/messages.hpp"

namespace ui::video_scrub_toolbar {

namespace {

constexpr float kGlyphSize = 14.0f;
constexpr float kLabelSize = 12.0f;
constexpr float kPreviewTextSize = 11.0f;
// Shared by the buttons and the time label; the window adds 12 for its padding of 6 above and
// below.
constexpr float kRowHeight = 20.0f;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kMarkText = IM_COL32(120, 200, 255, 255);
constexpr ImU32 kButtonFill = IM_COL32(60, 60, 60, 255);

// Measures on one line without wrapping. The size has to be the one the text is later drawn with,
// or the layout and the drawing disagree.
float text_width(ImFont* font, float size, const std::string& s) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.c_str()).x;
}

// Unpacks 0xRRGGBB into an opaque colour: 0xB43232 becomes 180, 50, 50.
ImU32 rgb(uint32_t v) { return IM_COL32((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255); }

// The sine is mapped to 0..1, so the colour swings from the plain button grey (60, 60, 60) to (80,
// 130, 170) and back in about 1.05 seconds.
ImU32 pulse_colour(double t) {
    const double s = 0.5 * std::sin(6.0 * t) + 0.5;
    return IM_COL32(static_cast<int>(60 + 20 * s), static_cast<int>(60 + 70 * s), static_cast<int>(60 + 110 * s), 255);
}

// Raises each colour channel by a fifth plus 8, capped at 255, and leaves alpha alone: 60 becomes
// 80. Red is read from the low byte, ImGui's default packing.
ImU32 lighter(ImU32 c) {
    auto up = [](unsigned v) { return std::min(255u, v + v / 5 + 8); };
    return IM_COL32(up(c & 0xFF), up((c >> 8) & 0xFF), up((c >> 16) & 0xFF), (c >> 24) & 0xFF);
}

// A button of text `s` at `size` points, `w` wide, filled with `fill`; true when clicked.
bool text_button(const char* id, const std::string& s, float size, float w, ImU32 fill, ImU32 text, bool enabled) {
    // Read before the button is submitted, since submitting it moves the cursor.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A disabled button still takes its place in the row but reports no click. It stays ImGui's
    // last item, as the drawing below adds none, so callers can ask IsItemHovered right after this
    // function.
    const bool clicked = ImGui::InvisibleButton(id, {w, kRowHeight}) && enabled;
    const bool hovered = ImGui::IsItemHovered() && enabled;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, {at.x + w, at.y + kRowHeight}, hovered ? lighter(fill) : fill, 3.0f);
    ImFont* font = ImGui::GetFont();
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.c_str());
    // A disabled button keeps the text's colour but has its alpha replaced by 100 of 255.
    const ImU32 ink = enabled ? text : (text & 0x00FFFFFF) | (IM_COL32_A_MASK & IM_COL32(0, 0, 0, 100));
    dl->AddText(font, size, {at.x + (w - ts.x) * 0.5f, at.y + (kRowHeight - ts.y) * 0.5f}, ink, s.c_str());
    return clicked;
}

// Screen coordinates taken while the slider is the last item, for use after the window has ended.
struct Hover {
    ImVec2 pointer;
    ImVec2 bar_min;
    ImVec2 bar_max;
};

}  // namespace

ScrubToolbarOutput show(app::VideoBackground& bg, float right_limit, bool offer_add, bool pulse_marks,
                        std::span<const ScrubKeyPress> keys, ImFont* monospace) {
    ScrubToolbarOutput out;
    // Without a playable video nothing is drawn and the keys are ignored. A count of at least 1 is
    // also what keeps `count - 1` below from wrapping.
    if (!bg.active || !bg.player || bg.player->frame_count() == 0) return out;
    recording::NativePlayer& player = *bg.player;
    // While the video plays, each picture the player publishes wakes the window (it draws the
    // picture itself), so the toolbar follows playback picture by picture without asking for
    // the frames in between, which would draw nothing new.
    const uint32_t current = player.current_frame();
    const double fd = player.frame_duration();
    const uint32_t count = player.frame_count();
    const uint32_t fps = toolbar_fps(fd);
    const uint32_t last = count - 1;

    // Applied before the glyph, label and buttons are built, so a new mark or play state shows in
    // this pass. The label and the slider still use `current`, read before the keys.
    for (const ScrubKeyPress& k : keys) apply_key(bg, player, k, current, fps);
    if (pulse_marks) out.repaint = true;

    // Geometry, in points of the main window's client area.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Rounded to 1/32 of a point, so tiny differences in the size do not shift the layout: 1000.01
    // becomes 1000.
    const float content_w = std::round(vp->Size.x * 32.0f) / 32.0f;
    const float content_h = std::round(vp->Size.y * 32.0f) / 32.0f;
    const float avail = std::isnan(right_limit) ? content_w : std::min(content_w, right_limit);
    // Leaves 10 on either side but never goes below 200, so in a very narrow area the toolbar
    // reaches past the limit.
    const float W = std::max(avail - 20.0f, 200.0f);
    // The window's padding takes 10 on each side.
    const float row = W - 20.0f;

    ImFont* font = ImGui::GetFont();
    ImFont* mono = monospace != nullptr ? monospace : font;
    // Shows what a click will do: the pause sign while playing, the play sign while paused.
    const std::string play_glyph = player.is_playing() ? "\u23F8" : "\u25B6";
    float small = 0.0f;
    for (const std::string& g : {play_glyph, std::string("\u25C0"), std::string("["), std::string("]"),
                                 std::string("\u25B6")}) {
        // The 6 is the text's margin inside a button, 3 on each side; the same sum gives each
        // button its width further down.
        small += text_width(font, kGlyphSize, g) + 6.0f;
    }
    const std::string label = time_label(bg.show_time, current, count, fd);
    const float label_w = text_width(mono, kLabelSize, label);
    const std::vector<ToolbarButton> buttons = action_buttons(bg, offer_add);
    float full = 0.0f;
    float icons = 0.0f;
    for (const ToolbarButton& b : buttons) {
        // Both forms are measured at the sizes the right group draws them in, 12 for labels and 14
        // for icons, because the choice between them comes before any drawing.
        full += text_width(font, kLabelSize, b.label) + 6.0f;
        icons += text_width(font, kGlyphSize, b.icon) + 6.0f;
    }
    const RowRoom room = row_room(row, small, label_w, full, icons);

    // Set on every pass, so the toolbar follows the window's size. It is 32 high and starts 56
    // above the lower edge, which leaves 24 below it.
    ImGui::SetNextWindowPos({vp->Pos.x + 10.0f, vp->Pos.y + content_h - 56.0f}, ImGuiCond_Always);
    ImGui::SetNextWindowSize({W, kRowHeight + 12.0f}, ImGuiCond_Always);
    // The colour and the four style variables have to be pushed before Begin, which reads the
    // window's padding, rounding and border, and are popped after End.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(30, 30, 30, 230));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10.0f, 6.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, 0.0f});
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##video_scrub_toolbar", nullptr, kFlags);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float row_right = origin.x + row;

    // Left group.
    float x = origin.x;
    // Puts the cursor at `x`, then moves `x` past the item and a gap of 4. After the last item `x`
    // therefore already includes the gap before the bar.
    auto place = [&](float w) {
        ImGui::SetCursorScreenPos({x, origin.y});
        x += w + 4.0f;
    };
    const float play_w = text_width(font, kGlyphSize, play_glyph) + 6.0f;
    place(play_w);
    // The fixed id keeps this the same button for ImGui when its glyph changes.
    if (text_button("play", play_glyph, kGlyphSize, play_w, kButtonFill, kWhite, true)) {
        player.set_playing(!player.is_playing());
    }
    const float prev_w = text_width(font, kGlyphSize, "\u25C0") + 6.0f;
    place(prev_w);
    if (text_button("prev", "\u25C0", kGlyphSize, prev_w, kButtonFill, kWhite, current != 0)) {
        player.set_playing(false);
        // Reads the frame again, as a key or playback may have moved it since `current` was taken.
        // The test for 0 keeps `now - 1` from wrapping.
        if (const uint32_t now = player.current_frame(); now != 0) recording::native_player::seek_to_frame(player, now - 1);
    }
    // Both mark buttons pulse together; whether a mark is set shows in the colour of its bracket
    // instead.
    const ImU32 mark_fill = pulse_marks ? pulse_colour(ImGui::GetTime()) : kButtonFill;
    const float in_w = text_width(font, kGlyphSize, "[") + 6.0f;
    place(in_w);
    if (text_button("in", "[", kGlyphSize, in_w, mark_fill, bg.clip_in ? kMarkText : kWhite, true)) {
        mark_in(bg, player.current_frame());
    }
    // The "%s" keeps a percent sign in the translated text from being read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", i18n::messages::tr_display("video-clip-in").c_str());
    const float out_w = text_width(font, kGlyphSize, "]") + 6.0f;
    place(out_w);
    if (text_button("out", "]", kGlyphSize, out_w, mark_fill, bg.clip_out ? kMarkText : kWhite, true)) {
        mark_out(bg, player.current_frame());
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", i18n::messages::tr_display("video-clip-out").c_str());
    const float left_end = x;

    // Right group, from the right edge inwards.
    float right = row_right;
    // The first button, close, ends up furthest right. `right` is the left edge of what has been
    // placed: from 600, a button 20 wide covers 580 to 600 and the next one ends at 578.
    for (size_t i = 0; i < buttons.size(); ++i) {
        const ToolbarButton& b = buttons[i];
        const std::string& shown = room.compact ? b.icon : b.label;
        const float size = room.compact ? kGlyphSize : kLabelSize;
        const float w = text_width(font, size, shown) + 6.0f;
        right -= w;
        ImGui::SetCursorScreenPos({right, origin.y});
        right -= 2.0f;
        // The buttons share the id "action", so the index is what tells them apart for ImGui.
        ImGui::PushID(static_cast<int>(i));
        const bool clicked = text_button("action", shown, size, w, rgb(b.fill), kWhite, true);
        if (ImGui::IsItemHovered()) {
            if (b.tooltip) {
                // In compact mode the button shows only its icon, so its name goes above the
                // explanation. The formatted string lives until the end of this statement, long
                // enough for the call.
                ImGui::SetTooltip("%s", room.compact ? fmt::format("{}\n{}", b.text, *b.tooltip).c_str() : b.tooltip->c_str());
            } else if (room.compact) {
                ImGui::SetTooltip("%s", b.text.c_str());
            }
        }
        ImGui::PopID();
        if (!clicked) continue;
        // Nothing in `bg` changes here; the caller carries out the request. The clip's frames are
        // those the button was built with.
        switch (b.action) {
            case ToolbarActionKind::Close: out.close_requested = true; break;
            case ToolbarActionKind::Save: out.save_requested = b.save_path; break;
            case ToolbarActionKind::AddWhole: out.request = app::VideoAddRequest::whole(); break;
            case ToolbarActionKind::SendClip: out.request = app::VideoAddRequest::clip(b.in_frame, b.out_frame); break;
        }
    }
    // Takes back the gap of 2 left after the last button and puts the group gap of 4 in its place.
    right += 2.0f;
    right -= 4.0f;
    if (room.show_label) {
        right -= label_w;
        const ImVec2 at{right, origin.y + (kRowHeight - kLabelSize) * 0.5f};
        ImGui::SetCursorScreenPos({right, origin.y});
        // The text and its width were fixed before this click, so the other form appears from the
        // next pass on.
        if (ImGui::InvisibleButton("time", {label_w, kRowHeight})) bg.show_time = !bg.show_time;
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::GetWindowDrawList()->AddText(mono, kLabelSize, at, kWhite, label.c_str());
        right -= 4.0f;
    }
    const float next_w = text_width(font, kGlyphSize, "\u25B6") + 6.0f;
    right -= next_w;
    ImGui::SetCursorScreenPos({right, origin.y});
    if (text_button("next", "\u25B6", kGlyphSize, next_w, kButtonFill, kWhite, current < last)) {
        player.set_playing(false);
        const uint32_t now = player.current_frame();
        // Tested against the frame read just now, not `current`, so a step never goes past the
        // last frame.
        if (now < std::max<uint32_t>(count, 1) - 1) recording::native_player::seek_to_frame(player, now + 1);
    }
    right -= 4.0f;

    std::optional<Hover> hover;
    const float free = right - left_end;
    // Below a width of 48 there is no bar: `bar_rect` stays empty and no preview can open. A free
    // space of 52 is the least that passes.
    if (free - 4.0f >= 48.0f) {
        const float bar_w = free - 4.0f;
        ImGui::SetCursorScreenPos({left_end, origin.y + (kRowHeight - ImGui::GetFrameHeight()) * 0.5f});
        ImGui::SetNextItemWidth(bar_w);
        // Held to the last frame, the upper end of the slider's range.
        int value = static_cast<int>(std::min<uint32_t>(current, last));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {4.0f, 2.0f});
        // The empty format hides the number in the slider, and AlwaysClamp also holds typed values
        // to the range.
        const bool changed = ImGui::SliderInt("##scrub", &value, 0, static_cast<int>(last), "", ImGuiSliderFlags_AlwaysClamp);
        ImGui::PopStyleVar();
        const ImVec2 bmin = ImGui::GetItemRectMin();
        const ImVec2 bmax = ImGui::GetItemRectMax();
        out.bar_rect = std::array<float, 4>{bmin.x, bmin.y, bmax.x, bmax.y};
        // True only when the value changed, so holding the slider still does not seek again and
        // again.
        if (changed) {
            player.set_playing(false);
            recording::native_player::seek_to_frame(player, static_cast<uint32_t>(std::max(value, 0)));
        }
        const bool clip_valid = bg.clip_in && bg.clip_out && *bg.clip_in < *bg.clip_out;
        const float width = bmax.x - bmin.x;
        // A video of one frame has `last` 0, which would be a division by zero below.
        if (clip_valid && last != 0 && width > 1.0f) {
            const float cy = (bmin.y + bmax.y) * 0.5f;
            // Frames are scaled to the bar's width: with last 100 and a bar 200 wide, marks at 25
            // and 75 give a band from 50 to 150. It is 6 high and translucent, so the slider shows
            // through.
            ImGui::GetWindowDrawList()->AddRectFilled(
                {bmin.x + width * static_cast<float>(*bg.clip_in) / static_cast<float>(last), cy - 3.0f},
                {bmin.x + width * static_cast<float>(*bg.clip_out) / static_cast<float>(last), cy + 3.0f},
                IM_COL32(120, 200, 255, 110));
        }
        // Still refers to the slider, since drawing the band adds no item. The active test keeps
        // the preview open when a drag leaves the bar.
        if ((ImGui::IsItemHovered() || ImGui::IsItemActive()) && ImGui::IsMousePosValid()) {
            hover = Hover{ImGui::GetIO().MousePos, bmin, bmax};
        }
    }
    // Has to be asked before End, while the toolbar is the current window. The flag lets it be
    // true during a drag as well.
    out.pointer_over = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImGui::End();
    // The counts match the four variables and the one colour pushed before Begin.
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor();

    // Hover preview above the bar.
    const float bar_w = hover ? hover->bar_max.x - hover->bar_min.x : 0.0f;
    if (hover && bar_w > 1.0f) {
        // Follows the pointer, not the slider's value, so the preview shows a frame without
        // seeking to it.
        const uint32_t frame = hover_frame(hover->pointer.x, hover->bar_min.x, bar_w, count);
        std::optional<uint32_t> slot;
        // Without an extractor there is no slot, and without a slot or a texture no preview
        // appears.
        if (bg.extractor) slot = recording::slot_for_frame(bg.extractor->slots(), frame);
        const auto texture = slot ? canvas::video_background::thumbnail_texture(bg, *slot) : std::nullopt;
        if (texture) {
            const float w = static_cast<float>(texture->width());
            const float h = static_cast<float>(texture->height());
            const std::string text = fmt::format("{} / {}", app::format_mm_ss(frame_seconds(frame, fd)),
                                                 app::format_mm_ss(total_seconds(count, fd)));
            // preview_left counts from the viewport's left edge, so that edge is taken off and
            // added back. With the viewport at 100, the pointer at 500 and a width of 160, the
            // preview starts at 420.
            const float px = vp->Pos.x + preview_left(hover->pointer.x - vp->Pos.x, w, avail);
            // Image, text, spacing and padding come to h + 19, so starting h + 34 above the bar
            // leaves about 15 between them.
            ImGui::SetNextWindowPos({px, hover->bar_min.y - h - 22.0f - 12.0f}, ImGuiCond_Always);
            // A window with the Tooltip flag takes its background from PopupBg, not WindowBg.
            ImGui::PushStyleColor(ImGuiCol_PopupBg, IM_COL32(20, 20, 20, 230));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4.0f);
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {3.0f, 3.0f});
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 2.0f});
            // NoInputs lets the pointer pass through, so the preview cannot take the hover from
            // the bar; AlwaysAutoResize fits it to the thumbnail and the text.
            constexpr ImGuiWindowFlags kPreview = ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoDecoration |
                                                  ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_AlwaysAutoResize |
                                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
            ImGui::Begin("video_scrub_thumb", nullptr, kPreview);
            ImGui::Image(texture->imgui_id(), {w, h});
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddText(mono, kPreviewTextSize, at, kWhite, text.c_str());
            // Text added to the draw list takes no room in the layout; this reserves it, so that
            // the window grows to include it.
            ImGui::Dummy({text_width(mono, kPreviewTextSize, text), kPreviewTextSize});
            ImGui::End();
            ImGui::PopStyleVar(3);
            ImGui::PopStyleColor();
        }
    }
    return out;
}

}  // namespace ui::video_scrub_toolbar
