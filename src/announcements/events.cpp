/*
 * Notes in the settings that an announcement was shown and posts announcement events to the cloud
 * API. mark_seen changes the settings first and then calls report_event, which moves the id into a
 * detached thread; there post_announcement_event builds the JSON body and performs the request.
 * The caller therefore does not wait for the network and learns nothing of the outcome.
 */
#include "announcements/events.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "announcements/install_id.hpp"
#include "cases/api/account.hpp"
#include "platform/http_client.hpp"
#include "settings/settings_file.hpp"
#include "settings/store.hpp"
#include "util/background_job.hpp"
#include "util/json.hpp"

namespace announcements {

std::string_view event_text(AnnouncementEvent event) {
    switch (event) {
        case AnnouncementEvent::Shown: return "shown";
        case AnnouncementEvent::Clicked: return "clicked";
        case AnnouncementEvent::Dismissed: return "dismissed";
    }
    // Reached only by a value outside the enumerators; with no default in the switch, a compiler
    // can warn when a new enumerator is left out.
    return "shown";
}

void add_unique_id(std::vector<std::string>& list, std::string_view id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) list.emplace_back(id);
}

void mark_seen(const Announcement& a) {
    settings::update([&](settings::Settings& s) { add_unique_id(s.seen_announcement_ids, a.id); });
    // On the UI thread, so the file is written by the settings' own worker.
    settings::save_settings_in_background();
    report_event(a.id, AnnouncementEvent::Shown);
}

void report_event(std::string id, AnnouncementEvent event) {
    // The closure owns the id, because the thread can outlive the caller's string.
    std::thread t = util::spawn_named("announcement-event",
                                      [id = std::move(id), event] { post_announcement_event(id, event); });
    // Destroying a joinable std::thread ends the program, so the handle must be detached. A handle
    // that is not joinable has no thread behind it, and the event is dropped.
    if (t.joinable()) t.detach();
}

std::string event_body(std::string_view id, AnnouncementEvent event, std::string_view install_id) {
    std::string out = "{\"announcement_id\":";
    util::json::write_string(out, id);
    out += ",\"event\":";
    util::json::write_string(out, event_text(event));
    out += ",\"install_id\":";
    util::json::write_string(out, install_id);
    out += "}";
    return out;
}

void post_announcement_event(const std::string& id, AnnouncementEvent event) {
    auto base = cases::api::system_api_base();
    // Leaving here also means that install_id() is not called, so no identifier is made for an
    // event that cannot be sent.
    if (!base) return;
    platform::http::Request req;
    req.method = "POST";
    req.url = *base + std::string(kEventPath);
    req.headers.push_back({"Content-Type", "application/json"});
    req.body = event_body(id, event, install_id());
    req.timeout = std::chrono::seconds(15);
    (void)platform::http::perform(req);
}

}  // namespace announcements
