// The status line over the canvas, drawn by the application frame by frame without a window: a
// message written to it reads in the language shown, also when the language was switched after
// it was written.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/canvas/panel_state.hpp"
#include "app/frame_driver.hpp"
#include "cases/sync/media_drain.hpp"
#include "i18n/messages.hpp"
#include "support/drawn_text.hpp"

namespace app {
namespace {

// Whether the bottom bar showed the text of `id` with `args` in the current language in the
// frame just run.
bool bar_shows(std::string_view id, const i18n::MessageArgs& args = {}) {
    return !test_support::drawn_text(i18n::messages::tr_display(id, args), kBottomBarWindow).empty();
}

TEST(StatusLine, AMessageOnTheLineFollowsASwitchOfTheLanguage) {
    struct Case {
        const char* what;
        std::function<void(App&)> write;
        const char* id;
        i18n::MessageArgs args;
    };
    cases::sync::MediaNotices& notices = cases::sync::media_notices();
    const Case cases[] = {
        {"a tool's hint", [](App& a) { a.canvas.set_hint("tip-buttons"); }, "tip-buttons", {}},
        {"the upload done",
         [&](App&) {
             notices.remaining = 0;
             notices.uploaded = true;
         },
         "cloud-upload-done",
         {}},
        {"files still to upload",
         [&](App&) {
             notices.remaining = 3;
             notices.uploaded = true;
         },
         "cloud-uploading-count",
         {{"count", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        i18n::messages::set_locale("en");
        AppDriver d;
        c.write(d.app);
        d.frame();
        EXPECT_TRUE(bar_shows(c.id, c.args)) << "in English";
        const std::string english = i18n::messages::tr_display(c.id, c.args);
        i18n::messages::set_locale("pt_BR");
        // The same text in both would let the line keep the English one unnoticed.
        ASSERT_NE(i18n::messages::tr_display(c.id, c.args), english);
        d.frame();
        EXPECT_TRUE(bar_shows(c.id, c.args)) << "in Portuguese after the switch";
    }
    notices.remaining = 0;
    i18n::messages::set_locale("en");
}

}  // namespace
}  // namespace app
