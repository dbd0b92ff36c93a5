#pragma once
// What the user did with an announcement: kept in the settings' seen and acted lists, so the
// same announcement is not offered again, and reported to the cloud service, so the maker can
// count it. A report is fire-and-forget: its own short thread, no retry, no trace on failure.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "announcements/announcement.hpp"

namespace announcements {

enum class AnnouncementEvent : uint8_t { Shown = 0, Clicked = 1, Dismissed = 2 };

// "shown", "clicked", "dismissed".
[[nodiscard]] std::string_view event_text(AnnouncementEvent event);

inline constexpr std::string_view kEventPath = "/announcements/event";

// Appends `id` unless an equal entry exists. The caller holds the settings write lock.
void add_unique_id(std::vector<std::string>& list, std::string_view id);

// On the UI thread, when `a` has become the current announcement: adds its id to the seen
// list, saves the settings (in the background) and reports Shown.
void mark_seen(const Announcement& a);

// Starts the thread "announcement-event" that posts the event and ends; returns at once.
void report_event(std::string id, AnnouncementEvent event);

// The request itself: POST {"announcement_id", "event", "install_id"} as JSON to the cloud
// API base plus kEventPath, limited to 15 seconds; its outcome is ignored.
void post_announcement_event(const std::string& id, AnnouncementEvent event);

// The request body, members in that order.
[[nodiscard]] std::string event_body(std::string_view id, AnnouncementEvent event, std::string_view install_id);

}  // namespace announcements
