// Step 24 of the frame, the end-of-frame commands: the About dialog's update check, what the
// save jobs handed back, the template dialogs' results, the recording command, the save-screen
// command and the background's opacity from the settings.

#include <algorithm>

#include "app/app.hpp"
#include "settings/store.hpp"

namespace app {

void App::run_end_of_frame(Frame& f) {
    start_update_recheck(f);
    // The case worker's replies are taken here with the case operations.
    take_saved_media(f);
    run_case_operations(f);
    apply_template_results(f);
    // The engine animation's decode result and the first markers it places: the engine
    // insertion inside apply_template_results follows them until the animation exists.
    update_recording(f);
    run_screen_save(f);
    const uint8_t transparency =
        settings::read([](const settings::Settings& s) { return s.background_transparency_perc; });
    background_alpha = static_cast<float>(100 - std::min<int>(transparency, 100)) / 100.0f;
}

// The media ids the save jobs stored, for the capture strip; and the background pictures they
// encoded, cached for the backdrop so that choosing the capture's background needs no fetch.
void App::take_saved_media(Frame& f) {
    SavedMediaChannels& ch = capture.saved_media;
    for (auto id = ch.media_ids.try_recv(); id.has_value(); id = ch.media_ids.try_recv()) {
        capture.strip.media_saved(*id);
    }
    bool offered = false;
    for (auto image = ch.images.try_recv(); image.has_value(); image = ch.images.try_recv()) {
        panel.background.offer_saved_image(std::move(image->media_id), std::move(image->bytes));
        offered = true;
    }
    // The pictures are decoded off this thread by the next frame's backdrop step.
    if (offered) f.ctx.request_repaint();
}

}  // namespace app
