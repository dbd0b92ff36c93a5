#pragma once
// The release notes block of both update windows: every newer release as a collapsible section
// (newest open) when the user skipped several, else the offered version's notes as a bulleted
// list, inside a scroll area no taller than the caller allows and no taller than its content.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/manifest.hpp"

namespace ui::update_view {

// One wrapping row per item: "•" and the item's text.
void bullet_list(const std::vector<std::string>& items);

// One section per release, newest first; headers are cut to fit `width` minus the section's
// own decoration.
void release_list(const std::vector<const updater::Release*>& releases, std::string_view locale, float width);

// `fallback` is shown, outside any scroll area, when there are fewer than two newer releases
// and the manifest's notes give no item.
void release_notes(const updater::Manifest& m, float max_height, std::string_view locale,
                   const std::optional<std::string>& fallback);

// `text` cut at a character so that it and a final "…" fit `width` points; whole when it fits.
[[nodiscard]] std::string fit_to_width(std::string_view text, float width);

}  // namespace ui::update_view
