// Part of the dialog step: the window of a promo or critical announcement, the mandatory-update
// window and the optional update's details window. Each answer is carried out in the frame it
// is given, with the copy of the announcement or offer the window showed.

#include "app/app.hpp"
#include "app/updates/announcement_banner.hpp"
#include "platform/open_url.hpp"
#include "settings/store.hpp"
#include "ui/updates/announcement_dialog.hpp"
#include "ui/updates/notes.hpp"
#include "ui/updates/windows.hpp"
#include "util/app_version.hpp"

namespace app {
namespace {

// A promo or critical announcement that has a copy for the language.
bool windowed(const std::optional<announcements::Announcement>& a, std::string_view locale) {
    // An info announcement, or one without text for this language, opens no window here and stays
    // current.
    return a && a->type != announcements::AnnouncementType::info && ui::announcement_dialog::has_copy(*a, locale);
}

std::string current_locale() { return settings::read([](const settings::Settings& s) { return s.locale; }); }

}  // namespace

// A mandatory offer counts as open whatever the details flag says; an optional one counts only
// while its details are asked for.
bool App::update_windows_open() const {
    return feeds.available_update && (feeds.available_update->mandatory || update_prompt.show_update_details);
}

// Each block copies its state, draws from the copy, and handles the answer only after the drawing
// call has returned. The handlers can therefore change or clear the shared state without touching
// what the window was reading.
void App::host_feed_windows(Frame& f) {
    DialogPlacements& p = dialogs.placements;
    const std::string locale = current_locale();
    const std::string product(util::kProductName);
    // Stands in for the open flag of the two windows that have none of their own: they are shown
    // for as long as the condition around them holds.
    static const bool kAlwaysOpen = true;
    bool settling = false;

    if (windowed(feeds.announcement, locale)) {
        const announcements::Announcement shown = *feeds.announcement;
        std::optional<ui::announcement_dialog::AnnouncementAction> action;
        settling |= show_dialog_window({ui::announcement_dialog::kViewportId, product, ui::announcement_dialog::kInnerSize},
                                       f.input.screen, p, kAlwaysOpen, [&](DialogWindowFrame& w) {
            ui::announcement_dialog::show_viewport(w, shown, locale, action);
        });
        if (action) {
            handle_announcement_banner(feeds.announcement, *action, [](std::string url) { platform::open_url(std::move(url)); });
            f.ctx.request_repaint();
        }
    }

    // Runs before either update window, so that a details request left over from an earlier offer
    // is dropped, and a mandatory offer is not shown a second time as details.
    if (!feeds.available_update || feeds.available_update->mandatory) update_prompt.show_update_details = false;
    if (feeds.available_update && feeds.available_update->mandatory) {
        const updater::AvailableUpdate offer = *feeds.available_update;
        const bool multiple = ui::update_view::has_multiple_new_releases(offer.manifest.releases);
        // Stays empty while no update job exists.
        std::optional<UpdateProgress> progress;
        if (update_prompt.update_job) progress = update_prompt.update_job->progress;
        // Read before drawing because the window's size depends on whether there is a failure. An
        // error that the answer below causes is first seen in the next frame, which the repaint
        // brings about.
        const std::optional<std::string> failure = update_prompt.update_error;
        std::optional<UpdatePromptAnswer> answer;
        settling |= show_dialog_window(
            {ui::update_view::kMandatoryUpdateViewportId, product,
             ui::update_view::mandatory_update_size(multiple, failure.has_value())},
            f.input.screen, p, kAlwaysOpen, [&](DialogWindowFrame& w) {
                ui::update_view::mandatory_update_viewport(w, offer, locale, progress, failure, answer);
            });
        if (answer) {
            // The manifest comes from the copy, so it stays valid even if the handler empties the
            // offer passed beside it.
            handle_update_prompt(update_prompt, feeds.available_update, offer.manifest, *answer, update_hooks);
            f.ctx.request_repaint();
        }
    }
    if (feeds.available_update && update_prompt.show_update_details) {
        const updater::AvailableUpdate offer = *feeds.available_update;
        const bool multiple = ui::update_view::has_multiple_new_releases(offer.manifest.releases);
        // Starts true in every frame, as the block is entered only while the details are wanted.
        bool open = true;
        std::optional<UpdatePromptAnswer> answer;
        settling |= show_dialog_window({ui::update_view::kUpdateAvailableViewportId, product,
                                        ui::update_view::update_available_size(multiple)},
                                       f.input.screen, p, open, [&](DialogWindowFrame& w) {
            ui::update_view::update_available_viewport(w, offer, locale, answer, open);
        });
        // Written back before the answer is handled; the other way round, it would overwrite a
        // change the handler makes to this flag.
        update_prompt.show_update_details = open;
        if (answer) handle_update_prompt(update_prompt, feeds.available_update, offer.manifest, *answer, update_hooks);
        // Closing without an answer also needs a new frame, the one in which the window is no
        // longer drawn.
        if (answer || !open) f.ctx.request_repaint();
    }
    // One request serves all the windows: the flag gathers their results, and `|=` still draws a
    // window when an earlier one has already set it.
    if (settling) f.ctx.request_repaint();
}

}  // namespace app
