/*
 * Draws a three-quarter arc whose start angle follows ImGui's clock, so no state is kept between
 * calls.
 */
#include "ui/spinner.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "util/background_job.hpp"

namespace ui {

void spinner(float size) {
    if (size <= 0.0f) size = ImGui::GetTextLineHeight();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy({size, size});
    const float radius = size * 0.5f - 1.5f;
    const ImVec2 centre{pos.x + size * 0.5f, pos.y + size * 0.5f};
    // The whole seconds are dropped while still in double precision: at 12.25 s the fraction 0.25
    // gives a quarter turn.
    const float start = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0)) * 2.0f * IM_PI;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 24);
    dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, std::max(2.0f, size / 9.0f));
    util::request_repaint();
}

}  // namespace ui
