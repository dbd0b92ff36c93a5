#pragma once
// What the update windows list as changed: the releases newer than the running version, each
// release's notes in the user's language with fixed fallbacks, and the notes cut into items.
// No drawing here.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/manifest.hpp"

namespace ui::update_view {

// Newer than `running` by the update rule, newest first; equal versions keep manifest order.
[[nodiscard]] std::vector<const updater::Release*> newer_releases(const std::vector<updater::Release>& releases,
                                                                  std::string_view running, bool beta_updates);
// The same for the running program and the settings' beta choice.
[[nodiscard]] std::vector<const updater::Release*> newer_releases(const std::vector<updater::Release>& releases);
[[nodiscard]] bool has_multiple_new_releases(const std::vector<updater::Release>& releases);

// The text for `language`, else "en", else "pt_BR", else the map's first entry.
[[nodiscard]] std::optional<std::string> notes_text_for_locale(const std::map<std::string, std::string>& notes,
                                                               std::string_view language);

// One item per trimmed non-empty line, one leading "- ", "* " or "• " removed.
[[nodiscard]] std::vector<std::string> note_items(std::string_view text);

// A section header: the version, or "version: summary" with a long first item cut at 90
// characters (trailing white space dropped) and "…" added.
[[nodiscard]] std::string release_header(const updater::Release& release, const std::vector<std::string>& items);

}  // namespace ui::update_view
