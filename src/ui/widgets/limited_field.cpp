#include "ui/widgets/limited_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <unordered_map>

#include "cases/plate.hpp"
#include "ui/case_forms/save_case_form.hpp"
#include "ui/widgets/soft_wrap.hpp"

namespace ui {

namespace {

struct Limit {
    size_t max_chars;
    Rewrite rewrite;
};

int limit_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    const auto* limit = static_cast<const Limit*>(data->UserData);
    std::string t(data->Buf, static_cast<size_t>(data->BufTextLen));
    const std::string before = t;
    // Rewritten before it is cut: the characters one frame brings in (fast typing, a paste) may
    // hold separators the rewrite drops, and a cut first would drop the last characters kept.
    if (limit->rewrite == Rewrite::Plate) t = cases::normalize_plate(t);
    if (limit->rewrite == Rewrite::Digits) keep_digits(t);
    truncate_chars(t, limit->max_chars);
    if (t != before) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, t.c_str(), t.c_str() + t.size());
    }
    return 0;
}

// A multi-line field's wrapped text: as the field shows it now, and as it was when the field
// was activated (a cancelled edit puts that back).
struct Wrapped {
    SoftWrapped now;
    SoftWrapped initial;
    size_t max_chars = 0;
    RowFit fit;
};

// The wrapped fields by their ID; the UI thread only.
std::unordered_map<ImGuiID, Wrapped>& wrapped_fields() {
    static std::unordered_map<ImGuiID, Wrapped> fields;
    return fields;
}

int wrap_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    auto* w = static_cast<Wrapped*>(data->UserData);
    size_t cursor = static_cast<size_t>(data->CursorPos);
    const bool backward = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Backspace));
    std::string text =
        text_after_edit(w->now, std::string_view(data->Buf, static_cast<size_t>(data->BufTextLen)), cursor, backward);
    truncate_chars(text, w->max_chars);
    cursor = std::min(cursor, text.size());
    w->now = soft_wrap(std::move(text), w->fit);
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, w->now.shown.c_str(), w->now.shown.c_str() + w->now.shown.size());
    data->CursorPos = static_cast<int>(shown_offset(w->now, cursor));
    data->SelectionStart = data->SelectionEnd = data->CursorPos;
    return 0;
}

// The toolkit's own word-wrap rule at `width` in the current font.
RowFit row_fit(float width) {
    return [font = ImGui::GetFont(), size = ImGui::GetFontSize(), width](std::string_view line) -> size_t {
        const char* end = font->CalcWordWrapPositionA(size / font->FontSize, line.data(), line.data() + line.size(), width);
        return static_cast<size_t>(end - line.data());
    };
}

// A multi-line field whose long lines wrap at the field's width (inside its frame and
// scrollbar).
bool wrapping_field(const char* id, std::string& value, size_t max_chars, float width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::GetTextLineHeight() * 2 + style.FramePadding.y * 2;
    const ImGuiID key = ImGui::GetID(id);
    Wrapped& w = wrapped_fields()[key];
    w.max_chars = max_chars;
    w.fit = row_fit(width - style.FramePadding.x * 2 - style.ScrollbarSize);
    const bool active = ImGui::GetActiveID() == key;
    if (!active) {
        // Outside an edit the field shows the value as it stands at the current width.
        w.now = soft_wrap(value, w.fit);
        w.initial = w.now;
    }
    std::string buf = w.now.shown;
    buf.resize(max_chars * 8 + 1, '\0');
    const bool changed = ImGui::InputTextMultiline(id, buf.data(), buf.size(), {width, height},
                                                   ImGuiInputTextFlags_CallbackEdit, wrap_callback, &w);
    if (!changed) return false;
    const std::string shown(buf.c_str());
    if (shown == w.now.shown) {
        value = w.now.text;
    } else if (shown == w.initial.shown) {
        value = w.initial.text;  // the edit was cancelled
        w.now = w.initial;
    } else {
        size_t cursor = shown.size();
        value = text_after_edit(w.now, shown, cursor, false);
        truncate_chars(value, max_chars);
    }
    return true;
}

}  // namespace

bool limited_field(const char* id, std::string& value, size_t max_chars, float width, const char* hint,
                   bool multiline, Rewrite rewrite) {
    std::string buf = value;
    buf.resize(max_chars * 4 + 1, '\0');
    Limit limit{max_chars, rewrite};
    bool changed = false;
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackEdit;
    if (multiline) {
        return wrapping_field(id, value, max_chars, width);
    } else {
        ImGui::SetNextItemWidth(width);
        changed = hint ? ImGui::InputTextWithHint(id, hint, buf.data(), buf.size(), flags, limit_callback, &limit)
                       : ImGui::InputText(id, buf.data(), buf.size(), flags, limit_callback, &limit);
    }
    if (changed) value = std::string(buf.c_str());
    return changed;
}

void take_focus(bool& flag) {
    if (!flag) return;
    ImGui::SetKeyboardFocusHere();
    flag = false;
}

}  // namespace ui
