// Step 17 of the frame, right after the top panels: the bottom bar under the canvas with the
// status line and, while a backdrop is shown, its notice, close button and the button that
// fits the window to the backdrop's exact pixel size; closing the image and the resize are
// carried out here.
//
// The painter and the edit toolbars read the selection from the canvas state when they run,
// each for the active tool, so no separate snapshot of it is kept.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include "app/app.hpp"
#include "app/canvas/view.hpp"
#include "app/frame/gui_frame.hpp"
#include "app/frame/main_window.hpp"
#include "ui/backdrop/fit.hpp"
#include "ui/bottom_bar.hpp"

namespace app {

namespace {

constexpr float kBottomBarMinHeight = 20.0f;
constexpr float kFitButtonHeight = 18.0f;

// The bar is as high with a backdrop (its fit button) as without, so that choosing a backdrop
// does not move the canvas's edge.
float bottom_bar_height() {
    const float content = std::max(ImGui::GetTextLineHeight(), kFitButtonHeight);
    return std::max(kBottomBarMinHeight, content + 2.0f * ImGui::GetStyle().WindowPadding.y);
}

}  // namespace

std::optional<ui::Size2> App::backdrop_fit_size(const Frame& f) const {
    ui::FitInputs in;
    // A video backdrop's own size comes from its player.
    if (video.background.active) {
        if (const auto size = video_natural_size(); size && (*size)[0] > 0 && (*size)[1] > 0) {
            in.backdrop_pixels = ui::Size2{static_cast<float>((*size)[0]), static_cast<float>((*size)[1])};
        }
    } else {
        if (const auto& t = panel.background.texture()) {
            in.backdrop_pixels = ui::Size2{static_cast<float>(t->width()), static_cast<float>(t->height())};
        }
    }
    in.inner_size = ui::Size2{f.input.viewport_size.x, f.input.viewport_size.y};
    in.canvas = ui::Size2{rect_width(canvas.canvas_rect), rect_height(canvas.canvas_rect)};
    in.pixels_per_point = f.input.screen.pixels_per_point;
    if (const auto wa = f.input.screen.work_area()) in.work_area = ui::Size2{wa->width, wa->height};
    return ui::backdrop_fit_size(in);
}

void App::run_canvas_prelude(Frame& f) {
    if (!in_gui_frame()) return;
    const std::optional<ui::Size2> fit = backdrop_fit_size(f);
    ui::BottomBarView view;
    const std::string status = canvas.status_line();
    view.status_hint = status;
    view.image_backdrop = panel.background.texture().has_value();
    view.video_backdrop = video.background.active;
    view.canvas_locked = canvas.canvas_locked;
    view.fit_enabled = ui::fit_button_enabled(fit, ui::Size2{f.input.viewport_size.x, f.input.viewport_size.y});

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos({vp->WorkPos.x, vp->WorkPos.y + vp->WorkSize.y}, ImGuiCond_Always, {0.0f, 1.0f});
    ImGui::SetNextWindowSizeConstraints({vp->WorkSize.x, bottom_bar_height()}, {vp->WorkSize.x, FLT_MAX});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
    ImGui::Begin(kBottomBarWindow, nullptr, kFlags);
    ImGui::PopStyleVar(2);
    const ui::BottomBarClicks clicks = ui::bottom_bar(view);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // The panel's separator line along its upper edge.
    const float top = window->Pos.y + 0.5f;
    window->DrawList->AddLine({window->Pos.x, top}, {window->Pos.x + window->Size.x, top},
                              ImGui::GetColorU32(ImGuiCol_Separator));
    const float height = window->Size.y;
    ImGui::End();
    shell.panels.take_bottom(height);

    if (clicks.close_image) close_backdrop_image();
    if (clicks.fit) fit_window_to_backdrop(f);
}

void App::close_backdrop_image() {
    canvas.push_undo();
    panel.background.set_source(std::nullopt);
    canvas.drawing_state = elements::DrawingState::empty();
    canvas.active_tool = interaction::ActiveTool::None;
    canvas.set_hint("tip-buttons");
    canvas.clear_flash_requested = true;
}

// Resizes the window so that the canvas shows the backdrop 1:1, first moving the window up and
// left when the new size would pass the work area's right or bottom edge.
void App::fit_window_to_backdrop(Frame& f) {
    const std::optional<ui::Size2> size = backdrop_fit_size(f);
    GLFWwindow* w = f.ctx.window();
    if (!size || w == nullptr) return;
    const float ppp = f.input.screen.pixels_per_point;
    if (const auto wa = f.input.screen.work_area()) {
        const ImVec2 origin = f.input.screen.window_origin;
        if (const auto to = ui::fit_window_position({origin.x, origin.y}, *size, {wa->x, wa->y},
                                                    {wa->x + wa->width, wa->y + wa->height})) {
            set_window_content_position(w, {to->x, to->y}, ppp);
        }
    }
    set_window_inner_size(w, {size->w, size->h}, ppp);
}

}  // namespace app
