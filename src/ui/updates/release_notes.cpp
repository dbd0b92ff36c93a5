/*
 * Draws the notes block in the current ImGui window, afresh each frame. The manifest's newer
 * releases decide the form: two or more give collapsible sections, otherwise the manifest's own
 * notes give one bulleted list, or the fallback text when they hold no item. Both list forms run
 * inside a scroll area whose measured height lives in ImGui's state storage, the one thing kept
 * here between frames apart from ImGui's own open and scroll states.
 */
#include "ui/updates/release_notes.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "i18n/messages.hpp"
#include "ui/updates/notes.hpp"
#include "util/background_job.hpp"
#include "util/utf8.hpp"

namespace ui::update_view {
namespace {

// A vertical scroll area at most `max_height` high that shrinks to its content. The content's
// height is known only once drawn, so it is kept from frame to frame; when it changes another
// frame is asked for so that the area settles at once.
void scroll_area(const char* id, float max_height, const std::function<void()>& body) {
    // Storage and key are taken before BeginChild, while the parent is still the current window;
    // after it they would be the child's.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    const float last = storage->GetFloat(key, max_height);
    // The first frame has no measurement and uses the full max_height. That must be at least 1,
    // since std::clamp needs its low bound not above its high one.
    ImGui::BeginChild(id, {0.0f, std::clamp(last, 1.0f, max_height)}, false);
    body();
    // The cursor stands one item spacing below the last row, which is not part of the content.
    const float content = std::max(0.0f, ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
    ImGui::EndChild();
    if (std::fabs(content - last) > 0.5f) {
        // The height is stored unclamped. With content of 500 and a limit of 200, the next frame
        // compares 500 with 500 and settles; a stored 200 would differ in every frame and keep
        // asking for repaints.
        storage->SetFloat(key, content);
        util::request_repaint();
    }
}

}  // namespace

void bullet_list(const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        ImGui::TextUnformatted("\u2022");
        ImGui::SameLine();
        // Zero wraps at the content region's right edge, and continued lines align with the text,
        // not the bullet.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(item.c_str());
        ImGui::PopTextWrapPos();
    }
}

// Drops one character at a time from the end and measures again, at the current font scale. When
// not even one character fits, the ellipsis is returned alone, even if it is wider than `width`.
std::string fit_to_width(std::string_view text, float width) {
    if (ImGui::CalcTextSize(text.data(), text.data() + text.size()).x <= width) return std::string(text);
    const float ellipsis = ImGui::CalcTextSize("\u2026").x;
    size_t chars = util::utf8::char_count(text);
    while (chars > 0) {
        --chars;
        const std::string_view head = text.substr(0, util::utf8::char_to_byte(text, chars));
        if (ImGui::CalcTextSize(head.data(), head.data() + head.size()).x + ellipsis <= width) {
            return std::string(head) + "\u2026";
        }
    }
    return "\u2026";
}

void release_list(const std::vector<const updater::Release*>& releases, std::string_view locale, float width) {
    // A width of 700 leaves 654 for the header text; very narrow areas still get 60.
    const float header_width = std::max(width - 46.0f, 60.0f);
    for (size_t i = 0; i < releases.size(); ++i) {
        const updater::Release& r = *releases[i];
        const auto text = notes_text_for_locale(r.notes_i18n, locale);
        const std::vector<std::string> items = text ? note_items(*text) : std::vector<std::string>{};
        ImGui::PushID(r.version.c_str());
        ImGui::PushID(static_cast<int>(i));  // equal versions keep separate sections
        // Once only sets the starting state, so the user can close the first section and open
        // others.
        ImGui::SetNextItemOpen(i == 0, ImGuiCond_Once);
        // ImGui takes the ID from "###" onwards, so a header text that changes with locale or
        // width keeps its open state. The suffix is added after the cut so that it is never lost.
        const std::string label = fit_to_width(release_header(r, items), header_width) + "###release";
        if (ImGui::CollapsingHeader(label.c_str())) bullet_list(items);
        ImGui::PopID();
        ImGui::PopID();
    }
}

void release_notes(const updater::Manifest& m, float max_height, std::string_view locale,
                   const std::optional<std::string>& fallback) {
    const std::vector<const updater::Release*> newer = newer_releases(m.releases);
    if (newer.size() >= 2) {
        ImGui::TextUnformatted(i18n::messages::tr_display("update-notes-since").c_str());
        ImGui::Dummy({0.0f, std::max(0.0f, 6.0f - ImGui::GetStyle().ItemSpacing.y)});
        // Measured outside the scroll area, before its child window exists.
        const float width = ImGui::GetContentRegionAvail().x;
        scroll_area("release_list", max_height, [&] { release_list(newer, locale, width); });
        return;
    }
    const auto text = notes_text_for_locale(m.notes_i18n, locale);
    const std::vector<std::string> items = text ? note_items(*text) : std::vector<std::string>{};
    // Notes that are missing and notes of blank lines alone both end up without items and reach
    // the fallback.
    if (!items.empty()) {
        scroll_area("release_notes", max_height, [&] { bullet_list(items); });
    } else if (fallback) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(fallback->c_str());
        ImGui::PopTextWrapPos();
    }
}

}  // namespace ui::update_view
