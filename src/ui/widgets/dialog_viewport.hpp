#pragma once
// Dialog windows. Every dialog is a window of its own inside the main window (the GUI runs in
// single-window mode): declared in each frame in which the dialog is open, with a fixed size,
// centred in the monitor's work area and kept inside the main window, no resize, collapse,
// minimise or maximise, and a close button in its title bar. A frame in which a dialog is not
// declared closes it. The dialog's body runs inside the window while it is declared.
//
// Window settings are applied the way a window system applies them: position and size are set
// when the window appears and again only when their computed values change, so a dialog the
// user moved stays where it was put until, say, the work area changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

struct ImGuiWindow;

namespace app {

// A rectangle in screen pixels as the window system reports it.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The monitor's work area (the screen without panels and docks), in points.
struct WorkArea {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const WorkArea&) const = default;
};

// The work area in points: the system's rectangle divided by the pixels per point (taken as 1
// when not above 0.5 or not a number); when the system could not tell, `fallback` (the
// monitor's size in points) at origin 0, 0, unscaled.
[[nodiscard]] WorkArea work_area_rect(const std::optional<PixelRect>& system_work_area, ImVec2 fallback,
                                      float pixels_per_point);

// What dialog placement needs to know of the screen in one frame; the App reads it from the
// window system, tests build it.
struct ScreenInfo {
    std::optional<ImVec2> monitor_size;          // points; none while unknown
    std::optional<PixelRect> work_area_pixels;   // the primary monitor's; none when the query failed
    float pixels_per_point = 1.0f;
    ImVec2 window_origin{0, 0};  // the main window's content area on the screen, points
    ImVec2 display_size{0, 0};   // the main window's content size, points

    // None while the monitor size is unknown.
    [[nodiscard]] std::optional<WorkArea> work_area() const;
};

// The outer position that centres `size` in the work area. A dialog larger than the work area
// is placed at the work area's origin on that axis, so its title bar stays reachable.
[[nodiscard]] ImVec2 centre_in_work_area(const WorkArea& wa, ImVec2 size);

// Where a dialog of outer size `size` goes in the main window's coordinates: centred in the
// work area (or in the main window while the monitor is unknown), then moved inside the main
// window; a dialog larger than the window starts at its top-left corner.
[[nodiscard]] ImVec2 dialog_position(const ScreenInfo& screen, ImVec2 size);

// What a dialog body sees of its window in one frame.
class DialogWindowFrame {
public:
    explicit DialogWindowFrame(bool close_requested) : close_requested_(close_requested) {}

    // The close button of the title bar was used in this frame. The body decides what it means
    // (usually: clear the open flag).
    [[nodiscard]] bool close_requested() const { return close_requested_; }
    // Gives the window a new inner size at once (the size of its content area below the title
    // bar), about the window's centre; it stays until the dialog's own size setting changes or
    // the dialog reopens.
    void request_inner_size(ImVec2 inner_size);

private:
    bool close_requested_;
};

// Gives the current window a new outer size, moving it so that its centre stays (a dialog
// centred when it opened stays centred when it fits its content). The width is never less
// than its title bar needs to show the whole title beside the close button.
void resize_window_about_centre(ImVec2 outer_size);

// The outer width at which the current window's title bar shows its whole title and the close
// button.
[[nodiscard]] float title_bar_width();

// The body of a dialog, run inside its window in every frame the dialog is shown.
using DialogViewport = std::function<void(DialogWindowFrame&)>;

struct DialogWindowSettings {
    uint64_t viewport_id = 0;  // fixed per dialog; distinct between dialogs
    std::string title;         // the translated title, shown in the title bar
    ImVec2 inner_size{0, 0};   // points
};

// The last position and size computed for each dialog, so that they are applied again only when
// they change. Owned by whoever hosts the dialogs; one per main window.
class DialogPlacements {
public:
    struct Applied {
        ImVec2 position;
        ImVec2 outer_size;
    };
    // True when the values differ from those stored for `id` (or none are stored); stores them.
    bool update(uint64_t id, ImVec2 position, ImVec2 outer_size);

    // The dialog's body closed it. When it is shown again (even in the very next frame) it opens
    // as a new window would: placed anew and with the keyboard focus.
    void mark_closed(uint64_t id) { closed_.push_back(id); }
    // True once after mark_closed(id).
    bool take_closed(uint64_t id);

    // True when the dialog's window has a new size still to show, or its size or scroll bar
    // differ from the last frame's (or this is its first frame); stores what it shows now.
    bool settling(uint64_t id, const ImGuiWindow& window);

    // The window name of the dialog that had the keyboard focus last.
    [[nodiscard]] const std::optional<std::string>& last_focused() const { return last_focused_; }
    void set_last_focused(std::string name) { last_focused_ = std::move(name); }

private:
    struct Shown {
        ImVec2 size;
        bool scrollbar = false;
    };
    std::unordered_map<uint64_t, Applied> applied_;
    std::unordered_map<uint64_t, Shown> shown_;
    std::vector<uint64_t> closed_;
    std::optional<std::string> last_focused_;
};

// Outer size of a dialog window for an inner size: the title bar is added.
[[nodiscard]] ImVec2 dialog_outer_size(ImVec2 inner_size);

// The ImGui window name of a dialog: its title, then a fixed id part, so that the window keeps
// its identity when the language (and so the title) changes.
[[nodiscard]] std::string dialog_window_name(const DialogWindowSettings& settings);

// Declares the dialog's window for this frame and runs `body` inside it. `open` is the dialog's
// open flag: when the body clears it, the window counts as closed, so that opening the dialog
// again places and focuses it afresh. Returns true while the window is still settling (a new
// size not yet shown, or its size or scroll bar changed since the last frame): the host then
// asks for another frame, since a frame drawn mid-change would stay on the screen.
bool show_dialog_window(const DialogWindowSettings& settings, const ScreenInfo& screen, DialogPlacements& placements,
                        const bool& open, const DialogViewport& body);

// The height of `text` laid out with the GUI font at `font_size` points, wrapped at
// `wrap_width` points. Call inside a frame.
[[nodiscard]] float text_height(std::string_view text, float font_size, float wrap_width);

// The body of a notice window: the notice's content, then the notice closes (its open flag is
// cleared) on Escape, Enter or the window's close button. Both keys are polled in every frame
// so that their memories stay current.
void notice_viewport(const std::function<void(bool& open)>& content, bool& open, const DialogWindowFrame& frame);

// Keeps the main window from taking input while a dialog is open: an invisible layer over the
// whole main window, below the dialogs, that swallows pointer input. A click on it gives the
// focus back to the dialog that had it last. Declare it before the dialogs in every frame in
// which one is open.
void block_main_window(const DialogPlacements& placements);

}  // namespace app
