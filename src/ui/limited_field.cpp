/*
 * Draws text inputs that hold their content to a character limit and, on request, to a rewritten
 * form. limited_field edits a padded copy of the value, and limit_callback corrects the text
 * inside ImGui, which keeps its own copy while a field is active.
 */
#include "ui/limited_field.hpp"

#include <imgui.h>

#include "cases/plate.hpp"
#include "ui/save_case_form.hpp"

namespace ui {

namespace {

// Lives on limited_field's stack; that suffices because ImGui runs the callback during the input
// call.
struct Limit {
    size_t max_chars;
    Rewrite rewrite;
};

int limit_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    const auto* limit = static_cast<const Limit*>(data->UserData);
    std::string t(data->Buf, static_cast<size_t>(data->BufTextLen));
    const std::string before = t;
    truncate_chars(t, limit->max_chars);
    if (limit->rewrite == Rewrite::Plate) t = cases::normalize_plate(t);
    if (limit->rewrite == Rewrite::Digits) keep_digits(t);
    // Unchanged text is left alone, since replacing it moves the cursor to the end.
    if (t != before) {
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, t.c_str(), t.c_str() + t.size());
    }
    return 0;
}

}  // namespace

bool limited_field(const char* id, std::string& value, size_t max_chars, float width, const char* hint,
                   bool multiline, Rewrite rewrite) {
    std::string buf = value;
    // A UTF-8 character takes up to 4 bytes, plus one for the terminator: 7 characters need 29
    // bytes.
    buf.resize(max_chars * 4 + 1, '\0');
    Limit limit{max_chars, rewrite};
    bool changed = false;
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackEdit;
    if (multiline) {
        const float height = ImGui::GetTextLineHeight() * 2 + ImGui::GetStyle().FramePadding.y * 2;
        changed = ImGui::InputTextMultiline(id, buf.data(), buf.size(), {width, height}, flags, limit_callback, &limit);
    } else {
        ImGui::SetNextItemWidth(width);
        changed = hint ? ImGui::InputTextWithHint(id, hint, buf.data(), buf.size(), flags, limit_callback, &limit)
                       : ImGui::InputText(id, buf.data(), buf.size(), flags, limit_callback, &limit);
    }
    // Going through c_str() drops the zero padding.
    if (changed) value = std::string(buf.c_str());
    return changed;
}

void take_focus(bool& flag) {
    if (!flag) return;
    // Focuses the next widget submitted, so call this right before the field.
    ImGui::SetKeyboardFocusHere();
    flag = false;
}

}  // namespace ui
