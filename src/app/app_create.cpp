// Construction of the application object: fonts and style, the restart state taken apart, files
// of earlier runs tidied, the start-up workers, the case mirror, the interface language and the
// first value of every member. Runs once, on the UI thread, before the first frame; everything
// that can be slow (the mirror, the folder sweep) is handed to workers.

#include <imgui.h>
#include <unistd.h>

#include <thread>
#include <utility>

#include "app/app.hpp"
#include "app/app_create.hpp"
#include "app/cases/media_source.hpp"
#include "cases/config_folder.hpp"
#include "cases/sync/outbox_owner.hpp"

#include "app/cases/network_sync_kick.hpp"
#include "app/frame/app_fonts.hpp"
#include "app/frame/start_language.hpp"
#include "app/frame/startup_files.hpp"
#include "cases/backup/staged_media.hpp"
#include "cases/crypto/data_key.hpp"
#include "cases/media/media_side_install.hpp"
#include "cases/mirror/open.hpp"
#include "cases/sync/drain_retry.hpp"
#include "cases/sync/housekeeping.hpp"
#include "cases/sync/kick_all_drains.hpp"
#include "cases/sync/wipe_resume.hpp"
#include "i18n/messages.hpp"
#include "interaction/clean_canvas.hpp"
#include "platform/folders.hpp"
#include "recording/recording_leftovers.hpp"
#include "recording/temp_video_files.hpp"
#include "resources/embedded.hpp"
#include "screen-recorder/src/recorder.hpp"
#include "settings/store.hpp"
#include "util/background_job.hpp"
#include "util/engine_frames.hpp"
#include "util/logging.hpp"

namespace app {

namespace {

// Buttons get more room than ImGui's default 4 x 3 points.
const ImVec2 kFramePadding{8.0f, 6.0f};

void tidy_earlier_runs(const StartupServices& services) {
    // The media outbox's stale staging folders are swept here once the media side provides
    // them (cases::media_outbox::dir).
    if (!services.temp_dir) return;
    const auto own_pid = static_cast<uint32_t>(::getpid());
    std::thread t = util::spawn_named("startup-housekeeping", [temp_dir = services.temp_dir, own_pid] {
        auto dir = temp_dir();
        if (!dir) {
            util::logger("app").warn("temporary folder not tidied: {}", dir.error());
            return;
        }
        const size_t removed =
            remove_leftovers_of_dead_processes(*dir, own_pid) + recording::remove_unused_recordings(*dir);
        if (removed > 0) util::logger("app").info("removed {} files left by earlier runs", removed);
    });
    if (t.joinable()) t.detach();
}

void start_workers(const StartupServices& services) {
    // The engine frame stores are built on first use, by the worker of the window or view that
    // needs them (which shows its loading state meanwhile): decoding them costs a second of CPU
    // that a start where no animation opens would spend for nothing.
    if (services.engine_frames) util::gif_reader::install_engine_gif_source(*services.engine_frames);
    // A second window of the program finds the outbox lock held and leaves the drains to the
    // first one (one open and a non-blocking lock: quick enough for the start).
    if (services.start_sync) {
        if (auto folder = cases::config_folder()) {
            std::error_code ec;
            std::filesystem::create_directories(*folder, ec);
            // Whoever holds the lock now, this window takes the drains over when it ends.
            if (!cases::sync::claim_outboxes(*folder, services.take_over_drains)) {
                util::logger("app").info("another window drains the outboxes");
            }
        }
    }
    // The housekeeping reads and moves folders: a worker does it, and only then may the drains
    // be started by a network change or by another window's wake (wakes read earlier wait for
    // it). Both are armed before the start-up run of the drains, which may take hours after a
    // large restore: work queued meanwhile goes out beside it.
    std::thread sync = util::spawn_named("cases-housekeeping", [start = services.start_sync,
                                                                 reg = services.register_network,
                                                                 woken = services.other_window_queued] {
        const auto ready = [&] {
            if (reg) reg();
            if (start && woken) cases::sync::listen_for_outbox_wakes(woken);
        };
        if (start) start(ready);
        else ready();
    });
    if (sync.joinable()) sync.detach();
}

}  // namespace

StartupPlan plan_startup(bool has_restart_state, bool window_maximized, bool has_case_to_open, bool after_update) {
    StartupPlan p;
    p.splash_active = !has_restart_state && !has_case_to_open;
    p.splash_phase = has_case_to_open ? SplashPhase::Ended : SplashPhase::Unsized;
    p.restored = has_restart_state;
    p.pending_maximize = has_restart_state && window_maximized;
    p.focus_attempts = (after_update || has_restart_state) ? kForegroundRetries : 0;
    return p;
}

StartupServices StartupServices::system() {
    // The sync workers reach the media outbox, cache and download through the media side; it
    // is in place before any of them (and the housekeeping's cache sweep) can run.
    cases::media::install_media_side();
    StartupServices s;
    // The media moves of a backup import killed after its commit are finished once the mirror
    // has been opened: a second first open running beside this one could find the new file
    // half made and set it aside.
    s.open_mirror = [] {
        auto opened = cases::mirror::open_mirror_checked();
        if (opened) cases::backup::resume_staged_media();
        return opened;
    };
    s.case_data_reset = cases::mirror::case_data_reset;
    s.env = platform::process_environment();
    s.temp_dir = platform::private_temp_dir;
    // A network change runs every outbox drain.
    s.register_network = [] { (void)register_network_hook(cases::sync::kick_all_drains); };
    s.start_sync = [](const std::function<void()>& ready) {
        cases::sync::startup_sync_run(cases::sync::media_cache_housekeeping, ready);
    };
    // A window that takes the outboxes over finishes what the window before it left: the wipe
    // it left unfinished, which the frame asks about and shows as a start does, and every drain.
    s.take_over_drains = [] {
        ask_wipe_resume_again();
        cases::sync::kick_all_drains();
    };
    s.resume_wipe = [] {
        return cases::sync::wipe_to_resume([] {
            return cases::crypto::data_key().state == cases::crypto::DataKeyState::Created ||
                   cases::mirror::case_data_reset();
        });
    };
    // What work queued here would start: the retry back-off starts over and every drain runs,
    // whatever the storage mode: a save decides whether it queues anything, and what it queued
    // goes out whole. The drains run on their own threads: the listener goes back to reading
    // wakes at once.
    s.other_window_queued = [] {
        cases::sync::reset_retry_backoff();
        cases::sync::start_all_drains();
    };
    s.build_font_faces = true;
    s.start_feed_checks = true;
    s.h264_encoder_available = screen_recorder::h264_encoder_available();
    s.compositor_state = platform::compositor_state;
    s.engine_frames = util::gif_reader::EngineGifSource{
        [](std::string_view name) -> std::optional<std::span<const uint8_t>> {
            if (auto file = resources::get_asset(name)) return file->contents;
            return std::nullopt;
        },
        util::gif_reader::EngineFrameCache::under(platform::cache_dir())};
    return s;
}

util::Result<std::unique_ptr<App>> App::create(AppInputs inputs, const StartupServices& services) {
    auto app = std::make_unique<App>(inputs);

    // Fonts and style, when a GUI context is current (tests may build an App without one).
    if (ImGui::GetCurrentContext() != nullptr) {
        auto fonts = install_interface_fonts(*ImGui::GetIO().Fonts);
        if (!fonts) return std::unexpected(std::move(fonts).error());
        app->fonts = std::move(*fonts);
        app->fonts.bake_faces = services.build_font_faces;
        ImGui::GetStyle().FramePadding = kFramePadding;
        // The canvas draws in the interface font until the faces it uses arrive from their
        // worker: the first frames ask for them.
        use_canvas_faces(app->canvas_paint, app->canvas, canvas_faces(app->fonts));
    }

    // The restart state, taken apart.
    const bool has_state = inputs.restart_state.has_value();
    const StartupPlan plan = plan_startup(has_state, has_state && inputs.restart_state->window_maximized,
                                          inputs.case_to_open.has_value(), inputs.after_update);
    app->startup.splash_active = plan.splash_active;
    app->startup.splash_phase = plan.splash_phase;
    app->startup.restored = plan.restored;
    app->startup.pending_maximize = plan.pending_maximize;
    app->startup.focus_attempts = plan.focus_attempts;
    app->startup.pending_open_case = std::move(inputs.case_to_open);
    app->startup.handover_file = std::move(inputs.handover_file);
    app->recording.h264_encoder_available = services.h264_encoder_available;
    app->panel.background_media = case_media_source(app->case_state.media);
    if (const auto side = resources::max_texture_side()) {
        app->panel.background.set_max_texture_side(*side);
        app->capture.strip.max_texture_side = *side;
    }
    if (has_state) {
        PersistedState& state = *inputs.restart_state;
        // The engine configuration applied before the hand-over stays applied: the animation
        // follows it and the next hand-over carries it on.
        app->dialogs.applied_engine_config = std::move(state.current_engine_config);
        app->case_state.current_case = std::move(state.current_case);
        app->canvas.drawing_state = std::move(state.drawing_state);
        // The drawing handed over is the one last saved into the case: its hash is the saved one
        // again. Otherwise what was saved is not known, and an open case with captures counts as
        // unsaved whatever the canvas shows.
        if (state.drawing_saved) app->case_state.drawing_saved(app->canvas.drawing_state.content_hash());
        app->startup.pending_placement = state.window_placement;
        if (state.min_window_width) app->shell.min_window_width = *state.min_window_width;
        if (state.mp4_to_open) {
            // The recording opens over a clean canvas; one Undo brings the drawing back. The
            // saved hash stays the drawing's, so the clean canvas counts as a change of it. An
            // empty drawing leaves no step: Undo would bring back the same clean canvas.
            interaction::push_undo_unless_empty(app->canvas);
            app->canvas.drawing_state = elements::DrawingState::empty();
            // The recording is this run's own temporary file: it goes when its player closes
            // (discarded, replaced or at the end of the run), or once a job storing it into the
            // case lets go of it.
            recording::register_temp_video_file(*state.mp4_to_open);
            app->video.pending_open =
                PendingVideoOpen{std::move(*state.mp4_to_open), state.frames_written, state.recording_params.fps, {}};
        }
        // The first frame's title already says whether the canvas is the drawing last saved.
        app->case_state.update_drawing_dirty(app->canvas.drawing_state.content_hash());
    }

    tidy_earlier_runs(services);
    start_workers(services);
    if (services.start_feed_checks) start_feed_checks(app->feeds);
    if (services.compositor_state) {
        app->startup.compositor_check =
            util::BackgroundJob<util::Result<platform::Compositor>>::start("compositor-check", services.compositor_state);
    }
    start_mirror_open(app->case_store, services.open_mirror, services.case_data_reset);
    // After start_workers: the outbox lock decides whether this window may run the wipe.
    app->storage.wipe_resume_question = services.resume_wipe;
    app->storage.resume_wipe = services.resume_wipe;

    // The interface language: with the prompt to come, the user's locale is preselected and the
    // messages switch to it at once, so that the prompt opens in that language.
    const settings::Settings current = settings::get();
    const StartLanguage language =
        choose_start_language(current.ask_language_on_start, current.locale, services.env);
    if (language.switch_messages) i18n::messages::set_locale(language.preselected_tag);
    app->startup.language_prompt.open = language.prompt_open;
    app->startup.language_prompt.selected = language.preselected_tag;
    app->canvas.set_hint("tip-buttons");

    app->notices.persistent = std::move(inputs.notices);
    return app;
}

}  // namespace app
