/*
 * Shows the style controls for one text box and turns a frame of clicks into edits. show picks the
 * mode, reads the values to display, draws the controls into an Input and hands that to apply,
 * which works the shown values out again from the same unchanged state. The mode decides where an
 * edit lands: on the spans and the box defaults, on the selected byte range, or on the typing
 * style held in the canvas state. apply makes no GUI calls, so it can run on an Input built by
 * hand.
 */
#include "ui/edit_toolbars/text.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "elements/font_family.hpp"
#include "elements/text_box_edit.hpp"
#include "i18n/messages.hpp"
#include "interaction/text_history.hpp"
#include "settings/store.hpp"

namespace ui::text_edit_toolbar {

namespace {

namespace tb = elements::text_box;
using elements::StyleFlag;

// The position here is the index into Shown::flags and Input::flag_clicked, and style_toggle's
// letters and hints follow the same order, so a reordering has to touch them together.
constexpr std::array<StyleFlag, 4> kFlags{StyleFlag::Bold, StyleFlag::Italic, StyleFlag::Underline,
                                          StyleFlag::Strikethrough};

// The first span whose byte range overlaps [start, end).
const elements::TextSpan* first_overlapping(const elements::TextBox& box, elements::ByteRange r) {
    // A span stores only its end; its start is the end of the span before it. With ends 5 and 9
    // and the range [5, 7), the first span fails because 5 > 5 is false, and the second matches
    // because 5 < 7 and 9 > 5.
    size_t start = 0;
    for (const auto& s : box.spans) {
        if (start < r.end && s.end > r.start) return &s;
        start = s.end;
    }
    return nullptr;
}

std::optional<elements::ByteRange> target_range(const elements::TextBox& box, Mode mode) {
    // Offsets count bytes of the text, not characters. An empty box has nothing to cover, so it
    // takes the selection path like the other modes.
    if (mode == Mode::WholeBox && !box.text.empty()) return elements::ByteRange{0, box.text.size()};
    return tb::selection_byte_range(box);
}

}  // namespace

Mode mode_of(interaction::ActiveTool tool, const elements::TextBox& box) {
    // Every tool other than TextBoxSelected is treated as text editing here.
    if (tool == interaction::ActiveTool::TextBoxSelected) return Mode::WholeBox;
    return tb::has_selection(box) ? Mode::Selection : Mode::Caret;
}

Shown shown_values(const elements::TextBox& box, Mode mode, const elements::StylePatch& typing) {
    // The box defaults come first and a mode overwrites what it knows better. WholeBox leaves
    // family, size and colour at these defaults, even where spans carry values of their own.
    Shown s{box.font_family, box.font_size, box.font_color, {}};
    switch (mode) {
        case Mode::WholeBox:
            for (size_t i = 0; i < 4; ++i) {
                // The test for spans matters because all_of over an empty list is true, which
                // would light every toggle.
                if (!box.text.empty() && !box.spans.empty()) {
                    s.flags[i] = std::all_of(box.spans.begin(), box.spans.end(),
                                             [&](const elements::TextSpan& sp) { return elements::flag_of(sp, kFlags[i]); });
                } else {
                    s.flags[i] = tb::selection_all_have(box, kFlags[i]);
                }
            }
            break;
        case Mode::Selection: {
            const auto r = tb::selection_byte_range(box);
            // With several styles selected, the first overlapping span speaks for family, size and
            // colour, while a flag is asked of the entire selection.
            if (const elements::TextSpan* sp = r ? first_overlapping(box, *r) : nullptr) {
                s.family = sp->font_family.value_or(box.font_family);
                s.size = sp->font_size.value_or(box.font_size);
                s.color = sp->color.value_or(box.font_color);
            }
            for (size_t i = 0; i < 4; ++i) s.flags[i] = tb::selection_all_have(box, kFlags[i]);
            break;
        }
        case Mode::Caret: {
            const auto cursor = tb::style_at_cursor(box);
            // Three sources in falling priority: the style chosen for the next typing, the span
            // style at the cursor, the box default. With typing size unset, cursor size 20 and box
            // size 12, 20 is shown. Flags have no box default and end at false.
            s.family = typing.font_family.value_or(cursor && cursor->font_family ? *cursor->font_family : box.font_family);
            s.size = typing.font_size.value_or(cursor && cursor->font_size ? *cursor->font_size : box.font_size);
            s.color = typing.color.value_or(cursor && cursor->color ? *cursor->color : box.font_color);
            for (size_t i = 0; i < 4; ++i) {
                s.flags[i] = typing.flag(kFlags[i]).value_or(cursor ? elements::flag_of(*cursor, kFlags[i]) : false);
            }
            break;
        }
    }
    return s;
}

ToolbarResult apply(interaction::CanvasState& c, size_t index, Mode mode, const Input& in) {
    ToolbarResult r;
    auto& boxes = c.drawing_state.text_boxes;
    if (index >= boxes.size()) return r;
    elements::TextBox& box = boxes[index];
    // Taken before the first edit because box is a reference that the steps below change in place.
    // It is pushed once at the end, so several changes in one frame make a single history entry.
    const interaction::TextEditSnapshot before = interaction::TextEditSnapshot::of(box);
    const Shown shown = shown_values(box, mode, c.typing_style);
    const auto range = target_range(box, mode);
    auto over_range = [&](elements::RangeStyle v) {
        // An absent or empty range leaves the spans alone; the WholeBox steps below still set the
        // box default.
        if (range && range->start < range->end) tb::set_range_style(box, range->start, range->end, v);
    };
    bool changed = false;

    if (in.family) {
        const elements::FontFamily f = *in.family;
        if (mode == Mode::Caret) {
            c.typing_style.font_family = f;
        } else {
            over_range(f);
            // The default has to follow the spans, since shown_values reads it in this mode:
            // without this line the list would go on showing the old family. Size and colour do
            // the same.
            if (mode == Mode::WholeBox) box.font_family = f;
        }
        changed = true;
    }

    // Steps start from the size shown at the beginning of the frame. A shown 12 with minus gives
    // 11; a drag to 72 is clamped to 50. The clamp also means that the rounded value fits
    // uint16_t.
    if (const auto v = stepper_change(shown.size, in.size, {8.0, 50.0, 1.0})) {
        const auto size = static_cast<uint16_t>(std::lround(*v));
        c.canvas_input.text_size = size;
        if (mode == Mode::Caret) {
            c.typing_style.font_size = size;
        } else {
            over_range(size);
            if (mode == Mode::WholeBox) box.font_size = size;
        }
        changed = true;
    }

    for (size_t i = 0; i < 4; ++i) {
        if (!in.flag_clicked[i]) continue;
        if (mode == Mode::Caret) {
            // Negates what the toggle showed, not the stored typing flag, which may be unset. With
            // a bold span at the cursor and no typing override, a click stores false, so the next
            // text is not bold.
            c.typing_style.flag(kFlags[i]) = !shown.flags[i];
        } else if (range && range->start < range->end) {
            tb::toggle_flag(box, range->start, range->end, kFlags[i]);
        }
        changed = true;
    }

    // The picker comes second, so its colour is the one that stays if both are set in one frame.
    for (const auto& color : {in.color.swatch, in.color.picked}) {
        if (!color) continue;
        if (mode == Mode::Caret) {
            c.typing_style.color = *color;
        } else {
            over_range(*color);
            if (mode == Mode::WholeBox) box.font_color = *color;
        }
        // Changes the settings held in memory; save_settings then asks the caller to have the file
        // written.
        settings::update([&](settings::Settings& s) { s.default_text_color = *color; });
        r.save_settings = true;
        changed = true;
    }

    if (changed) {
        c.canvas_input.toolbar_changed = true;
        c.text_history.push(index, before);
    }
    return r;
}

canvas::Vec2 position(const elements::TextBox& box, const canvas::CanvasTransform& view) {
    return toolbar_position({static_cast<float>(box.x), static_cast<float>(box.y)}, 50.0f, view);
}

namespace {

std::string label(std::string_view id) { return i18n::messages::tr_display(id); }

// A toggle drawn as its letter in its own style; true when clicked.
bool style_toggle(size_t i, bool selected, const canvas::FontFaces* faces) {
    static constexpr std::array<const char*, 4> letters{"B", "I", "U", "S"};
    static constexpr std::array<const char*, 4> hints{"Ctrl+B", "Ctrl+I", "Ctrl+U", "Ctrl+Shift+X"};
    const float h = ImGui::GetFrameHeight();
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::Selectable("##style", selected, 0, ImVec2(h * 0.8f, h));
    ImGui::PopID();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hints[i]);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    ImFont* font = ImGui::GetFont();
    // Only bold and italic get a face of their own. Underline and strikethrough use the regular
    // one and are drawn as lines further down, at the bottom of the letter and at 55 percent of
    // its height.
    if (faces) font = faces->font({elements::FontFamily::LiberationSans, i == 0, i == 1});
    const float size = ImGui::GetFontSize();
    const ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.0f, letters[i]);
    const ImVec2 at{(a.x + b.x - text.x) * 0.5f, (a.y + b.y - text.y) * 0.5f};
    const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
    // The canvas faces may live in an atlas of their own: its texture is bound for the letter.
    dl->PushTextureID(font->ContainerAtlas->TexID);
    dl->AddText(font, size, at, col, letters[i]);
    dl->PopTextureID();
    if (i == 2) dl->AddLine({at.x, at.y + text.y - 1.0f}, {at.x + text.x, at.y + text.y - 1.0f}, col, 1.0f);
    if (i == 3) dl->AddLine({at.x, at.y + text.y * 0.55f}, {at.x + text.x, at.y + text.y * 0.55f}, col, 1.0f);
    return clicked;
}

Input controls(const Shown& shown, const canvas::FontFaces* faces) {
    Input in;
    ImGui::SetNextItemWidth(130.0f);
    const std::string current(elements::font_family_info(shown.family).label);
    if (ImGui::BeginCombo("##font_family_combo", current.c_str())) {
        for (const elements::FontFamily f : elements::toolbar_font_families()) {
            const std::string name(elements::font_family_info(f).label);
            if (ImGui::Selectable(name.c_str(), f == shown.family)) in.family = f;
        }
        ImGui::EndCombo();
    }
    row_separator();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label("toolbar-size").c_str());
    ImGui::SameLine();
    in.size.minus = ImGui::Button("-");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(50.0f);
    int v = shown.size;
    // These limits bind the mouse drag, but ImGui lets a typed number pass them, so the clamp in
    // stepper_change is still needed. Keep 8 and 50 equal to the range in apply.
    if (ImGui::DragInt("##size", &v, 1.0f, 8, 50)) in.size.dragged = v;
    ImGui::SameLine();
    in.size.plus = ImGui::Button("+");
    row_separator();
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) ImGui::SameLine();
        in.flag_clicked[i] = style_toggle(i, shown.flags[i], faces);
    }
    row_separator();
    ImGui::TextUnformatted(label("toolbar-color").c_str());
    ImGui::SameLine();
    in.color.swatch = edit_toolbar_palette(shown.color);
    ImGui::SameLine();
    in.color.picked = color_edit_button("##text_color", shown.color);
    return in;
}

}  // namespace

ToolbarResult show(interaction::CanvasState& c, const canvas::CanvasTransform& view, const canvas::FontFaces* faces) {
    const auto index = c.canvas_input.selected_text_box;
    // The stored index may point past the end of the list, so it is checked before the box is
    // read.
    if (!index || *index >= c.drawing_state.text_boxes.size()) return {};
    const elements::TextBox& box = c.drawing_state.text_boxes[*index];
    const Mode mode = mode_of(c.active_tool, box);
    const Shown shown = shown_values(box, mode, c.typing_style);

    // When the area is hidden this stays at its defaults, and apply changes nothing: no choice is
    // set, and the stepper compares the shown size with itself.
    Input in;
    if (begin_toolbar_area(toolbar_id("text_edit_toolbar", *index, c.canvas_input.selection_generation),
                           position(box, view))) {
        in = controls(shown, faces);
    }
    const bool hovered = end_toolbar_area();
    ToolbarResult r = apply(c, *index, mode, in);
    r.hovered = hovered && c.active_tool == interaction::ActiveTool::TextBoxSelected;
    return r;
}

}  // namespace ui::text_edit_toolbar
