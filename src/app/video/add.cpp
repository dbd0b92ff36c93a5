// Adding the background video to the open case, the UI thread's half: the request from the
// scrub toolbar or the close confirmation, the upload-size question for large uploads, the
// records of the case's video capture and the media job that stores the video or a cut segment
// (media_job.hpp). The case lists the clip once its media are stored, and only then does
// the video count as a clip of the case; until then the running job answers "already added".

#include <algorithm>
#include <system_error>

#include <imgui.h>

#include "app/app.hpp"
#include "app/cases/save.hpp"
#include "settings/storage_mode.hpp"
#include "app/frame/gui_frame.hpp"
#include "app/video/add_logic.hpp"
#include "app/video/upload_window.hpp"
#include "i18n/messages.hpp"
#include "ui/widgets/modal_window.hpp"
#include "ui/widgets/viewport_keys.hpp"
#include "util/uuid.hpp"

namespace app {

namespace {

constexpr double kClipHintSeconds = 5.0;

uint64_t file_size_or_zero(const std::optional<std::filesystem::path>& path) {
    if (!path) return 0;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(*path, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

ClipRef* find_clip(CurrentCase& c, const std::string& media_id) {
    auto it = std::ranges::find(c.clips, media_id, &ClipRef::media_uuid);
    return it == c.clips.end() ? nullptr : &*it;
}

// Records `clip` in the case: the entry of its media id is updated, else the clip is appended.
void list_clip(CurrentCase& c, const ClipRef& clip) {
    if (ClipRef* existing = find_clip(c, clip.media_uuid)) {
        *existing = clip;
    } else {
        c.clips.push_back(clip);
    }
}

// The save of a clip listed in `listed` (the open case with the clip): no field changes, and the
// payload carries the case's video capture.
WindowSave clip_save(const CurrentCase& listed) {
    WindowSave save;
    save.mine = listed.to_case_detail();
    save.vehicle_known = listed.vehicle_known;
    save.reopen_problem = listed.reopen_problem;
    save.sent_capture = cases::CapturePayload{listed.video_capture_uuid.value_or(""), "video", std::nullopt, utc_now_rfc3339()};
    return save;
}

}  // namespace

void App::run_video_add(Frame& f) {
    poll_video_uploads();
    if (video.add_request) {
        const VideoAddRequest request = *video.add_request;
        video.add_request.reset();
        add_video_to_case(request);
    }
    if (!video.pending_upload || !in_gui_frame()) return;
    const VideoAddRequest request = *video.pending_upload;
    VideoUploadChoice choice = VideoUploadChoice::None;
    bool escape = false;
    const std::string title = i18n::messages::tr_display("video-upload-modal-title");
    show_modal_window("video-upload", title, [&] {
        choice = video_upload_window(request, video.pending_upload_bytes);
        escape = viewport_key_pressed(ImGuiKey_Escape);
    });
    switch (choice) {
        case VideoUploadChoice::None: break;
        case VideoUploadChoice::Send: {
            video.pending_upload.reset();
            // The storage mode may have been switched in another window while the question was up.
            const bool local = settings::local_only_storage_now();
            if (!local_mode_refuses_case_change(local)) start_video_upload(request, local);
            break;
        }
        case VideoUploadChoice::Mark:
            video.pending_upload.reset();
            video.clip_hint_until = f.input.time + kClipHintSeconds;
            canvas.set_hint("video-upload-modal-mark-status");
            break;
        case VideoUploadChoice::Cancel: video.pending_upload.reset(); break;
    }
    if (escape) video.pending_upload.reset();
    f.ctx.request_repaint();
}

void App::add_video_to_case(const VideoAddRequest& request) {
    const bool local = settings::local_only_storage_now();
    if (local_mode_refuses_case_change(local)) return;
    const VideoBackground& bg = video.background;
    const uint32_t frames = bg.player ? bg.player->frame_count() : 1;
    const uint64_t estimate = upload_estimate(request, file_size_or_zero(bg.video_path), frames);
    if (estimate > kUploadAskBytes) {
        video.pending_upload = request;
        video.pending_upload_bytes = estimate;
        return;
    }
    start_video_upload(request, local);
}

void App::start_video_upload(const VideoAddRequest& request, bool local_only) {
    VideoBackground& bg = video.background;
    if (!bg.video_path) return;
    std::optional<double> frame_duration;
    uint32_t frame_count = 0;
    if (bg.player) {
        frame_duration = bg.player->frame_duration();
        frame_count = bg.player->frame_count();
    }
    const AddedTiming timing = added_timing(request, frame_duration, frame_count);
    const bool clip = request.kind == VideoAddRequest::Kind::Clip;

    // Each distinct segment is its own media item; sending the same segment again finds it.
    std::optional<std::string>& id_slot = clip ? bg.clip_media_id : bg.whole_media_id;
    const std::array<uint32_t, 2> range{request.in_frame, request.out_frame};
    if (clip && bg.clip_media_range != range) id_slot.reset();
    if (!id_slot) id_slot = util::new_uuid_v4();
    if (clip) bg.clip_media_range = range;
    const std::string media_id = *id_slot;

    auto& open_case = case_state.current_case;
    if (!open_case) return;
    CurrentCase& c = *open_case;
    const bool running = std::ranges::any_of(video.uploads, [&](const RunningVideoUpload& u) {
        return u.case_uuid == c.case_uuid && u.media_id == media_id;
    });
    if (running || c.has_clip(media_id)) {
        canvas.set_hint(clip ? "clip-already-added" : "video-already-added");
        return;
    }
    if (!c.video_capture_uuid) c.video_capture_uuid = util::new_uuid_v4();

    const ClipRef ref{media_id, *c.video_capture_uuid, timing.duration_ms};
    // The records the job writes once the media are stored name the clip; the open case lists
    // it when the job reports them stored.
    CurrentCase listed = c;
    list_clip(listed, ref);
    CaseMediaJob job;
    job.save = clip_save(listed);
    job.media = {media_id, c.case_uuid, *c.video_capture_uuid, "video_clip", "video/mp4", timing.duration_ms};
    job.source_path = *bg.video_path;
    if (clip) job.clip = recording::ClipRange{request.in_frame, request.out_frame, timing.fps};
    job.mirror = case_store.mirror;
    job.store = case_state.media;
    job.local_only = local_only;
    job.source_hold = recording::TempVideoHold(*bg.video_path);
    video.uploads.push_back({start_case_media_job(std::move(job)), c.case_uuid, media_id, ref, note_store_change()});
    canvas.set_hint("cloud-uploading");
}

void App::poll_video_uploads() {
    for (auto it = video.uploads.begin(); it != video.uploads.end();) {
        auto outcome = it->job.poll();
        if (!outcome) {
            ++it;
            continue;
        }
        const bool stored = *outcome && (*outcome)->stored;
        auto& c = case_state.current_case;
        if (stored) capture.strip.media_saved(it->media_id);
        if (stored && c && c->case_uuid == it->case_uuid) {
            list_clip(*c, it->clip);
            // The video shown is now a clip of the case (the toolbar's close closes it at once).
            VideoBackground& bg = video.background;
            if (bg.active && (bg.whole_media_id == it->media_id || bg.clip_media_id == it->media_id)) {
                bg.media_id = it->media_id;
            }
        }
        const std::string case_uuid = it->case_uuid;
        const uint64_t as_of = it->store_change;
        std::optional<cases::CaseDetail> case_stored;
        if (*outcome) case_stored = std::move((*outcome)->case_stored);
        it = video.uploads.erase(it);
        change_ended(case_uuid, case_stored, as_of);
    }
}

}  // namespace app
