// The capture strip in the frame (part of step 19, before the central panel): the open case's
// captures and clips as the strip lists them, the strip itself while no screen grab waits,
// what the user chose there, and deletions from it.
//
// A deletion takes the capture or clip out of the open case and the strip at once and takes it
// out of the case's record in the mirror on a worker; the stores on disk (media outbox, media cache,
// tombstones, the queued upload record) are changed by a "capture-strip-delete" job, which
// then starts the delete drain. Its outcome is shown when it ends: "Capture deleted." only when
// every tombstone was written, since otherwise the cloud copy would stay.

#include <algorithm>
#include <thread>

#include "app/app.hpp"
#include "app/cases/open.hpp"
#include "app/cases/save_jobs.hpp"
#include "app/frame/gui_frame.hpp"
#include "cases/api/failure_marker.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/mirror/case_details_merge.hpp"
#include "cases/sync/delete_drain.hpp"
#include "cases/sync/drain_gate.hpp"
#include "cases/sync/drain_retry.hpp"
#include "resources/icon_texture.hpp"
#include "settings/settings_file.hpp"
#include "settings/storage_mode.hpp"
#include "settings/store.hpp"
#include "settings/store_operations.hpp"
#include "ui/capture_strip/delete.hpp"
#include "util/logging.hpp"

namespace app {

namespace strip = ui::capture_strip;

namespace {

// A capture has a tile when it has a picture.
bool has_tile(const CaptureEntry& e) { return e.media_uuid.has_value(); }

strip::StripCase strip_case(const CurrentCase& c, const std::optional<std::string>& server_id) {
    strip::StripCase out;
    out.case_client_uuid = c.case_uuid;
    out.server_id = server_id;
    for (const CaptureEntry& e : c.captures) {
        if (has_tile(e)) out.items.push_back(strip::strip_item(e.capture_uuid, *e.media_uuid, e.background_media_uuid));
    }
    for (const ClipRef& clip : c.clips) out.clips.push_back({clip.media_uuid, clip.duration_ms});
    return out;
}

// Whether `listed` is still the strip's list of the case: compared without building anything,
// since a case may have thousands of captures and this runs every frame.
bool lists(const strip::StripCase& listed, const CurrentCase& c, const std::optional<std::string>& server_id) {
    if (listed.case_client_uuid != c.case_uuid || listed.server_id != server_id || listed.clips.size() != c.clips.size()) {
        return false;
    }
    size_t i = 0;
    for (const CaptureEntry& e : c.captures) {
        if (!has_tile(e)) continue;
        if (i == listed.items.size()) return false;
        const strip::StripItem& item = listed.items[i++];
        if (item.capture_uuid != e.capture_uuid || item.media_uuid != *e.media_uuid ||
            item.background_media_uuid != e.background_media_uuid) {
            return false;
        }
    }
    if (i != listed.items.size()) return false;
    for (size_t k = 0; k < c.clips.size(); ++k) {
        if (listed.clips[k].media_uuid != c.clips[k].media_uuid || listed.clips[k].duration_ms != c.clips[k].duration_ms) {
            return false;
        }
    }
    return true;
}

// The stores' side of a deletion, on the job's thread.
util::Status delete_stored(const strip::StripDeleteRequest& request, const std::string& case_uuid,
                           const std::optional<std::string>& server_id) {
    util::Status tombstones = strip::forget_strip_media(request.media_ids, case_uuid, server_id);
    if (!request.is_clip) {
        if (auto queued = strip::remove_queued_capture(case_uuid, request.uuid); !queued) {
            util::logger("app").warn("capture left in the queued case record: {}", queued.error());
        }
    }
    // In a window that does not drain the outboxes, the pass wakes the one that does.
    cases::sync::run_delete_drain_thread("media-delete-drain");
    return tombstones;
}

// Takes the deleted capture or clip out of the stored case record on a "cases-save" worker,
// counted as a save in flight: only that item leaves the record as stored, so a save or media
// job of the same case that stored something meanwhile keeps it. `open_case` is the open case
// after the deletion and is the record when none is stored.
void start_strip_delete_in_record(cases::mirror::SharedConnection mirror, cases::CaseDetail open_case,
                                  const strip::StripDeleteRequest& request) {
    std::optional<std::string> capture_uuid;
    if (!request.is_clip) capture_uuid = request.uuid;
    auto held = std::make_shared<SaveJobCount>();
    std::thread writer = util::spawn_named(
        "cases-save", [mirror = std::move(mirror), open_case = std::move(open_case), capture_uuid,
                       media_ids = request.media_ids, held = std::move(held)] {
            cases::mirror::change_case_detail_locked(
                mirror, open_case.client_uuid,
                [&](std::optional<cases::CaseDetail> stored) {
                    return cases::mirror::apply_strip_delete(std::move(stored), open_case, capture_uuid, media_ids);
                },
                cases::mirror::CaseRows::Keep);
        });
    if (writer.joinable()) writer.detach();
}

}  // namespace

std::optional<std::string> App::open_case_server_id() const {
    const auto& id = case_state.server_id.value();
    return id ? *id : std::nullopt;
}

void App::keep_server_id_current() {
    CaseState& cs = case_state;
    cs.server_id.set_key(cs.current_case ? std::optional<std::string>(cs.current_case->case_uuid) : std::nullopt);
    // A drain pass that ended may have delivered the case.
    const uint32_t passes = cases::sync::drain_passes_running();
    if (passes < cs.drain_passes_seen) cs.server_id.invalidate();
    cs.drain_passes_seen = passes;
    cs.server_id.poll();
}

void App::run_capture_strip(Frame& f) {
    poll_strip_deletes();
    strip::CaptureStripState& state = capture.strip;
    if (!in_gui_frame() || screen_grab_pending()) {
        state.shown = false;
        state.strip_left.reset();
        return;
    }
    // The list is built again only when the case changed.
    const strip::StripCase* open_case = nullptr;
    if (case_state.current_case) {
        const std::optional<std::string> server_id = open_case_server_id();
        if (!lists(state.listed, *case_state.current_case, server_id)) {
            state.listed = strip_case(*case_state.current_case, server_id);
        }
        open_case = &state.listed;
    }

    const interaction::RectF area = shell.panels.remaining();
    strip::StripInputs in;
    in.open_case = open_case;
    in.backdrop_key = panel.background.requested();
    in.read_only = shell.locked_window;
    in.now = f.ctx.now();
    // Out of reach: no connection lately, or a call was answered with a server error or a
    // request to slow down and the retry back-off has not run out yet.
    in.cloud_unreachable = cases::api::cloud_recently_unreachable() || cases::sync::retry_armed();
    in.cloud_retry_mark = cases::sync::cloud_retry_mark();
    // Each frame, as the mode stands now: a switch made in another window shows at once.
    in.local_only_storage = settings::local_only_storage_now();
    in.media_jobs_running = cases::sync::sync_counts().media_jobs_in_flight.load() > 0;
    in.area_right = area.max.x;
    in.area_top = area.min.y;
    in.area_bottom = area.max.y;
    in.media = panel.background_media;
    in.upload = panel.upload_texture;
    in.delete_icon = resources::icon_texture(toolbar.context.icons, "trash.svg", f.input.screen.pixels_per_point,
                                             toolbar.context.upload, toolbar.context.atlas.get());

    const bool was_collapsed = capture.strip_collapsed;
    strip::StripOutcome out = strip::show(state, in, capture.strip_collapsed);
    if (capture.strip_collapsed != was_collapsed) {
        settings::set_strip_collapsed(capture.strip_collapsed);
        settings::save_settings_in_background();
    }
    if (out.wake_at) f.ctx.request_repaint_at(*out.wake_at);
    if (out.animating) f.ctx.request_repaint_after(std::chrono::milliseconds(50));
    if (out.delete_request && open_case) {
        const std::optional<std::string> server_id = open_case->server_id;
        delete_from_strip(std::move(*out.delete_request), server_id);
    }
    if (auto* select = std::get_if<strip::SelectCapture>(&out.action)) {
        load_capture_for_edit(select->capture_uuid);
    } else if (auto* clip = std::get_if<strip::OpenClip>(&out.action)) {
        open_cloud_clip(clip->media_uuid, clip->duration_ms);
    }
}

void App::load_capture_for_edit(const std::string& capture_uuid) {
    if (!case_state.current_case) return;
    const auto& captures = case_state.current_case->captures;
    const auto it = std::find_if(captures.begin(), captures.end(),
                                 [&](const CaptureEntry& e) { return e.capture_uuid == capture_uuid; });
    if (it == captures.end() || !it->background_media_uuid) return;
    std::optional<elements::DrawingState> drawing;
    if (it->annotations) {
        std::string text;
        write_json_value(text, *it->annotations);
        drawing = drawing_from_annotations(text);
    }
    canvas.push_undo();
    // Without a drawing of its own the picture is a new background: the empty drawing is
    // authored over the picture as it will fit the canvas, so what is drawn now stays on the
    // picture at any later window size. A drawing read back keeps the rectangle it was made in.
    panel.fit_authoring_rect_to_backdrop = !drawing.has_value();
    canvas.drawing_state = drawing ? std::move(*drawing) : elements::DrawingState::empty();
    canvas.drawing_state.reposition_vertical_markers();
    canvas.canvas_input = interaction::CanvasInputState{};
    canvas.active_tool = interaction::ActiveTool::None;
    if (video.background.active) close_video_background();
    panel.background.set_source(it->background_media_uuid);
    case_state.drawing_saved(canvas.drawing_state.content_hash());
    canvas.set_hint("capture-loaded-for-edit");
}

void App::delete_from_strip(strip::StripDeleteRequest request, const std::optional<std::string>& server_id) {
    CurrentCase& c = *case_state.current_case;
    strip::CaptureStripState& state = capture.strip;
    if (request.is_clip) {
        std::erase_if(c.clips, [&](const ClipRef& clip) { return clip.media_uuid == request.uuid; });
        state.clip_posters.erase(request.uuid);
    } else {
        for (const CaptureEntry& e : c.captures) {
            if (e.capture_uuid != request.uuid) continue;
            for (const auto& id : {e.media_uuid, e.background_media_uuid}) {
                if (id) state.forget_media(*id);
            }
        }
        std::erase_if(c.captures, [&](const CaptureEntry& e) { return e.capture_uuid == request.uuid; });
    }
    start_strip_delete_in_record(case_store.mirror, c.to_case_detail(), request);
    auto held = std::make_shared<SaveJobCount>();
    capture.strip_deletes.push_back(util::BackgroundJob<util::Status>::start(
        "capture-strip-delete", [request = std::move(request), case_uuid = c.case_uuid, server_id, held] {
            return delete_stored(request, case_uuid, server_id);
        }));
}

void App::poll_strip_deletes() {
    auto& jobs = capture.strip_deletes;
    for (auto it = jobs.begin(); it != jobs.end();) {
        auto outcome = it->poll();
        if (!outcome) {
            ++it;
            continue;
        }
        if (*outcome) {
            canvas.set_hint("cloud-capture-deleted");
        } else {
            util::logger("app").warn("deleting from the capture strip: {}", outcome->error());
            canvas.set_hint("cloud-capture-delete-failed");
        }
        it = jobs.erase(it);
    }
}

}  // namespace app
