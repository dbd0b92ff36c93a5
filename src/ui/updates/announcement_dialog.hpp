#pragma once
// The window of a promo or critical announcement: its title, its body and a row with the call
// to action and the close button. A non-dismissible announcement with a call to action has no
// close button; then neither Escape nor the window's close button closes it.

#include <optional>
#include <string_view>

#include <imgui.h>

#include "announcements/announcement.hpp"
#include "ui/updates/announcement_bar.hpp"
#include "ui/widgets/dialog_viewport.hpp"

namespace ui::announcement_dialog {

using announcement_bar::AnnouncementAction;

inline constexpr uint64_t kViewportId = 0x5156'0000'0000'0a32ULL;
inline const ImVec2 kInnerSize{480.0f, 260.0f};

// The close button is shown when the announcement may be dismissed or has no call to action.
[[nodiscard]] bool has_close_button(const announcements::Announcement& a);

// Whether the window shows at all: only when a copy exists for the language.
[[nodiscard]] bool has_copy(const announcements::Announcement& a, std::string_view language);

// The window's body in every frame in which it is shown; the answer of this frame, if any.
void show_viewport(app::DialogWindowFrame& frame, const announcements::Announcement& a, std::string_view language,
                   std::optional<AnnouncementAction>& action);
void body(const announcements::Announcement& a, std::string_view language);
void buttons(const announcements::Announcement& a, std::string_view language, std::optional<AnnouncementAction>& action);

}  // namespace ui::announcement_dialog
