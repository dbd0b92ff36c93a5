#pragma once
// Carries out the answer to the current announcement and clears it.

#include <functional>
#include <optional>
#include <string>

#include "announcements/announcement.hpp"
#include "ui/updates/announcement_bar.hpp"

namespace app {

// Close: the id joins the seen list, Dismissed is reported. CallToAction: the link is opened
// through `open_url` only when it is an https page of the maker's domain; either way the id
// joins the acted and seen lists and Clicked is reported.
void handle_announcement_banner(std::optional<announcements::Announcement>& current,
                                ui::announcement_bar::AnnouncementAction action,
                                const std::function<void(std::string)>& open_url);

}  // namespace app
