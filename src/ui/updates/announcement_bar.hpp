#pragma once
// The slim bar across the top of the main window for an info announcement: title, body cut to
// 120 characters, the call-to-action button and, when it may be dismissed, "✕".

#include <cstdint>
#include <optional>
#include <string_view>

#include "announcements/announcement.hpp"

namespace ui::announcement_bar {

enum class AnnouncementAction : uint8_t { CallToAction = 0, Close = 1 };

// The body as the bar shows it: at most 120 characters, a longer one cut and ended with "…".
[[nodiscard]] std::string bar_body(std::string_view body);

// Draws the bar at `top` (nothing when the announcement has no copy) and returns its bottom edge.
float show(float top, const announcements::Announcement& a, std::string_view language,
           std::optional<AnnouncementAction>& action);

}  // namespace ui::announcement_bar
