/*
 * Turns key presses into player commands and clip marks, and works out the texts, buttons, widths
 * and positions the toolbar is drawn with. Presses are first filtered out of the input events,
 * then applied one at a time: seeks pause the player, marks are stored in the VideoBackground. The
 * other functions derive their results from their arguments and keep nothing, so they have to be
 * asked again when the frame, the marks or the widths change. Frames count from 0, which makes the
 * last one the frame count minus 1.
 */
#include "app/video/scrub_logic.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "i18n/messages.hpp"
#include "recording/video_length.hpp"
#include "util/saturate.hpp"

namespace ui::video_scrub_toolbar {

namespace {

// Pausing comes first, so that the player rests on the chosen frame instead of playing on from it.
void pause_and_seek(recording::NativePlayer& p, uint32_t frame) {
    p.set_playing(false);
    recording::native_player::seek_to_frame(p, frame);
}

uint64_t clamp_seconds(double s) {
    return util::saturating_cast<uint32_t>(std::min(std::max(s, 0.0), 4294967295.0));
}

}  // namespace

std::vector<ScrubKeyPress> scrub_keys(const std::vector<interaction::InputEvent>& events) {
    using interaction::Key;
    std::vector<ScrubKeyPress> out;
    for (const interaction::InputEvent& e : events) {
        if (e.kind != interaction::InputEvent::Kind::Key) continue;
        std::optional<ScrubKey> k;
        switch (e.key) {
            case Key::Space: k = ScrubKey::Space; break;
            case Key::I: k = ScrubKey::I; break;
            case Key::O: k = ScrubKey::O; break;
            case Key::Home: k = ScrubKey::Home; break;
            case Key::End: k = ScrubKey::End; break;
            case Key::ArrowLeft: k = ScrubKey::Left; break;
            case Key::ArrowRight: k = ScrubKey::Right; break;
            default: break;
        }
        // A key without a toolbar command leaves `k` empty and is dropped here.
        if (k) out.push_back({*k, e.mods.ctrl, e.mods.shift});
    }
    return out;
}

uint32_t toolbar_fps(double frame_duration) { return recording::whole_fps(frame_duration); }

void mark_in(app::VideoBackground& bg, uint32_t now) {
    bg.clip_in = now;
    // The newer mark wins: marking in at 50 while out is 50 or 40 drops the out mark.
    if (bg.clip_out && now >= *bg.clip_out) bg.clip_out.reset();
}

void mark_out(app::VideoBackground& bg, uint32_t now) {
    bg.clip_out = now;
    if (bg.clip_in && *bg.clip_in >= now) bg.clip_in.reset();
}

void apply_key(app::VideoBackground& bg, recording::NativePlayer& p, const ScrubKeyPress& k, uint32_t current,
               uint32_t fps) {
    const uint32_t count = p.frame_count();
    // With no frames the last one counts as 0, since 0 - 1 would wrap to 4294967295.
    const uint32_t last = count == 0 ? 0 : count - 1;
    switch (k.key) {
        case ScrubKey::Space:
            // Ctrl turns off every command but the arrows, where it picks the longest step.
            if (!k.ctrl) p.set_playing(!p.is_playing());
            return;
        case ScrubKey::I:
            if (!k.ctrl) mark_in(bg, p.current_frame());
            return;
        case ScrubKey::O:
            if (!k.ctrl) mark_out(bg, p.current_frame());
            return;
        case ScrubKey::Home:
            if (!k.ctrl) pause_and_seek(p, 0);
            return;
        case ScrubKey::End:
            if (!k.ctrl) pause_and_seek(p, last);
            return;
        case ScrubKey::Left:
        case ScrubKey::Right: {
            // Ctrl wins over Shift: at 30 fps the step is 300 frames with Ctrl, 30 with Shift,
            // else 1. The 64-bit type keeps the sum below from wrapping.
            const uint64_t step = k.ctrl ? 10ull * fps : (k.shift ? fps : 1);
            if (k.key == ScrubKey::Right) {
                // From frame 95 of 100, a step of 30 reaches 125 and is held at 99.
                pause_and_seek(p, static_cast<uint32_t>(std::min<uint64_t>(current + step, last)));
            } else {
                // Compared before subtracting, because 10 - 30 would wrap in unsigned arithmetic.
                pause_and_seek(p, current < step ? 0 : static_cast<uint32_t>(current - step));
            }
            return;
        }
    }
}

uint64_t total_seconds(uint32_t frame_count, double frame_duration) {
    return clamp_seconds(std::round(static_cast<double>(frame_count) * frame_duration));
}

uint64_t frame_seconds(double frame, double frame_duration) { return clamp_seconds(frame * frame_duration); }

std::string time_label(bool show_time, uint32_t current, uint32_t frame_count, double frame_duration) {
    if (show_time) {
        return fmt::format("{} / {}", app::format_mm_ss(frame_seconds(current, frame_duration)),
                           app::format_mm_ss(total_seconds(frame_count, frame_duration)));
    }
    // Widened before adding 1, so that the highest 32-bit frame does not turn into 0.
    return fmt::format("{} / {}", uint64_t{current} + 1, frame_count);
}

std::vector<ToolbarButton> action_buttons(const app::VideoBackground& bg, bool offer_add) {
    using i18n::messages::tr_display;
    std::vector<ToolbarButton> out;
    const std::string close = tr_display("video-bg-close");
    out.push_back({close, close, std::nullopt, ToolbarActionKind::Close, {}, 0, 0, "\u2715", 0xB43232});
    if (bg.video_path) {
        const std::string save = tr_display("video-bg-save");
        // The floppy-disk sign lies beyond the 16-bit characters the toolkit bakes: a down arrow.
        out.push_back({save, save, std::nullopt, ToolbarActionKind::Save, *bg.video_path, 0, 0, "\u2193", 0x328250});
    }
    if (offer_add) {
        const std::string add = tr_display("video-add-to-case");
        out.push_back({"\u2601 " + add, add, std::nullopt, ToolbarActionKind::AddWhole, {}, 0, 0, "\u2601", 0x4B88A9});
        // The marks can be changed outside mark_in and mark_out, so their order is tested again;
        // equal marks offer no send button.
        if (bg.clip_in && bg.clip_out && *bg.clip_in < *bg.clip_out) {
            const std::string send = tr_display("video-send-clip");
            out.push_back({"\u2702 " + send, send, tr_display("video-send-clip-tip"), ToolbarActionKind::SendClip, {},
                           *bg.clip_in, *bg.clip_out, "\u2702", 0x5A6EAA});
        }
    }
    return out;
}

RowRoom row_room(float row, float small, float label_w, float full, float icons) {
    const float rest = row - small - (label_w + 6.0f);
    RowRoom r;
    // The bar needs 160 beside the full buttons. With row 600, small 100 and label 74, rest is
    // 420: full 200 leaves 208 and stays full, full 260 leaves 148 and turns compact.
    r.compact = !(rest - full - 12.0f >= 160.0f);
    // Beside icons a bar of 48 is enough to keep the label; below that the label gives way.
    r.show_label = rest - full - 12.0f >= 160.0f || rest - icons - 12.0f >= 48.0f;
    return r;
}

uint32_t hover_frame(float pointer_x, float bar_left, float bar_width, uint32_t frame_count) {
    if (frame_count == 0 || !(bar_width > 0.0f)) return 0;
    // A pointer beyond either end counts as that end. With 101 frames and a bar 200 wide, a
    // pointer 50 in gives 0.25 and frame 25.
    const float fraction = std::clamp((pointer_x - bar_left) / bar_width, 0.0f, 1.0f);
    return util::saturating_cast<uint32_t>(std::round(static_cast<float>(frame_count - 1) * fraction));
}

float preview_left(float pointer_x, float w, float avail) {
    // The lower limit of 14 keeps clamp's bounds in order when the area is narrower than the
    // preview. With avail 800 and w 160, the left edge stops at 626.
    const float hi = std::max(avail - 10.0f - w - 4.0f, 14.0f);
    return std::clamp(pointer_x - w / 2.0f, 14.0f, hi);
}

}  // namespace ui::video_scrub_toolbar
