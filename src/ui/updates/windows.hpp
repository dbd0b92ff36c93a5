#pragma once
// The two update windows. The optional-update window opens from the bar's "what's new" link
// and shows the release notes with "update now" and "later"; Escape or its close button close
// it without an answer. The mandatory-update window stands in for the bar when the update is
// required: notes, then "update now", the progress or the failure; it cannot be closed.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/updates/bar.hpp"
#include "ui/widgets/dialog_viewport.hpp"
#include "updater/manifest.hpp"

namespace ui::update_view {

inline constexpr uint64_t kUpdateAvailableViewportId = 0x5156'0000'0000'0a30ULL;
inline constexpr uint64_t kMandatoryUpdateViewportId = 0x5156'0000'0000'0a31ULL;

// Inner sizes of the windows, in points.
[[nodiscard]] ImVec2 update_available_size(bool multiple);
[[nodiscard]] ImVec2 mandatory_update_size(bool multiple, bool failed);

// The optional-update window's body; clears `open` on Escape or the close button.
void update_available_viewport(app::DialogWindowFrame& frame, const updater::AvailableUpdate& update,
                               std::string_view locale, std::optional<UpdatePromptAnswer>& answer, bool& open);
void update_available_body(const updater::AvailableUpdate& update, std::string_view locale,
                           std::optional<UpdatePromptAnswer>& answer);

// The mandatory-update window's body; its close button and Escape do nothing.
void mandatory_update_viewport(app::DialogWindowFrame& frame, const updater::AvailableUpdate& update,
                               std::string_view locale, const std::optional<UpdateProgress>& progress,
                               const std::optional<std::string>& failure, std::optional<UpdatePromptAnswer>& answer);
void mandatory_update_body(const updater::AvailableUpdate& update, std::string_view locale,
                           const std::optional<UpdateProgress>& progress, const std::optional<std::string>& failure,
                           std::optional<UpdatePromptAnswer>& answer);

}  // namespace ui::update_view
