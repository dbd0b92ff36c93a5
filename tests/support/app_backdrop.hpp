#pragma once
// Puts a picture behind an App's canvas the way the program does: a case is open whose capture
// has the picture as its background, the picture's PNG comes back as a save job hands it back,
// and the capture's background is chosen as the backdrop. The picture is decoded on the
// backdrop's worker; this waits until its texture exists, uploading it with the App's own
// uploader.

#include <chrono>
#include <string>

#include "app/app.hpp"
#include "resources/image.hpp"
#include "support/deadline.hpp"
#include "util/image_encode.hpp"

namespace test_support {

inline bool show_backdrop(app::App& a, const std::string& media_id, const resources::RgbaImage& picture) {
    auto png = util::encode_png(picture.pixels, picture.width, picture.height);
    if (!png) return false;
    if (!a.case_state.current_case) {
        a.case_state.current_case.emplace();
        a.case_state.current_case->case_uuid = "case-with-backdrop";
    }
    a.case_state.current_case->captures.push_back({"capture-" + media_id, "shot-" + media_id, media_id, std::nullopt});
    a.panel.background.offer_saved_image(media_id, std::move(*png));
    a.panel.background.set_source(media_id);
    a.panel.fit_authoring_rect_to_backdrop = true;
    return wait_until(
        [&] {
            a.panel.background.update(a.panel.background_media, {}, 0.0, a.panel.upload_texture);
            return a.panel.background.shown() == media_id;
        },
        kPatience, std::chrono::milliseconds(2));
}

}  // namespace test_support
