#pragma once
// The update bar across the top of the main window for an optional update: the offered
// version, then either "update now" / "later" (with a link to the notes), the progress of the
// running update, or the failure message with its link to the download page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/manifest.hpp"

namespace ui::update_view {

enum class UpdatePromptAnswer : uint8_t { UpdateNow = 0, Later = 1, Cancel = 2, ShowDetails = 3, OpenDownloadPage = 4, Dismiss = 5 };

// What the view shows of a running update job.
struct UpdateProgress {
    uint64_t downloaded = 0;
    uint64_t total = 0;  // 0: no size available
    uint32_t reconnect_attempt = 1;
    uint32_t reconnect_total = 1;
    bool installing = false;
    bool reconnecting = false;
    friend bool operator==(const UpdateProgress&, const UpdateProgress&) = default;
};

// Draws the bar as a full-width panel whose top edge is at `top`; returns its bottom edge.
float update_bar(float top, const updater::AvailableUpdate& update, std::string_view locale,
                 const std::optional<UpdateProgress>& progress, const std::optional<std::string>& failure,
                 std::optional<UpdatePromptAnswer>& answer);

}  // namespace ui::update_view
