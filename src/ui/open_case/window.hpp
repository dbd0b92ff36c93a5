#pragma once
// The open-case browser's window: the notice, the header row, and the vehicle list page or the
// vehicle view, with the status line of the load state in place of either while it reports
// something. The body applies every outcome of its pages after they are drawn.

#include <cstdint>

#include <imgui.h>

#include "ui/open_case/state.hpp"
#include "ui/widgets/dialog_keys.hpp"

namespace ui::open_case_dialog {

inline constexpr uint64_t kViewportId = 0x5156'0000'0000'0a26ULL;
inline const ImVec2 kInnerSize{860.0f, 620.0f};

// What one frame of the browser asks of its host.
struct BrowserFrame {
    bool repaint_now = false;           // a spinner turns
    std::optional<double> repaint_at;  // a notice ends or a rate-limit wait is over
};

// Before the window is shown: the rate-limited request is repeated once `retry_at` has passed.
void check_retry(OpenCaseDialog& d, double now, BrowserFrame& frame);

// The body of the window, then closing on the close button or Escape.
void show_viewport(OpenCaseDialog& d, const DialogKeys& keys, double now, BrowserFrame& frame);
void body(OpenCaseDialog& d, double now, BrowserFrame& frame);

// The line of the load state; false when `Ready` draws nothing.
bool status_line(LoadState state);
void searching_indicator();
void notice_text(ImU32 colour, std::string_view text);

// The header row: breadcrumbs and the new-diagnostic or new-problem button.
void breadcrumb_bar(OpenCaseDialog& d, bool& new_diagnostic, bool& new_problem);

// What a frame's problem-view outcome does to the browser.
void apply_action(OpenCaseDialog& d, BrowserAction action);

}  // namespace ui::open_case_dialog
