#pragma once
// The scrub toolbar's rules apart from drawing: its keyboard commands, time label, action
// buttons, the room decisions of its row and the frame a pointer over the bar stands for.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/video/background.hpp"
#include "interaction/canvas_input_events.hpp"

namespace app {

// What the user asks to add to the open diagnostic: the whole video or the marked segment
// (both ends included, in_frame < out_frame).
struct VideoAddRequest {
    enum class Kind : uint8_t { Whole, Clip };
    Kind kind = Kind::Whole;
    uint32_t in_frame = 0;
    uint32_t out_frame = 0;

    [[nodiscard]] static VideoAddRequest whole() { return {}; }
    [[nodiscard]] static VideoAddRequest clip(uint32_t in, uint32_t out) { return {Kind::Clip, in, out}; }
    bool operator==(const VideoAddRequest&) const = default;
};

}  // namespace app

namespace ui::video_scrub_toolbar {

enum class ScrubKey : uint8_t { Space, I, O, Home, End, Left, Right };

struct ScrubKeyPress {
    ScrubKey key = ScrubKey::Space;
    bool ctrl = false;
    bool shift = false;
};

// The presses among the frame's input events that are the toolbar's keys, in order.
[[nodiscard]] std::vector<ScrubKeyPress> scrub_keys(const std::vector<interaction::InputEvent>& events);

// The toolbar's whole frame rate: 1 / frame duration rounded, clamped to 1..1000.
[[nodiscard]] uint32_t toolbar_fps(double frame_duration);

// Applies one key to the player and the marks. `current` is the frame read at the start of the
// toolbar's pass; the in and out marks take the player's frame at the moment of the key.
void apply_key(app::VideoBackground& bg, recording::NativePlayer& player, const ScrubKeyPress& key, uint32_t current,
               uint32_t fps);
// The in and out marks at `now`, keeping in < out when both exist.
void mark_in(app::VideoBackground& bg, uint32_t now);
void mark_out(app::VideoBackground& bg, uint32_t now);

// Seconds of the whole video, rounded, and of a frame, truncated; both clamped to 32 bits.
[[nodiscard]] uint64_t total_seconds(uint32_t frame_count, double frame_duration);
[[nodiscard]] uint64_t frame_seconds(double frame, double frame_duration);
// "mm:ss / mm:ss" when `show_time`, else "frame / count" with a 1-based frame.
[[nodiscard]] std::string time_label(bool show_time, uint32_t current, uint32_t frame_count, double frame_duration);

enum class ToolbarActionKind : uint8_t { Close, Save, AddWhole, SendClip };

struct ToolbarButton {
    std::string label;                   // wording in full mode
    std::string text;                    // the plain name (tooltip in compact mode)
    std::optional<std::string> tooltip;  // explanation on hover
    ToolbarActionKind action = ToolbarActionKind::Close;
    std::filesystem::path save_path;     // Save: the video file
    uint32_t in_frame = 0;               // SendClip
    uint32_t out_frame = 0;
    std::string icon;                    // the glyph of compact mode
    uint32_t fill = 0;                   // RGB as 0xRRGGBB
};

// The action buttons in their order (close, save, add, send), with their texts looked up now.
[[nodiscard]] std::vector<ToolbarButton> action_buttons(const app::VideoBackground& bg, bool offer_add);

struct RowRoom {
    bool compact = false;     // action buttons show their icons
    bool show_label = false;  // the time label has room
};
// `row`: the row's width (W − 20); `small`: the five glyph buttons; `label_w`: the time label;
// `full` and `icons`: the action buttons in full and compact form (each + 6).
[[nodiscard]] RowRoom row_room(float row, float small, float label_w, float full, float icons);

// The frame under the pointer: (frame_count − 1) × the pointer's fraction of the bar.
[[nodiscard]] uint32_t hover_frame(float pointer_x, float bar_left, float bar_width, uint32_t frame_count);
// Left edge of the hover preview of width `w`: centred on the pointer, at least 14 from the
// left and clear of the right end of the area `avail` wide.
[[nodiscard]] float preview_left(float pointer_x, float w, float avail);

}  // namespace ui::video_scrub_toolbar
