// The answer to the current announcement: its lists saved, the event reported, and, for the
// call to action, its link opened when the link passes the maker's-domain rule.

#include "announcements/cta.hpp"
#include "announcements/events.hpp"
#include "app/updates/announcement_banner.hpp"
#include "platform/open_url.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"

namespace app {

void handle_announcement_banner(std::optional<announcements::Announcement>& current,
                                ui::announcement_bar::AnnouncementAction action,
                                const std::function<void(std::string)>& open_url) {
    if (!current) return;
    using ui::announcement_bar::AnnouncementAction;
    const std::string id = current->id;
    if (action == AnnouncementAction::CallToAction) {
        if (current->cta && announcements::cta_link_allowed(current->cta->url)) open_url(current->cta->url);
        settings::update([&](settings::Settings& s) {
            announcements::add_unique_id(s.acted_announcement_ids, id);
            announcements::add_unique_id(s.seen_announcement_ids, id);
        });
    } else {
        settings::update([&](settings::Settings& s) { announcements::add_unique_id(s.seen_announcement_ids, id); });
    }
    settings::save_settings_in_background();
    announcements::report_event(id, action == AnnouncementAction::CallToAction ? announcements::AnnouncementEvent::Clicked
                                                                                : announcements::AnnouncementEvent::Dismissed);
    current.reset();
}

}  // namespace app
