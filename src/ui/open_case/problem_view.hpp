#pragma once
// The open-case browser's vehicle view: the problem toolbar and one card per listed problem
// (summary, actions, the resolve and complaint forms, and the diagnostics of an expanded card).
// The cards change nothing in the state while they draw, except the text of an open form: they
// leave at most one BrowserAction per frame.

#include <optional>
#include <set>
#include <string>

#include "ui/open_case/state.hpp"

namespace ui::open_case_dialog {

// Include-resolved checkbox and the problem sort (written to the settings when changed).
void problem_toolbar(OpenCaseDialog& d);
void problem_list(OpenCaseDialog& d, std::optional<BrowserAction>& action);

// The diagnostics of one problem.
void diagnostic_list(const ProblemRow& problem, const std::set<std::string>& expanded_conclusions,
                     const std::set<std::string>& expanded_scanner_codes,
                     const std::optional<std::string>& focus_diagnostic,
                     const std::optional<std::string>& confirm_delete_diagnostic, std::optional<BrowserAction>& action);

// The first characters of `text`, trimmed, and "…", laid out at `width` in at most `max_rows`
// rows of the current font; the text itself when it fits.
[[nodiscard]] std::string truncate_to_rows(std::string_view text, float width, int max_rows);
// Rows the text takes wrapped at `width` in the current font.
[[nodiscard]] int row_count(std::string_view text, float width);

// "Added on …, Updated on …": the non-empty ones, 13 points, muted.
void diagnostic_dates(const std::string& added_text, const std::string& updated_text);

}  // namespace ui::open_case_dialog
