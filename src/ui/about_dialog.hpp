#pragma once
// The About dialog: the program's name, version, build and graphics adapter, links to the
// maker's web site and support address, the cloud storage in use, and an update check on demand.
// Opened with F1 on the canvas or the toolbar's About button; the frame shows it in its own
// dialog window while it is open and runs the update check it asks for.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/widgets/dialog_viewport.hpp"

namespace ui::about_dialog {

// Outcome of the last check started from the dialog.
inline constexpr uint8_t kUpToDate = 0;
inline constexpr uint8_t kUpdateAvailable = 1;
inline constexpr uint8_t kNoOutcome = 2;

struct AboutDialogState {
    bool open = false;             // shown in every frame in which it is set
    bool check_requested = false;  // the user asked for an update check; the frame takes it
    bool checking = false;         // a check started from the dialog runs
    bool resize_pending = false;   // fit the window to its content in the next frame
    uint8_t check_outcome = kNoOutcome;

    // F1 or the toolbar: shown, fitted once, no outcome line; a running check goes on.
    void open_dialog() {
        open = true;
        resize_pending = true;
        check_outcome = kNoOutcome;
    }
};

// The dialog window's fixed id and inner size before it fits its content.
inline constexpr uint64_t kViewportId = 0x5156'0000'0000'0a0bULL;
inline const ImVec2 kInnerSize{350.0f, 200.0f};

inline constexpr std::string_view kWebSiteHost = "www.quorvalen.com";
inline constexpr std::string_view kWebSiteUrl = "https://www.quorvalen.com";
inline constexpr std::string_view kSupportAddress = "suporte@quorvalen.com";

// What the rows show besides the state.
struct AboutInfo {
    std::string_view version;              // shown as it is
    std::string_view build_id;             // the short source revision
    std::optional<std::string> gpu;        // the adapter in use, once known
    std::optional<uint64_t> storage_used;  // bytes, from the settings
    std::optional<uint64_t> storage_quota;
    // Opens a web or mail link in the user's programs.
    std::function<void(const std::string& url)> open_url;
};

// The info of the running program: settings, adapter text and build, links through xdg-open.
[[nodiscard]] AboutInfo current_info();

// The storage line on the bar: "<used> of <quota>" with both as sizes; none unless both are
// known and the quota is not 0.
[[nodiscard]] std::optional<std::string> usage_text(std::optional<uint64_t> used, std::optional<uint64_t> quota);

// The version row in the current language ("Version 4.0.0" in English).
[[nodiscard]] std::string version_label(std::string_view version);

// The bar is drawn in the warning colour from this fraction on.
inline constexpr float kStorageWarnFraction = 0.9f;
[[nodiscard]] ImVec4 storage_bar_color(float fraction);

// The body the dialog window runs in every frame: the rows, the one fit to content when it is
// pending (the window grows to hold every row with a margin; it never shrinks below its own
// size), and the close on Escape, Enter or the window's close button.
void show_viewport(app::DialogWindowFrame& frame, AboutDialogState& state, const AboutInfo& info);
// The rows, top to bottom, centred; returns their extent.
ImVec2 panel_content(AboutDialogState& state, const AboutInfo& info);
// The row shown while a check runs: a spinner (the host keeps repainting while it turns) and
// the checking text.
void checking_row();

}  // namespace ui::about_dialog
