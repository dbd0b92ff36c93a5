// The case operations of the frame: the save form (opened by a capture with no case open, its
// plate lookups, its confirmed result), saving the canvas into the open case and a new blank
// case.

#include "app/app.hpp"
#include "app/cases/save.hpp"
#include "app/cases/screenshot_save_job.hpp"
#include "settings/storage_mode.hpp"
#include "cases/mirror/case_details.hpp"
#include "cases/sync/delivered.hpp"
#include "i18n/messages.hpp"
#include "resources/embedded.hpp"

namespace app {

namespace {

std::span<const uint8_t> caption_font() {
    const auto font = resources::get_asset("fonts/DejaVuSans.ttf");
    return font ? font->contents : std::span<const uint8_t>{};
}

// The App as the capture action sees the case operations.
class AppCaseTarget final : public CaseCaptureTarget {
public:
    explicit AppCaseTarget(App& app) : app_(app) {}

    bool case_open() const override { return app_.case_state.current_case.has_value(); }

    util::Result<SavedCaptureIds> save_to_case(CaptureImages images, bool from_capture_command,
                                               bool include) override {
        SaveRequest r;
        r.screenshot = std::move(images.screenshot);
        r.background = std::move(images.background);
        r.updated = from_capture_command;
        r.first_vector_capture = include;
        auto ids = app_.save_to_case(std::move(r));
        if (!ids) return util::fail("nothing saved");
        return std::move(*ids);
    }

private:
    App& app_;
};

}  // namespace

std::shared_ptr<CaseCaptureTarget> app_case_target(App& app) { return std::make_shared<AppCaseTarget>(app); }

bool App::local_mode_refuses_case_change(bool local_only) {
    const auto& open_case = case_state.current_case;
    if (!open_case || !local_only) return false;
    // Local-only storage never changes a diagnostic that the cloud knows.
    std::optional<std::string> server_id;
    {
        std::lock_guard lock(case_store.mirror->mutex);
        server_id = cases::mirror::case_external_id_on(case_store.mirror->connection, open_case->case_uuid);
    }
    if (server_id) case_state.remote_case_notice = kRemoteDiagnosticNotice;
    return server_id.has_value();
}

std::optional<SavedCaptureIds> App::save_to_case(SaveRequest request) {
    auto& open_case = case_state.current_case;
    if (!open_case) return std::nullopt;
    // The mode as the user chose it last, in whichever window: read now, once for the whole save.
    const bool local = settings::local_only_storage_now();
    if (local_mode_refuses_case_change(local)) return std::nullopt;
    const bool updated = request.updated;
    PreparedSave prepared = prepare_save(*open_case, canvas.drawing_state, std::move(request),
                                         CanvasView{canvas.canvas_rect, canvas.canvas_origin, canvas.canvas_scale});
    prepared.job.senders = capture.saved_media.senders;
    prepared.job.mirror = case_store.mirror;
    prepared.job.media = case_state.media;
    prepared.job.caption_font = caption_font();
    // One decision for the whole save: its media and its case record go the same way, whatever
    // the storage mode becomes while the job runs.
    prepared.job.local_only = local;
    case_state.save_jobs.push_back({start_screenshot_save_job(std::move(prepared.job)), prepared.case_uuid,
                                    save_message_id(local, updated), note_store_change()});
    // A refresh of the open diagnostic still on its way was fetched before this save: the job
    // found no local change to hold it back, and the save's own are not queued yet.
    case_state.worker.edited_open = case_state.worker.open_generation;
    // The outcome is known once the job has ended; until then the line says it is saving.
    canvas.set_hint("save-case-saving");
    case_state.drawing_saved(canvas.drawing_state.content_hash());
    SavedCaptureIds ids;
    ids.case_client_uuid = prepared.case_uuid;
    ids.capture_client_uuid = prepared.capture_uuid.value_or("");
    ids.background_media_id = prepared.background_media_uuid.value_or("");
    ids.local_only = local;
    return ids;
}

void App::new_case() {
    canvas.push_undo();
    canvas.drawing_state = elements::DrawingState::empty();
    case_state.current_case.reset();
    canvas.active_tool = interaction::ActiveTool::None;
    canvas.canvas_input = interaction::CanvasInputState{};
    case_state.drawing_saved(canvas.drawing_state.content_hash());
    ui::capture_strip::clear_thumbnail_cache(capture.strip);
    panel.background.reset();
    canvas.set_hint("case-new-done");
}

void App::start_backdrop_copy(const SavedCaptureIds& ids, std::string source_key) {
    BackgroundCopyJob job;
    job.meta = {ids.background_media_id, ids.case_client_uuid, ids.capture_client_uuid, "background", "image/png",
                std::nullopt};
    job.images = capture.saved_media.senders.images;
    job.source_key = std::move(source_key);
    job.case_external_id = cases::sync::delivered_external_id(ids.case_client_uuid);
    job.media = case_state.media;
    job.local_only = ids.local_only;
    job.incoming = cases::media::hold_incoming({ids.background_media_id});
    case_state.background_copies.push_back(
        {start_background_copy(std::move(job)), ids.case_client_uuid, ids.capture_client_uuid, ids.background_media_id});
}

void App::run_form_save(Frame& f) {
    auto& pending = case_state.pending_form_save;
    if (!pending) return;
    if (!pending->wait.take_if_due(f.input.time)) {
        f.ctx.request_repaint();
        return;
    }
    ui::SaveCaseResult form = std::move(pending->form);
    pending.reset();
    case_state.current_case = CurrentCase::from_save_result(std::move(form), utc_now_rfc3339());
    panel.background.reset();
    auto image = canvas_grab(f)(canvas.drawing_state.degree_offset_360);
    if (!image) {
        (void)save_to_case(SaveRequest{.updated = false, .first_vector_capture = true});
        canvas.set_hint("capture-image-failed");
        return;
    }
    if (auto earlier = store_pending_capture(capture.pending_capture, std::move(*image), false, f.input.time)) {
        (void)save_to_case(SaveRequest{.screenshot = std::move(earlier->image),
                                       .updated = earlier->from_capture_command,
                                       .first_vector_capture = earlier->include});
    }
    panel.capture_hides_overlay = true;
    f.ctx.request_repaint();
}

void App::run_case_operations(Frame& f) {
    ui::SaveCaseDialog& form = dialogs.save_case;
    // The form opens in this frame's last steps, after the dialogs were shown: the next frame
    // shows it, whether or not input comes.
    if (std::exchange(capture.save_form_requested, false)) {
        form.reset();
        f.ctx.request_repaint();
    }
    if (std::exchange(requests.new_case_requested, false)) new_case();
    poll_mirror_reads(f);
    poll_cases_worker(f);

    // The mirror's answer once a worker has read it; the cloud's vehicle list joins after it.
    if (auto plate = std::exchange(form.pending_lookup, std::nullopt)) start_plate_lookup(std::move(*plate));

    if (auto result = std::exchange(form.result, std::nullopt)) {
        if (!case_state.edit_target && std::exchange(case_state.new_case_on_save, false)) new_case();
        if (auto target = std::exchange(case_state.edit_target, std::nullopt)) {
            save_edited_diagnostic(*target, *result);
        } else if (case_state.current_case) {
            const cases::CaseFields changed = CurrentCase::form_changes(*result);
            case_state.current_case->apply_save_form(std::move(*result));
            (void)save_to_case(SaveRequest{.updated = true, .first_vector_capture = true, .fields = changed});
        } else if (result->save_first_capture) {
            case_state.pending_form_save.emplace();
            case_state.pending_form_save->form = std::move(*result);
            case_state.pending_form_save->wait.defer(f.input.time, kFormSaveDelay);
            f.ctx.request_repaint();
        } else {
            case_state.current_case = CurrentCase::from_save_result(std::move(*result), utc_now_rfc3339());
            panel.background.reset();
            (void)save_to_case(SaveRequest{.updated = false, .first_vector_capture = false});
        }
    }
    if (!form.open) {
        case_state.new_case_on_save = false;
        // The edit was cancelled, or has been saved above.
        case_state.edit_target.reset();
        if (std::exchange(case_state.reopen_browser_after_edit, false)) requests.open_case_browser = true;
    }
    if (std::exchange(form.return_to_browser, false)) requests.open_case_browser = true;
    serve_browser_requests(f);
    serve_browser_edits(f);
    serve_open_requests();

    case_state.update_drawing_dirty(canvas.drawing_state.content_hash());
}

}  // namespace app
