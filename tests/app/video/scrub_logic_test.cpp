// The scrub toolbar's rules without drawing: keys against a player with no worker (seeks and
// the play flag land in the shared state), the in and out marks, the time label, the action
// buttons, the room decisions and the hover frame and preview position.

#include <gtest/gtest.h>

#include "app/video/scrub_logic.hpp"
#include "i18n/messages.hpp"

namespace ui::video_scrub_toolbar {
namespace {

// The tests call the toolbar's rule functions directly and read back the state they change. The
// player made here has an empty thread and a path that does not exist, so nothing consumes a seek
// or a play request and both stay in the shared state to be checked. The in and out marks live in
// `app::VideoBackground`, where `apply_key` sets them and `action_buttons` reads them to decide
// what to offer. The label and layout checks are plain calls with numbers in and results out.
recording::NativePlayer player_of(uint32_t frames, double frame_duration) {
    auto shared = std::make_shared<recording::NativePlayerShared>();
    shared->frame_count = frames;
    shared->frame_duration = frame_duration;
    return recording::NativePlayer("/nonexistent/video.mp4", std::move(shared), std::thread{});
}

// A plain arrow moves one frame, Shift one second and Ctrl ten: at 25 fps that is 1, 25 and 250
// frames, so Ctrl+Right takes 125 to 375. Results stay within 0 to 2249: 2240 + 25 stops at 2249,
// and 249 - 250 gives 0 instead of wrapping round as an unsigned number.
TEST(ScrubKeys, StepsSeekAndPause) {
    struct Case {
        const char* name;
        ScrubKeyPress key;
        uint32_t current;
        uint32_t expected;
    };
    // A 25 fps video of 2250 frames.
    const Case cases[] = {
        {"right", {ScrubKey::Right}, 125, 126},
        {"left", {ScrubKey::Left}, 125, 124},
        {"left at 0", {ScrubKey::Left}, 0, 0},
        {"right at the end", {ScrubKey::Right}, 2249, 2249},
        {"shift+right", {ScrubKey::Right, false, true}, 125, 150},
        {"shift+left near the start", {ScrubKey::Left, false, true}, 10, 0},
        {"ctrl+right", {ScrubKey::Right, true, false}, 125, 375},
        {"ctrl+left near the start", {ScrubKey::Left, true, false}, 249, 0},
        {"shift+right near the end", {ScrubKey::Right, false, true}, 2240, 2249},
        {"home", {ScrubKey::Home}, 125, 0},
        {"end", {ScrubKey::End}, 125, 2249},
    };
    for (const Case& c : cases) {
        app::VideoBackground bg;
        auto p = player_of(2250, 1.0 / 25);
        // Set to playing first, so the check below proves that the key paused the player, even
        // where the frame does not change.
        p.shared().playing = true;
        apply_key(bg, p, c.key, c.current, toolbar_fps(p.frame_duration()));
        EXPECT_FALSE(p.is_playing()) << c.name;
        EXPECT_EQ(p.current_frame(), c.expected) << c.name;
        // The target is both shown at once as the current frame and left as a pending seek, also
        // for keys that stay at an end.
        EXPECT_EQ(p.shared().pending_seek, c.expected) << c.name;
    }
    app::VideoBackground bg;
    auto p = player_of(2250, 1.0 / 25);
    apply_key(bg, p, {ScrubKey::Space}, 0, 25);
    EXPECT_TRUE(p.is_playing());
    apply_key(bg, p, {ScrubKey::Space, true, false}, 0, 25);
    EXPECT_TRUE(p.is_playing()) << "Ctrl+Space is not the toolbar's";
    apply_key(bg, p, {ScrubKey::Space}, 0, 25);
    EXPECT_FALSE(p.is_playing());
}

TEST(ScrubKeys, MarksKeepInBeforeOut) {
    app::VideoBackground bg;
    auto p = player_of(100, 1.0 / 30);
    // The marks take the player's own current frame, not the frame passed to `apply_key`: 0 is
    // passed here, yet the in point becomes 40.
    p.shared().current_frame = 40;
    apply_key(bg, p, {ScrubKey::I}, 0, 30);
    p.shared().current_frame = 60;
    apply_key(bg, p, {ScrubKey::O}, 0, 30);
    EXPECT_EQ(bg.clip_in, 40u);
    EXPECT_EQ(bg.clip_out, 60u);
    // In must be strictly before out, so equal frames count as a conflict. The mark just set wins
    // and the other is cleared.
    p.shared().current_frame = 60;
    apply_key(bg, p, {ScrubKey::I}, 0, 30);  // at the out point: the out point goes
    EXPECT_EQ(bg.clip_in, 60u);
    EXPECT_FALSE(bg.clip_out);
    p.shared().current_frame = 50;
    apply_key(bg, p, {ScrubKey::O}, 0, 30);  // before the in point: the in point goes
    EXPECT_FALSE(bg.clip_in);
    EXPECT_EQ(bg.clip_out, 50u);
    apply_key(bg, p, {ScrubKey::I, true, false}, 0, 30);
    EXPECT_FALSE(bg.clip_in) << "Ctrl+I is not the toolbar's";
    // A one-frame video: I then O at frame 0 leaves only the out point.
    app::VideoBackground one;
    auto q = player_of(1, 1.0 / 30);
    apply_key(one, q, {ScrubKey::I}, 0, 30);
    apply_key(one, q, {ScrubKey::O}, 0, 30);
    EXPECT_FALSE(one.clip_in);
    // Frame 0 is a real mark, distinct from having no mark at all.
    EXPECT_EQ(one.clip_out, 0u);
}

TEST(ScrubLabels, TimeAndFrames) {
    // Frame 125 at 25 fps is 5 s, and 2250 frames are 90 s, shown as 01:30.
    EXPECT_EQ(time_label(true, 125, 2250, 1.0 / 25), "00:05 / 01:30");
    // The frame label counts from one, so frame index 125 is shown as 126 while the total stays
    // 2250.
    EXPECT_EQ(time_label(false, 125, 2250, 1.0 / 25), "126 / 2250");
    EXPECT_EQ(app::format_mm_ss(0), "00:00");
    EXPECT_EQ(app::format_mm_ss(75), "01:15");
    EXPECT_EQ(app::format_mm_ss(3599), "59:59");
    // Minutes do not roll over into hours: 6000 / 60 = 100.
    EXPECT_EQ(app::format_mm_ss(6000), "100:00");
    // A product too large for 32 bits is held at the largest unsigned value, and a negative time
    // below gives 0; converting either directly would be undefined.
    EXPECT_EQ(total_seconds(3, 1e300), 4294967295u);
    EXPECT_EQ(frame_seconds(-5.0, 1.0), 0u);
}

TEST(ScrubButtons, WhatIsOffered) {
    // The labels and tooltips come from the message tables, so the locale is fixed before their
    // English text is compared.
    i18n::messages::set_locale("en");
    app::VideoBackground bg;
    auto kinds = [&](bool offer_add) {
        std::vector<ToolbarActionKind> out;
        for (const auto& b : action_buttons(bg, offer_add)) out.push_back(b.action);
        return out;
    };
    using K = ToolbarActionKind;
    // Without a video path there is no Save, though adding the whole video is still offered.
    EXPECT_EQ(kinds(true), (std::vector<K>{K::Close, K::AddWhole}));
    bg.video_path = "/tmp/x.mp4";
    EXPECT_EQ(kinds(false), (std::vector<K>{K::Close, K::Save}));
    bg.clip_in = 3;
    bg.clip_out = 9;
    const auto all = action_buttons(bg, true);
    // The order is Close, Save, AddWhole, SendClip. SendClip needs both marks as well as
    // `offer_add`, and carries the marked frames in the button itself.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].action, K::SendClip);
    EXPECT_EQ(all[3].in_frame, 3u);
    EXPECT_EQ(all[3].out_frame, 9u);
    EXPECT_EQ(all[0].label, "Close");
    EXPECT_EQ(all[2].label, "\u2601 Add video to diagnostic");
    EXPECT_EQ(all[3].tooltip, "Send only the marked segment to the diagnostic");
    EXPECT_EQ(kinds(false), (std::vector<K>{K::Close, K::Save})) << "read-only or no case: no add, no send";
}

TEST(ScrubLayout, RoomHoverAndPreview) {
    // Plenty of room: full labels and the time label.
    EXPECT_FALSE(row_room(1200, 100, 80, 300, 60).compact);
    EXPECT_TRUE(row_room(1200, 100, 80, 300, 60).show_label);
    // Less: icons, label still shown.
    const RowRoom tight = row_room(500, 100, 80, 300, 60);
    // Only the first argument shrinks across these calls, from 1200 to 500 to 300: the full labels
    // give way first, the time label after them.
    EXPECT_TRUE(tight.compact);
    EXPECT_TRUE(tight.show_label);
    // Least: icons and no label.
    EXPECT_FALSE(row_room(300, 100, 80, 300, 60).show_label);

    EXPECT_EQ(hover_frame(100, 100, 400, 300), 0u);
    EXPECT_EQ(hover_frame(500, 100, 400, 300), 299u);
    // Right of the bar the frame is held at the last index, 299 of 300, so it can be used for a
    // seek.
    EXPECT_EQ(hover_frame(900, 100, 400, 300), 299u);
    EXPECT_EQ(hover_frame(300, 100, 400, 301), 150u);
    EXPECT_EQ(preview_left(5, 192, 1000), 14.0f);
    EXPECT_EQ(preview_left(990, 192, 1000), 1000 - 14 - 192.0f);
    // In a window of 100 the right-hand limit would be 100 - 14 - 192 = -106; the left margin of
    // 14 takes precedence.
    EXPECT_EQ(preview_left(500, 192, 100), 14.0f);
}

}  // namespace
}  // namespace ui::video_scrub_toolbar
