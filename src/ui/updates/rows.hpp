#pragma once
// Rows shared by the update bar and the two update windows: the title line, the progress of a
// running update with its Cancel button, and the failure message whose bracketed part links to
// the download page. On the bar they use the bar's light colours, in a window the theme's.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/updates/bar.hpp"
#include "updater/manifest.hpp"

namespace ui::update_view {

// "update-available-title" with the offered version, strong, at `size` points in `colour`.
void title_line(const updater::Manifest& m, float size, ImVec4 colour);

// A text drawn as a link: underlined, a pointing hand while hovered; true when clicked.
[[nodiscard]] bool link(std::string_view text, ImVec4 colour);

// Cancel at the right end of the current row.
[[nodiscard]] std::optional<UpdatePromptAnswer> cancel_button();

// Installing, reconnecting, a bar of the two sizes, or the bytes received so far; then Cancel
// (not while installing). Starts where the cursor is.
[[nodiscard]] std::optional<UpdatePromptAnswer> progress_row(const UpdateProgress& p, bool on_bar);

// The localised failure text, wrapped at the region's right edge, its bracketed part a link
// answering OpenDownloadPage; the technical `failure` text is its tooltip unless blank.
[[nodiscard]] std::optional<UpdatePromptAnswer> failure_message(const std::string& failure, bool on_bar);

}  // namespace ui::update_view
