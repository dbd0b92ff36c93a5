// Steps 19 and 21 of the frame, around the central panel. Before it: the backdrop's per-frame
// work (the open case's backdrops preloaded, the wanted one loaded), a backdrop that no longer
// belongs to the open case dropped, and whether the loading overlay covers the canvas. After
// it: the loading overlay or the offline notice (kept out of screen copies), the floating edit
// toolbar of the selection, and the selection let go after 2 seconds without use.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string_view>

#include "app/app.hpp"
#include "app/canvas/auto_deselect.hpp"
#include "app/canvas/overlay_colour_popup.hpp"
#include "app/canvas/stroke_cycle_legend.hpp"
#include "app/canvas/view.hpp"
#include "app/cases/loading_overlay.hpp"
#include "app/frame/gui_frame.hpp"
#include "interaction/clean_canvas.hpp"
#include "settings/settings_file.hpp"
#include "ui/backdrop/overlays.hpp"
#include "ui/bottom_bar.hpp"
#include "ui/capture_strip/loader.hpp"
#include "ui/edit_toolbars/arrow.hpp"
#include "ui/edit_toolbars/circle.hpp"
#include "ui/edit_toolbars/text.hpp"

namespace app {

namespace {

using interaction::ActiveTool;

}  // namespace

void App::run_canvas_upkeep(Frame& f) {
    const double now = f.input.time;
    canvas_background::CanvasBackground& bg = panel.background;
    canvas_background::CanvasBackground::CaseRef open_case;
    keep_server_id_current();
    if (const auto& c = case_state.current_case) {
        // With the case's server id a backdrop can be downloaded; without it only the local
        // media serve.
        open_case.case_client_uuid = c->case_uuid;
        open_case.external_id = open_case_server_id();
        // An opened diagnostic brings its server id along before the delivered list is read.
        if (const auto& server = case_state.opened_server_id;
            !open_case.external_id && server && server->first == c->case_uuid) {
            open_case.external_id = server->second;
        }
        for (const CaptureEntry& e : c->captures) {
            if (e.background_media_uuid) bg.queue_preload(*e.background_media_uuid);
        }
    }
    bg.update(panel.background_media, open_case, now, panel.upload_texture);
    if (const auto retry = bg.retry_time()) f.ctx.request_repaint_after_seconds(*retry - now);

    // A clip of the case playing as the background leaves its poster for the capture strip.
    if (const VideoBackground& vb = video.background; vb.active && vb.media_id) {
        if (!capture.strip.clip_posters.contains(*vb.media_id)) {
            if (auto t = canvas::video_background::thumbnail_for_frame(video.background)) {
                ui::capture_strip::store_clip_poster(capture.strip, *vb.media_id, t->width, t->height, t->rgba,
                                                     panel.upload_texture);
            }
        }
    }
    run_capture_strip(f);

    // A video backdrop that is a clip of a case closes when the clip is no longer in the open
    // case (or no case is open).
    if (video.background.active && video.background.media_id && !video_is_case_clip()) close_video_background();

    // A backdrop that is not the background of one of the open case's captures (or any backdrop
    // with no case open) is dropped, and the drawing made over it with it.
    if (const auto& key = bg.requested()) {
        const auto& c = case_state.current_case;
        if (!c || !c->has_background(*key)) {
            bg.set_source(std::nullopt);
            reset_drawing_for_backdrop();
        }
    }

    ui::BackdropOverlayInputs o;
    o.now = now;
    o.video_backdrop = video.background.active;
    o.backdrop_requested = bg.requested().has_value();
    o.backdrop_texture = bg.texture().has_value();
    o.load_failed = bg.load_failed();
    o.loading_until = panel.backdrop_loading_until;
    const ui::BackdropOverlays overlays = ui::backdrop_overlays(o);
    panel.case_loading = overlays.loading_overlay;
    if (overlays.clear_loading_until) panel.backdrop_loading_until.reset();
}

void App::reset_drawing_for_backdrop() {
    interaction::push_undo_unless_empty(canvas);
    canvas.drawing_state = elements::DrawingState::empty();
    canvas.active_tool = ActiveTool::None;
    case_state.drawing_saved(canvas.drawing_state.content_hash());
}

void App::run_canvas_overlays(Frame& f) {
    const bool gui = in_gui_frame();
    panel.offline_notice_shown = false;
    if (panel.case_loading) {
        if (gui) show_case_loading_overlay(canvas.canvas_rect);
        f.ctx.request_repaint();  // the spinner turns, and the overlay ends on time
    } else if (!video.background.active && panel.background.load_failed() && !screen_grab_pending()) {
        // The notice is about the canvas, no part of it: while a screen copy waits it is not
        // laid out, so that the copy shows the canvas without it.
        if (gui) {
            const RectF& c = canvas.canvas_rect;
            ui::NoticeArea area{c.min.x, c.min.y, std::min(c.max.x, capture.strip.strip_left.value_or(c.max.x)), {}};
            const ViewTransform view{canvas.canvas_scale, canvas.canvas_origin};
            for (const RectF& label : canvas.painted_rects.template_labels) area.labels.push_back(view.apply(label));
            ui::backdrop_offline_notice(area);
            panel.offline_notice_shown = true;
        }
    }
    // While a screen copy waits, the toolbar of the selection is not shown: it would end up in
    // the copy.
    ui::ToolbarResult toolbar;
    if (gui && !screen_grab_pending()) toolbar = show_edit_toolbar();
    if (toolbar.save_settings) settings::save_settings_in_background();
    // The video's toolbar stays out of a capture's copy like the other overlays.
    if (!panel.capture_hides_overlay) run_video_toolbar(f);

    // The selection's toolbar owns the pointer wherever it floats, also where it reaches over
    // the top panels (a selection near the canvas's top edge): reaching for its controls never
    // lets the selection go.
    const PointerPlace place = toolbar.hovered ? PointerPlace::OverFloating : pointer_place(f);
    const AutoDeselect idle = auto_deselect_step(canvas.canvas_input, canvas.active_tool, place, f.input.delta);
    if (idle.deselect) {
        deselect();
        // This frame already drew the selection's toolbar: the next one, which shows the canvas
        // without it, comes without waiting for input. Its picture differs from this one's only
        // by what was let go after drawing, which the frame-damage comparison cannot see.
        f.ctx.request_repaint();
    } else if (idle.repaint_after) {
        f.ctx.request_repaint_after_seconds(*idle.repaint_after);
    }
}

// The floating toolbar of the selection, chosen by the active tool; at most one shows.
ui::ToolbarResult App::show_edit_toolbar() {
    const canvas::CanvasTransform view{canvas.canvas_scale, {canvas.canvas_origin.x, canvas.canvas_origin.y}};
    switch (canvas.active_tool) {
        case ActiveTool::TextBoxSelected:
        case ActiveTool::EditText:
        case ActiveTool::SelectText:
            return ui::text_edit_toolbar::show(canvas, view, canvas_paint.ready ? &canvas_paint.faces : nullptr);
        case ActiveTool::CircleSelected: return ui::circle_edit_toolbar::show(canvas, view);
        case ActiveTool::ArrowSelected: return ui::arrow_edit_toolbar::show(canvas, view);
        case ActiveTool::OverlaySelected: {
            ui::ToolbarResult r;
            r.hovered = stroke_cycle_legend(canvas.drawing_state, canvas.canvas_input.selection_generation,
                                            canvas.canvas_input.toolbar_changed, view, overlay_colour_popup);
            return r;
        }
        default: return {};
    }
}

PointerPlace App::pointer_place(const Frame& f) const {
    const auto& p = f.input.canvas.pointer;
    if (!p) return PointerPlace::OutsideWindow;
    if (p->y < canvas.canvas_rect.min.y) return PointerPlace::OverTopPanels;
    if (in_gui_frame()) {
        // The canvas itself has no window; the bottom bar is a panel beside it like the canvas.
        const ImGuiWindow* hovered = GImGui->HoveredWindow;
        if (hovered != nullptr && std::string_view(hovered->RootWindow->Name) != kBottomBarWindow) {
            return PointerPlace::OverFloating;
        }
    }
    return PointerPlace::OverCanvas;
}

void App::deselect() {
    interaction::CanvasInputState& in = canvas.canvas_input;
    in.idle_selection_time = 0.0;
    in.selected_arrow.reset();
    in.selected_circle.reset();
    canvas.select_text_box(std::nullopt);
    in.new_selection_generation();  // the next toolbar is a new area
    canvas.active_tool = ActiveTool::None;
    canvas.clear_hint();
}

}  // namespace app
