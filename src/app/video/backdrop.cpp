// The video backdrop in the frame: opening a pending video (player, path, thumbnails), placing
// and drawing its current picture in the canvas, the scrub toolbar and what its buttons ask,
// the close confirmation, and closing the video.

#include <cmath>
#include <limits>

#include <imgui.h>

#include "app/app.hpp"
#include "app/canvas/view.hpp"
#include "app/frame/gui_frame.hpp"
#include "app/video/close_confirm.hpp"
#include "app/video/picture_format.hpp"
#include "app/video/scrub_toolbar.hpp"
#include "i18n/messages.hpp"
#include "interaction/clean_canvas.hpp"
#include "interaction/element_tools.hpp"
#include "platform/file_dialog.hpp"
#include "ui/widgets/modal_window.hpp"
#include "ui/widgets/viewport_keys.hpp"
#include "util/saturate.hpp"

namespace app {

namespace cvb = canvas::video_background;

void App::open_video_file(std::filesystem::path path, uint64_t frame_count_hint, uint32_t fps_hint) {
    video.pending_open = PendingVideoOpen{std::move(path), frame_count_hint, fps_hint, std::nullopt};
}

void App::open_pending_video(Frame& f) {
    if (!video.pending_open || video.clip_fetch.is_running()) return;
    PendingVideoOpen open = std::move(*video.pending_open);
    video.pending_open.reset();
    if (video.background.active) close_video_background();
    const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(open.frame_count_hint, UINT32_MAX));
    auto player = recording::native_player::start(open.path, frames, open.fps_hint);
    if (!player) {
        notices.persistent.push_back({"recording-failed", player.error(), true});
        f.ctx.request_repaint();
        return;
    }
    // A video of the case replaces the drawing (one Undo brings it back); any other video plays
    // under the drawing as it is. A returning recording found the canvas cleared already when
    // the program started, with the drawing one Undo away too.
    if (open.media_id) reset_drawing_for_backdrop();
    VideoBackground& bg = video.background;
    const double frame_duration = player->frame_duration();
    const uint32_t frame_count = player->frame_count();
    bg.player.emplace(std::move(*player));
    bg.active = true;
    cvb::set_video_path(bg, open.path);
    bg.media_id = open.media_id;
    cvb::start_thumbnail_extractor(open.path, bg, frame_duration, frame_count);
    f.ctx.request_repaint();
}

void App::close_video_background() {
    cvb::close_video(video.background);
    // The questions about the video go with it: answered later, they would act on whatever video
    // is open then (an upload would send it with the size estimated for this one).
    video.close_confirm_open = false;
    video.pending_upload.reset();
}

void App::seek_video_frame(uint32_t frame) {
    if (video.background.player) recording::native_player::seek_to_frame(*video.background.player, frame);
}

void App::clear_drawing(Frame& f) {
    close_video_background();
    if (interaction::drawing_is_empty(canvas.drawing_state)) {
        // A recording or clip opened over a clean canvas and left the drawing on the undo
        // history. With nothing drawn over it, closing it adds no step: a step back to the same
        // clean canvas would change nothing on the screen and hide the drawing one Undo further.
        canvas.active_tool = interaction::ActiveTool::None;
        canvas.set_hint("tip-buttons");
        canvas.clear_flash_requested = true;
    } else {
        interaction::element_tools::clear_drawing(canvas);
    }
    f.ctx.request_repaint();
}

bool App::video_is_case_clip() const {
    const auto& c = case_state.current_case;
    const auto& id = video.background.media_id;
    return c && id && c->has_clip(*id);
}

void App::draw_video_backdrop(Frame& f, const RectF& canvas_rect) {
    VideoBackground& bg = video.background;
    if (!bg.active || !bg.player) return;
    recording::NativePlayer& player = *bg.player;
    player.set_visible(!f.input.window_minimized);
    if (f.input.window_minimized) return;
    const float ppp = f.input.screen.pixels_per_point;
    const PointF inner{f.input.screen.window_origin.x, f.input.screen.window_origin.y};
    const auto [w, h] = player.video_size();
    const PixelRectI px = video_player_rect(canvas_rect, inner, ppp, std::array<uint32_t, 2>{w, h});
    const RectF r = video_rect_in_points(px, inner, ppp);
    // The same rectangle counted from the framebuffer's corner.
    const PixelRectI on_framebuffer{util::saturating_cast<int32_t>(std::round(r.min.x * ppp)),
                                    util::saturating_cast<int32_t>(std::round(r.min.y * ppp)), px.w, px.h};
    player.set_picture_format(video_picture_format(video.software_renderer, on_framebuffer));
    bg.picture.update(player.shared().pictures);
    if (!bg.picture.ready()) return;
    bg.picture.draw(ImGui::GetBackgroundDrawList(), r, on_framebuffer);
}

std::optional<PixelRectI> App::draw_first() {
    // Only the canvas's margin bars come before the video in the frame, and they lie beside it.
    if (!video.background.active) return std::nullopt;
    return video.background.picture.copy_first();
}

std::optional<std::array<uint32_t, 2>> App::video_natural_size() const {
    const VideoBackground& bg = video.background;
    if (!bg.active || !bg.player) return std::nullopt;
    const auto [w, h] = bg.player->video_size();
    return std::array<uint32_t, 2>{w, h};
}

void App::run_video_toolbar(Frame& f) {
    if (auto done = video.save_copy.poll(); done && !*done) {
        notices.persistent.push_back({"video-save-failed", done->error(), true});
    }
    VideoBackground& bg = video.background;
    video.scrub_bar_rect.reset();
    if (!bg.active || !in_gui_frame()) return;
    const bool offer_add = case_state.current_case.has_value() && !canvas.canvas_locked;
    const bool pulse = video.clip_hint_until && *video.clip_hint_until > f.input.time;
    if (video.clip_hint_until && !pulse) video.clip_hint_until.reset();
    // The keys are the toolbar's unless a text is being typed (a text box of the drawing or a
    // field of the interface) or a dialog holds the window.
    const bool keyboard = canvas.active_tool == interaction::ActiveTool::None &&
                          !f.input.canvas.widget_has_keyboard_focus && !shell.main_window_disabled;
    const auto keys = keyboard ? ui::video_scrub_toolbar::scrub_keys(f.input.canvas.events)
                               : std::vector<ui::video_scrub_toolbar::ScrubKeyPress>{};
    // Clear of the capture strip, which lies over the canvas's right edge when it is expanded.
    const float right_limit = std::min(canvas.canvas_rect.max.x, capture.strip.strip_left.value_or(INFINITY));
    const auto out = ui::video_scrub_toolbar::show(bg, right_limit, offer_add, pulse, keys, fonts.monospace);
    if (out.repaint) f.ctx.request_repaint();
    video.scrub_bar_rect = out.bar_rect;
    if (out.request) video.add_request = out.request;
    if (out.save_requested) start_video_save_copy(*out.save_requested);
    if (out.close_requested) {
        if (offer_add && !video_is_case_clip()) {
            video.close_confirm_open = true;
        } else {
            clear_drawing(f);
        }
    }
}

void App::start_video_save_copy(const std::filesystem::path& source) {
    if (video.save_copy.is_running() || !capture.file_dialog) return;
    video.save_copy = util::BackgroundJob<util::Status>::start(
        "video-save-copy", [dialog = capture.file_dialog, source]() -> util::Status {
            platform::SaveFileRequest req;
            req.filters.push_back({"MP4 video", {"mp4"}});
            req.default_name = "gravacao.mp4";
            auto chosen = QRV_TRY(dialog->save_file(req));
            if (!chosen) return {};
            std::error_code ec;
            std::filesystem::copy_file(source, chosen->path, std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) return util::fail("copy video: {}", ec.message());
            return {};
        });
}

void App::run_video_close_confirm(Frame& f) {
    if (!video.close_confirm_open || !in_gui_frame()) return;
    const std::string title = i18n::messages::tr_display("video-close-confirm-title");
    VideoCloseChoice choice = VideoCloseChoice::None;
    bool escape = false;
    show_modal_window("video-close-confirm", title, [&] {
        choice = video_close_confirm_body();
        escape = viewport_key_pressed(ImGuiKey_Escape);
    });
    if (escape) video.close_confirm_open = false;
    switch (choice) {
        case VideoCloseChoice::None: break;
        case VideoCloseChoice::AddToCase:
            video.close_confirm_open = false;
            video.add_request = VideoAddRequest::whole();
            break;
        case VideoCloseChoice::Discard:
            video.close_confirm_open = false;
            clear_drawing(f);
            break;
    }
}

}  // namespace app
