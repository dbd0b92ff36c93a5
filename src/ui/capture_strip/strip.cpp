/*
 * Runs one frame of the strip: finished loads are taken first, then the window is laid out, and
 * clicks gathered in the layout become the outcome. Paths that lay out no tile body hand the
 * loader an empty list, so queued pictures nobody sees are dropped. Otherwise the body submits its
 * own load plan.
 */
#include "ui/capture_strip/strip.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/capture_strip/loader.hpp"
#include "ui/capture_strip/view.hpp"

namespace ui::capture_strip {

StripItem strip_item(const std::string& capture_uuid, const std::string& media_uuid,
                     const std::optional<std::string>& background_media_uuid) {
    StripItem item{capture_uuid, media_uuid, {media_uuid}, background_media_uuid};
    // A delete click passes this list on whole, so the background has to be in it.
    if (background_media_uuid) item.media_ids.push_back(*background_media_uuid);
    return item;
}

StripOutcome show(CaptureStripState& state, const StripInputs& in, bool& collapsed) {
    StripOutcome out;
    take_load_results(state, in.now, {in.cloud_unreachable, in.cloud_retry_mark});
    state.shown = false;
    state.strip_left.reset();
    // Clip lookups hold for one outage only; the next one starts afresh.
    if (!in.cloud_unreachable) state.clip_local.clear();
    if (in.open_case == nullptr) {
        state.loader.want({}, nullptr, state.max_texture_side);
        return out;
    }
    const StripCase& c = *in.open_case;
    if (c.items.empty() && c.clips.empty()) {
        state.loader.want({}, nullptr, state.max_texture_side);
        return out;
    }

    const float width = collapsed ? kCollapsedWidth : kExpandedWidth;
    // With area_right at 1000, the strip starts at 836 expanded and at 970 collapsed.
    const float left = in.area_right - width;
    ImGui::SetNextWindowPos({left, in.area_top});
    // ImGui takes a zero size as auto-fit, hence the minimum of one point.
    ImGui::SetNextWindowSize({width, std::max(in.area_bottom - in.area_top, 1.0f)});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, collapsed ? ImVec2(2.0f, 2.0f) : ImVec2(8.0f, 8.0f));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    const bool open = ImGui::Begin(kOverlayWindow, nullptr, kFlags);
    ImGui::PopStyleVar(2);
    StripLayout layout{state, in, c, collapsed, out, std::nullopt, std::nullopt};
    // The buttons may flip collapsed during layout; strip_left must match the width drawn this
    // frame.
    const bool was_collapsed = collapsed;
    bool body_shown = false;
    if (open) {
        if (was_collapsed) {
            collapsed_view(layout);
        } else {
            header(layout);
            ImGui::Dummy({0.0f, 3.0f});
            ImGui::Separator();
            ImGui::Dummy({0.0f, 3.0f});
            body_shown = ImGui::BeginChild("strip_body", {0.0f, 0.0f}, false);
            if (body_shown) capture_strip_body(layout);
            ImGui::EndChild();
        }
    }
    ImGui::End();
    // No tile on screen asks for a picture: the queue empties.
    if (!body_shown) state.loader.want({}, nullptr, state.max_texture_side);
    state.shown = true;
    if (!was_collapsed) state.strip_left = left;

    // One action fits in the outcome: a chosen capture wins over a clip.
    if (layout.select) {
        out.action = std::move(*layout.select);
    } else if (layout.open_clip) {
        out.action = std::move(*layout.open_clip);
    }
    // A tile waiting out a retry pause also asks for animation; without a queued or running load
    // it is dropped, and wake_at covers the wait.
    out.animating = out.animating && state.loader.busy();
    return out;
}

}  // namespace ui::capture_strip
