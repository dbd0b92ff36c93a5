// Step 15: the results of the start-up workers: the case mirror, the canvas faces, the
// compositor check, the announcement feed and the update check; then the update download and
// the About dialog's update check.

#include "app/app.hpp"
#include "app/frame/notices_view.hpp"
#include "util/logging.hpp"

namespace app {

void App::run_top_bar_jobs(Frame& f) {
    poll_case_store();
    poll_font_faces();
    poll_compositor_check();
    poll_feed_checks(f);
    run_update_job(f);
    poll_update_recheck(f);
    show_persistent_notices(notices, f.input.viewport_size);
}

void App::poll_case_store() {
    if (!case_store.opening.is_running()) return;
    auto outcome = case_store.opening.poll();
    if (!outcome) return;
    MirrorOpenOutcome result;
    if (*outcome) {
        result = std::move(**outcome);
    } else {
        // The worker never ran (or ended without reporting): the UI thread installs the
        // in-memory mirror itself, which is quick.
        std::lock_guard lock(case_store.mirror->mutex);
        if (!case_store.mirror->connection.is_open()) install_in_memory_mirror(*case_store.mirror);
        result = MirrorOpenOutcome{true, outcome->error()};
    }
    case_store.in_memory = result.in_memory;
    if (result.case_data_reset) case_store.key_reset_notice_open = true;
    if (result.in_memory) notices.persistent.push_back({"case-store-in-memory", result.reason, false});
}

void App::poll_compositor_check() {
    if (!startup.compositor_check.is_running()) return;
    auto answer = startup.compositor_check.poll();
    if (!answer) return;
    if (!*answer) {
        util::logger("app").info("compositing manager not known: {}", answer->error());
        return;
    }
    if (**answer == platform::Compositor::Missing) {
        util::logger("app").warn("no compositing manager: the canvas is drawn opaque");
        canvas.set_hint("compositor-missing");
    }
}

void App::poll_font_faces() {
    // The faces the last frame drew without their own font, before a new binding forgets them.
    const std::vector<canvas::FaceId> asked = canvas_paint.faces.take_asked_pending();
    auto taken = take_face_build(fonts);
    if (!taken) {
        util::logger("app").warn("{}", taken.error());
    } else if (*taken) {
        use_canvas_faces(canvas_paint, canvas, canvas_faces(fonts));
    }
    (void)request_faces(fonts, asked);
}

}  // namespace app
