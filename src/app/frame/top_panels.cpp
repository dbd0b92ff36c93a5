// Step 16, the top panels: the main toolbar, then the announcement bar (info announcements),
// then the update bar (optional updates). Each bar's answer is carried out in the same frame.

#include "app/app.hpp"
#include "app/frame/gui_frame.hpp"
#include "app/frame/toolbar_host.hpp"
#include "app/updates/announcement_banner.hpp"
#include "platform/open_url.hpp"
#include "settings/store.hpp"
#include "ui/toolbar/main_toolbar.hpp"
#include "ui/updates/announcement_bar.hpp"
#include "ui/updates/bar.hpp"

namespace app {

// Works downwards: `bottom` starts as the toolbar's lower edge, each bar shown takes it and gives
// back the new one, and a bar that is skipped leaves it as it was.
void App::run_top_panels(Frame& f) {
    if (!in_gui_frame()) return;
    AppToolbarHost host(*this, f);
    ui::toolbar::toolbar_panel(host);
    float bottom = toolbar.panel_bottom;
    const std::string locale = settings::read([](const settings::Settings& s) { return s.locale; });

    if (feeds.announcement && feeds.announcement->type == announcements::AnnouncementType::info) {
        const announcements::Announcement shown = *feeds.announcement;
        std::optional<ui::announcement_bar::AnnouncementAction> action;
        bottom = ui::announcement_bar::show(bottom, shown, locale, action);
        if (action) {
            handle_announcement_banner(feeds.announcement, *action, [](std::string url) { platform::open_url(std::move(url)); });
            // The bar was drawn before its answer was handled, so another frame is requested to
            // show the result.
            f.ctx.request_repaint();
        }
    }
    // Without an offer the details flag is dropped, so it cannot carry over to an update that
    // arrives later.
    if (!feeds.available_update) update_prompt.show_update_details = false;
    if (feeds.available_update && !feeds.available_update->mandatory) {
        const updater::AvailableUpdate offer = *feeds.available_update;
        std::optional<UpdateProgress> progress;
        // Without a job `progress` stays empty.
        if (update_prompt.update_job) progress = update_prompt.update_job->progress;
        std::optional<UpdatePromptAnswer> answer;
        bottom = ui::update_view::update_bar(bottom, offer, locale, progress, update_prompt.update_error, answer);
        if (answer) {
            // The manifest comes from the copy `offer`, so it stays valid even if the handler
            // clears feeds.available_update, which is passed alongside it.
            handle_update_prompt(update_prompt, feeds.available_update, offer.manifest, *answer, update_hooks);
            f.ctx.request_repaint();
        }
    }
    // The canvas starts below the last bar.
    shell.panels.take_top(bottom - shell.panels.remaining().min.y);
}

}  // namespace app
