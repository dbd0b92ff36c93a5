#pragma once
// App: the application object the window host drives. It holds the whole state of the user
// interface, grouped by subsystem, and lays everything out anew in every frame (frame/steps.hpp
// gives the order). Slow work never runs in a frame: steps start named workers and learn the
// outcome through channels in a later frame.
//
// Steps whose subsystem is not built yet are members that do nothing yet (frame/pending.cpp).

#include <array>
#include <filesystem>
#include <memory>

#include "app/canvas/auto_deselect.hpp"
#include "app/canvas/paint.hpp"
#include "app/canvas/panel_state.hpp"
#include "app/capture/state.hpp"
#include "app/cases/save.hpp"
#include "app/cases/state.hpp"
#include "app/cases/storage_switch.hpp"
#include "app/cases/store.hpp"
#include "app/frame/app_fonts.hpp"
#include "app/frame/dialog_states.hpp"
#include "app/frame/host.hpp"
#include "app/frame/input.hpp"
#include "app/frame/notices.hpp"
#include "app/frame/pending_requests.hpp"
#include "app/frame/shell_state.hpp"
#include "app/frame/startup_state.hpp"
#include "app/frame/steps.hpp"
#include "app/recording/state.hpp"
#include "app/updates/feed_state.hpp"
#include "app/updates/update_prompt.hpp"
#include "app/updates/update_recheck.hpp"
#include "app/video/state.hpp"
#include "interaction/canvas_state.hpp"
#include "interaction/imgui_input_adapter.hpp"
#include "interaction/input_handler.hpp"
#include "ui/backdrop/fit.hpp"
#include "ui/edit_toolbars/shared.hpp"
#include "ui/open_case/state.hpp"
#include "ui/templates/follow_up.hpp"
#include "ui/toolbar/toolbar_state.hpp"

namespace app {

struct StartupServices;

class App final : public FrameHandler, public FrameSteps {
public:
    explicit App(const AppInputs& inputs);
    // The application as a start builds it (app_create.cpp): fonts, style, the restart state,
    // start-up workers, the case mirror and the language. Fails only when the build lacks its
    // interface font.
    [[nodiscard]] static util::Result<std::unique_ptr<App>> create(AppInputs inputs, const StartupServices& services);

    // One frame from the host: reads the toolkit's input, runs the frame, applies the cursor
    // and clipboard the canvas asked for. Needs the ImGui frame the host has begun.
    void update(FrameContext& frame) override;
    // Window background: transparent during the splash, nearly so under a video backdrop,
    // else as transparent as the settings ask.
    [[nodiscard]] std::array<float, 4> clear_color() const override;
    // The video backdrop's 1:1 copy, which lies under everything else the frame draws.
    [[nodiscard]] std::optional<PixelRectI> draw_first() override;

    // One frame without the toolkit: what update runs after reading the input.
    void run_frame(FrameContext& ctx, const FrameInput& input);

    // State, by subsystem.
    StartupState startup;
    ShellState shell;                 // title, close hold, disabled state, panel layout
    interaction::CanvasState canvas;  // drawing, undo, tools, status line
    CanvasPanelState panel;           // the central panel's requests and the canvas background
    CaptureState capture;             // screen grabs, save-screen, the capture strip
    CanvasPaintState canvas_paint;    // canvas fonts and logo textures
    CaseState case_state;             // the open case and its saved state
    VideoState video;
    DialogStates dialogs;
    ui::OpenCaseDialog open_case_dialog;  // the open-case browser
    RecordingState recording;
    ui::toolbar::ToolbarState toolbar;
    PendingRequests requests;  // toolbar requests for subsystems still to come
    CaseStore case_store;      // the case mirror
    StorageSwitchState storage;  // the storage-mode switch jobs and their notice
    NoticeState notices;
    FeedState feeds;           // the announcement and the update check
    UpdatePromptState update_prompt;  // the update job, its failure and the details window
    UpdatePromptHooks update_hooks = UpdatePromptHooks::system();
    RecheckStarter recheck_starter = system_recheck_starter();  // the About dialog's update check
    AppFonts fonts;
    float background_alpha = 1.0f;  // (100 - background_transparency_perc) / 100

    // What the canvas asked of the toolkit in the last frame (cursor, clipboard).
    interaction::CanvasFrameOutput canvas_output;
    // Shows the canvas's cursor, the window system's crosshair among them.
    interaction::imgui_input::CursorPresenter cursor_presenter;

    // FrameSteps.
    [[nodiscard]] bool splash_active() const override { return startup.splash_active; }
    [[nodiscard]] bool language_prompt_waiting() const override { return ui::language_dialog::showing(startup.language_prompt); }
    [[nodiscard]] bool recording_active() const override { return recording.recording.has_value(); }

    void first_frame_setup(Frame& f) override;
    void run_splash(Frame& f) override;
    void size_main_window(Frame& f) override;
    void take_window_handle(Frame& f) override;
    void apply_pending_window_state(Frame& f) override;
    void bring_to_front(Frame& f) override;
    void poll_cloud_clip(Frame& f) override;
    void open_pending_video(Frame& f) override;
    void remove_handover_file(Frame& f) override;
    void show_language_prompt(Frame& f) override;
    void update_title(Frame& f) override;
    void run_capture_command(Frame& f) override;
    void show_upload_status(Frame& f) override;
    void update_recording(Frame& f) override;
    void run_top_bar_jobs(Frame& f) override;
    void run_top_panels(Frame& f) override;
    void run_canvas_prelude(Frame& f) override;
    void run_canvas_actions(Frame& f) override;
    void run_canvas_upkeep(Frame& f) override;
    void central_panel(Frame& f) override;
    void run_canvas_overlays(Frame& f) override;
    void host_dialogs(Frame& f) override;
    void run_modals(Frame& f) override;
    void run_storage_jobs(Frame& f) override;
    void sync_main_window_state(Frame& f) override;
    void run_end_of_frame(Frame& f) override;

    // Work that closing the window waits for: a save job runs, or a screen action waits to copy
    // the canvas and save the copy (each holds a save count, cases/save_jobs.hpp).
    [[nodiscard]] bool saves_pending() const;
    // A screen copy of the canvas is still to be taken in a coming frame: a deferred capture or
    // save-screen action, or a capture's second copy.
    [[nodiscard]] bool screen_grab_pending() const;
    // The start of a screen recording (the toolbar's record request, or a start that waited):
    // waits while work that writes the user's data runs, else hands the window over to the
    // recorder and ends the process; a refused start leaves its reason in the status line.
    void start_recording(Frame& f);
    // Work a recording start waits for: a screen grab waiting for its save, save jobs (the
    // save-screen job until its outcome is shown), media jobs, the media drain or another sync
    // drain pass.
    [[nodiscard]] bool recording_waits() const;
    // Where the main window is now: the window system's answer, or the tests' own.
    [[nodiscard]] RecordingWindow current_window(Frame& f) const;
    // The work in progress handed across a restart of the process (a recording, an update):
    // the drawing, the engine configuration, the window's place, the open case and this
    // process's id. The recording request is left for the caller.
    [[nodiscard]] PersistedState work_in_progress(const RecordingWindow& window) const;
    // Closing the window while saves run (part of the canvas actions' step).
    void run_close_guard(Frame& f);
    // Opens a video file as the canvas backdrop in the coming frame (the frame-count and rate
    // hints are used when the file does not tell).
    void open_video_file(std::filesystem::path path, uint64_t frame_count_hint, uint32_t fps_hint);
    // The toolbar's save button: asks for a target and copies the whole video there on a worker;
    // a failed copy raises a notice.
    void start_video_save_copy(const std::filesystem::path& source);
    // Opens a clip of the open case as the background: at once when this run made it playable
    // already, else through a fetch (cache, outbox or cloud) unless the cloud is out of reach.
    void open_cloud_clip(const std::string& media_id, std::optional<uint32_t> duration_ms);
    // The "clear" action: closes the video backdrop and empties the drawing, with an undo step
    // unless the drawing is empty already (so one Undo still finds the last drawing).
    void clear_drawing(Frame& f);
    // The video backdrop is one of the open case's clips.
    [[nodiscard]] bool video_is_case_clip() const;
    // The video backdrop's own size, while a player shows it.
    [[nodiscard]] std::optional<std::array<uint32_t, 2>> video_natural_size() const;
    // The capture's second copy when it is due (part of the canvas actions' step).
    void take_second_copy(Frame& f);
    // The engine animation, the valve-timing simulator and the floating engine view's
    // configuration (part of the dialog step).
    void host_animation_windows(Frame& f);
    // Saves the canvas into the open case and starts its save job, after the storage mode as the
    // user chose it last, in this window or another; the ids of the new capture, or nothing when
    // no case is open or local-only storage refuses a diagnostic the cloud knows.
    std::optional<SavedCaptureIds> save_to_case(SaveRequest request);
    // A new blank diagnostic: the drawing emptied (one undo step), no case open.
    void new_case();
    // Opens a diagnostic in this window: its cached copy once a worker has read it from the
    // mirror (a server diagnostic is then fetched again), else fetched from the cloud. A newer
    // open replaces it.
    void open_case(std::string id);
    // The mirror's answer to an open (`now`: the frame's input time).
    void finish_open(CachedCaseRead read, std::optional<cases::CaseDetail> detail, double now);
    // Puts a diagnostic onto the canvas: its open case, the drawing of its newest annotated
    // screenshot capture (one undo step back to the previous one) and its last capture's
    // backdrop.
    void apply_loaded_case(const cases::CaseDetail& detail, double now);
    // The open case follows the store, so that its title and forms show what a save will build
    // on (follow_store.cpp): read again from the store on a worker, or taken from what a save job
    // of it stored, while no save, clip or edit of this window is still changing it.
    void follow_store();
    // This window starts a change of the open case's stored version (a save, a clip): what was
    // read before it no longer follows the store. The count of such changes and of the browser's
    // edits so far.
    uint64_t note_store_change();
    [[nodiscard]] uint64_t store_change_count() const;
    // A change of this window to the case `case_uuid` that began at count `as_of` has ended,
    // having stored `stored`: the open case takes that version when it is that case and nothing
    // of this window has changed it since, and else reads the store again once nothing does.
    void change_ended(const std::string& case_uuid, const std::optional<cases::CaseDetail>& stored, uint64_t as_of);
    // A save, clip or edit of this window may still change the open case's stored version.
    [[nodiscard]] bool open_case_changing() const;
    // Starts looking up a plate typed in the save form: the mirror's vehicle, then the cloud's.
    void start_plate_lookup(std::string plate);
    // The mirror's answer to a plate lookup: the form takes its vehicle and problems, and the
    // cloud search starts unless storage is local only.
    void finish_plate_lookup(PlateRead read, PlateMatch match);
    // The mirror reads of an open, an edit and a plate lookup that have ended (part of the case
    // operations).
    void poll_mirror_reads(Frame& f);
    // Applies every result the case worker channel holds (part of the case operations).
    void poll_cases_worker(Frame& f);
    // The requests to open a diagnostic: from the browser, the open-target dialog's answer and
    // the command line (part of the case operations).
    void serve_open_requests();
    // The browser's problem edits: refused (false) when the storage mode does not admit the
    // problem, else started on the edits' worker, which asks the mode again as it acts. A refusal
    // comes back as an edit's outcome (poll_browser_edits): the form with what was typed, and
    // what was not saved; nothing changed.
    bool change_problem_status(const std::string& problem_id, const std::string& status, const std::string& notes);
    bool change_problem_label(const std::string& problem_id, const std::string& label);
    // Whether the browser may open a problem's label or resolution form: not when the storage
    // mode does not admit the problem (the remote-problem notice).
    [[nodiscard]] bool may_edit_problem(const std::string& problem_id);
    // Opens the edit-vehicle dialog for a vehicle of the browser, unless the storage mode refuses
    // it (the remote-vehicle notice); whether it opened. Its save is asked again on the worker.
    bool open_vehicle_editor(std::string vehicle_id, std::string_view plate, std::string make, std::string model,
                             std::string owner, std::vector<std::string> other_plates);
    // The edit-vehicle dialog, with no question: also what brings back a refused save.
    void show_vehicle_editor(std::string vehicle_id, std::string_view plate, std::string make, std::string model,
                             std::string owner, std::vector<std::string> other_plates);
    // Starts applying a saved edit-vehicle dialog on the edits' worker: the mirror row, the
    // vehicle's queued change and the queued cases of the old plate (poll_browser_edits moves
    // the open case and reloads the browser's list).
    void apply_edited_vehicle(const ui::EditVehicleResult& result);
    // The outcome of a browser edit that has ended: the open case follows it, the browser shows
    // it, and a vehicle's change the mirror refused opens its dialog again with what was typed.
    // Whether an outcome was taken (the next frame shows it).
    bool poll_browser_edits(double now);
    // The browser's deletions, started on the edits' worker after the edits asked for before
    // them (poll_browser_edits shows the status line, starts a new case when the open one was
    // deleted and reloads the browser).
    void delete_diagnostic(std::string id);
    void delete_vehicle(std::string vehicle_id, std::string plate);
    // The browser's edit of a diagnostic: its cached copy once a worker has read it from the
    // mirror (refreshed from the cloud), else fetched; a newer edit request replaces it. False,
    // with the remote-case notice, when local-only storage refuses a cloud diagnostic.
    bool edit_request(const std::string& id);
    // The mirror's answer to an edit request: the save form opens on the cached copy, else the
    // cloud is asked (or the failure shown).
    void finish_edit(CachedCaseRead read, std::optional<cases::CaseDetail> detail);
    // Opens the save form on a saved diagnostic (`diagnostic_id`: the id its rows carry; empty:
    // derived from the record). False, with the remote-case notice, when local-only storage
    // refuses a diagnostic the cloud knows.
    bool edit_diagnostic(const cases::CaseDetail& detail, std::string diagnostic_id);
    // The confirmed form of an edited diagnostic: refused with the remote-case notice when the
    // storage mode, as the user chose it last, is local-only and the cloud knows the diagnostic;
    // else taken into the open case at once when it is
    // that diagnostic; queued for the cloud and written into the mirror on the edits' worker
    // (poll_browser_edits shows the outcome and reloads the browser).
    void save_edited_diagnostic(const EditTarget& target, const ui::SaveCaseResult& result);
    // The browser's edit and deletion requests and the edit-vehicle dialog's result, in their
    // order (part of the case operations).
    void serve_browser_edits(Frame& f);
    // The edit-vehicle dialog's plates of every stored vehicle, once read.
    void poll_vehicle_plates();
    // Hands a handler's answer to the case browser (`now`: the frame's input time).
    void browser_follow_up(BrowserFollowUp follow_up, double now);
    // The browser's search text, which filters its vehicle list.
    [[nodiscard]] std::string browser_search() const;
    // A diagnostic fetched for its edit form (part of the case worker's results).
    void apply_edit_fetch(cases::sync::EditCaseMessage message);
    // The browser's loads and its new-diagnostic requests (part of the case operations).
    void serve_browser_requests(Frame& f);
    // The save form, its lookups and its result, a new-case request (part of the end-of-frame
    // step).
    void run_case_operations(Frame& f);
    // A save form confirmed with no case open, once due: the new case and its first copy (part
    // of the canvas actions' step).
    void run_form_save(Frame& f);
    // The save jobs' and background copies' outcomes (part of the upload status step).
    void poll_save_jobs();
    // The copy of the stored backdrop into a capture's reserved background media.
    void start_backdrop_copy(const SavedCaptureIds& ids, std::string source_key);
    // The storage-choice modal (part of the modal windows' step).
    void run_storage_choice(Frame& f);
    // The to-local and to-cloud windows of a requested storage switch (part of the modal
    // windows' step); shown once no storage job runs.
    void run_storage_switch(Frame& f);
    // The storage jobs' results and the download's progress window (part of the storage jobs'
    // step).
    void poll_storage_jobs(Frame& f);
    // What a finished download leads to: the cloud deletion, or the message of its outcome.
    void finish_hydrate(const cases::sync::HydrateReport& report);
    // The storage jobs, each on its named thread; a thread that cannot start is reported.
    void start_promote_job();
    void start_hydrate_job();
    void start_wipe_job(cases::sync::WipeStart start);
    // At a start: the question whether a cut-off cloud wipe runs again, asked once the mirror
    // has opened, and its answer (part of the storage jobs' step).
    void poll_wipe_resume();
    // The template dialogs' results into the drawing (part of the end-of-frame step).
    void apply_template_results(Frame& f);
    // Parts of the end-of-frame step: what the save jobs handed back, and the save-screen
    // command with its job.
    void take_saved_media(Frame& f);
    void run_screen_save(Frame& f);
    // The window's inner size at which the canvas shows the backdrop at its exact pixel size.
    [[nodiscard]] std::optional<ui::Size2> backdrop_fit_size(const Frame& f) const;
    // The capture strip's frame, what was chosen there and deletions from it (part of the canvas
    // upkeep step).
    void run_capture_strip(Frame& f);
    // Puts a capture of the open case onto the canvas: its drawing (one undo step) over its
    // background picture as the backdrop.
    void load_capture_for_edit(const std::string& capture_uuid);
    void delete_from_strip(ui::capture_strip::StripDeleteRequest request, const std::optional<std::string>& server_id);
    // Shows the outcome of each deletion job that has ended.
    void poll_strip_deletes();
    // The open case's server id, as far as the delivered-cases list has been read.
    [[nodiscard]] std::optional<std::string> open_case_server_id() const;
    // Follows the open case for its server id and takes the look-up's answer.
    void keep_server_id_current();
    // Takes the mirror's opening outcome; an in-memory mirror becomes a notice.
    void poll_case_store();
    // Takes the baked rich-text faces, uploads their texture (needs the GL context) and hands
    // them to the canvas.
    void poll_font_faces();
    // Takes the start-up answer whether a compositing manager runs; without one the status line
    // says once that the canvas cannot be see-through.
    void poll_compositor_check();
    // Takes the start-up announcement (outside a recording) and the update check's outcome.
    void poll_feed_checks(Frame& f);
    // Takes the update job's messages; once the new program is in place and no save is in
    // flight, writes the restart state, starts the new program with it and ends this process
    // once the new program has started (or reports why it did not).
    void run_update_job(Frame& f);
    // The announcement window and the two update windows (part of the dialog step).
    void host_feed_windows(Frame& f);
    // True while the mandatory-update window or the update details are shown: like a dialog,
    // they keep the main window from taking input. The announcement window does not.
    [[nodiscard]] bool update_windows_open() const;
    // The About dialog's "check now": started with the end-of-frame commands, its result taken
    // with the top bars' jobs.
    void start_update_recheck(Frame& f);
    void poll_update_recheck(Frame& f);

private:
    // The settings window's services and the debug option.
    void bind_settings_dialog(bool debug);
    // The key-reset notice while its flag is set (part of the dialog hosting step).
    void host_key_reset_notice(Frame& f);
    // Shows the settings window, then takes its requests for the fine-tuning window and the
    // storage switch (part of the dialog hosting step).
    void host_settings_dialog(Frame& f);
    // The canvas's requests that the rest of the application serves.
    void serve_canvas_requests(Frame& f, const interaction::CanvasFrameOutput& out);
    void show_splash(Frame& f);
    // Puts the canvas input into the state a template result asks for.
    void follow_up(ui::CanvasFollowUp next);
    void close_video_background();
    // The grab of the canvas's screen rectangle in this frame (capture.grab when a test set one).
    [[nodiscard]] CanvasGrab canvas_grab(const Frame& f) const;
    // Copies the canvas and starts the save-screen job.
    void save_screenshot_file(Frame& f);
    // The bottom bar's buttons.
    void close_backdrop_image();
    void fit_window_to_backdrop(Frame& f);
    // A backdrop that left the case takes the drawing made over it along: one undo step (none
    // when the drawing is empty already), an empty drawing counted as saved.
    void reset_drawing_for_backdrop();
    [[nodiscard]] ui::ToolbarResult show_edit_toolbar();
    [[nodiscard]] PointerPlace pointer_place(const Frame& f) const;
    // Lets the selection go: no element selected, no tool, an empty status line.
    void deselect();
    // Paints the backdrop and the drawing into the background layer, under every window.
    void paint_canvas(const canvas::SceneInputs& scene);
    void seek_video_frame(uint32_t frame);
    // The video backdrop's current picture, letterboxed in the canvas (part of the panel).
    void draw_video_backdrop(Frame& f, const RectF& canvas_rect);
    // The scrub toolbar and what it asks (part of the overlays step).
    void run_video_toolbar(Frame& f);
    // The close confirmation's modal (part of the modals step).
    void run_video_close_confirm(Frame& f);
    // Adding the background video (whole or a marked segment) to the open case: the request the
    // toolbar or the confirmation made, the upload-size question, the media jobs' outcomes
    // (part of the modals step).
    void run_video_add(Frame& f);
    // Takes an add request: refused for a cloud diagnostic under local-only storage; a large
    // upload asks first; else it starts at once.
    void add_video_to_case(const VideoAddRequest& request);
    // Lists the video in the open case and starts its media job, which stores it after the
    // storage mode the add decided on (`local_only`).
    void start_video_upload(const VideoAddRequest& request, bool local_only);
    void poll_video_uploads();
    // Under local-only storage (`local_only`, as the change decided it) the open diagnostic may
    // not change when the cloud knows it: true then, and the notice is raised.
    [[nodiscard]] bool local_mode_refuses_case_change(bool local_only);
    void forget_unstored_media(const std::string& case_uuid, const std::vector<std::string>& media_ids);
};

// The App's case operations as the capture action calls them.
[[nodiscard]] std::shared_ptr<CaseCaptureTarget> app_case_target(App& app);

// The factory the window host calls once its window and GUI context exist.
[[nodiscard]] AppFactory app_factory();

}  // namespace app
