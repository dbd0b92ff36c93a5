// The canvas backdrop in the application's frame: a capture's background picture handed back
// by its save job becomes the backdrop without a fetch, and a backdrop leaves together with the
// case it belongs to.

#include "app/app.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/frame/main_window.hpp"
#include "frame_driver.hpp"
#include "i18n/messages.hpp"
#include "support/deadline.hpp"
#include "util/image_encode.hpp"

namespace app {
namespace {

// The case's media as they are while the save job is still storing them: not yet at hand
// locally, the case not yet known to the server. Fetches would fail; they are counted.
class CountingMedia final : public canvas_background::MediaSource {
public:
    mutable std::atomic<int> fetches{0};
    util::Result<std::vector<std::uint8_t>> load_media_bytes(const std::string& id, const std::optional<std::string>&,
                                                             const std::optional<std::string>&,
                                                             std::string_view) const override {
        // The capture strip's thumbnail loads are not the backdrop's.
        if (id.starts_with("bg-")) ++fetches;
        return util::fail("offline");
    }
    bool is_cached(const std::string&) const override { return false; }
    bool in_media_outbox(const std::string&) const override { return false; }
};

TEST(AppBackdrop, ASavedBackgroundShowsWithoutAFetchAndLeavesWithItsCase) {
    AppDriver d;
    App& a = d.app;
    auto media = std::make_shared<CountingMedia>();
    a.panel.background_media = media;
    a.panel.upload_texture = [](std::string name, const resources::RgbaImage& img) {
        return std::optional<resources::TextureHandle>(resources::TextureHandle(0, img.width, img.height, name, {}));
    };
    a.case_state.current_case.emplace();
    a.case_state.current_case->case_uuid = "case";
    a.case_state.current_case->captures.push_back({"capture", "shot-1", "bg-1", std::nullopt});

    // The save job hands back what it stored, as the case operations' save jobs do.
    const std::vector<uint8_t> red(8 * 4 * 4, 200);
    auto png = util::encode_png(red, 8, 4);
    ASSERT_TRUE(png);
    const SavedMediaSenders job = a.capture.saved_media.senders;
    ASSERT_TRUE(job.media_ids.send("bg-1"));
    ASSERT_TRUE(job.images.send(SavedImage{"bg-1", std::move(*png)}));
    EXPECT_TRUE(d.frame().repaint_at());  // the picture is on its way
    // The strip loads a stored picture afresh: no earlier failure or load of it holds.
    EXPECT_FALSE(a.capture.strip.requested.contains("bg-1"));

    // Chosen as the backdrop, as the strip's tile does.
    a.panel.background.set_source("bg-1");
    for (const test_support::Deadline patience; !patience.passed() && !a.panel.background.texture();) {
        d.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(a.panel.background.texture());
    EXPECT_EQ(a.panel.background.texture()->width(), 8u);
    EXPECT_EQ(media->fetches.load(), 0);

    // The case is closed: the backdrop goes, and the drawing made over it with it, as one undo
    // step; the empty drawing counts as saved.
    ASSERT_EQ(a.canvas.drawing_state.arrows.size(), 1u);
    a.case_state.drawing_dirty = true;
    a.case_state.current_case.reset();
    d.frame();
    EXPECT_FALSE(a.panel.background.requested());
    EXPECT_FALSE(a.panel.background.texture());
    EXPECT_TRUE(a.canvas.drawing_state.arrows.empty());
    EXPECT_FALSE(a.case_state.drawing_dirty);
    EXPECT_EQ(a.case_state.saved_drawing_hash, a.canvas.drawing_state.content_hash());
    a.canvas.undo();
    EXPECT_EQ(a.canvas.drawing_state.arrows.size(), 1u);
}

// The media of a case the server holds, with the network gone: every fetch fails.
class OfflineMedia final : public canvas_background::MediaSource {
public:
    util::Result<std::vector<std::uint8_t>> load_media_bytes(const std::string&, const std::optional<std::string>&,
                                                             const std::optional<std::string>&,
                                                             std::string_view) const override {
        return util::fail("offline");
    }
    bool is_cached(const std::string&) const override { return false; }
    bool in_media_outbox(const std::string&) const override { return false; }
};

// A backdrop that cannot be fetched while offline is told by a notice on the canvas. At the
// window's size after start-up, in Portuguese (whose texts run longest), the notice lies below
// the toolbar, covers no window with controls (toolbar, bottom bar, capture strip) and shows its
// text whole, frame after frame.
TEST(AppBackdrop, TheOfflineNoticeLiesOnTheCanvasClearOfEveryControl) {
    i18n::messages::set_locale("pt_BR");
    struct English {
        ~English() { i18n::messages::set_locale("en"); }
    } back_to_english;
    const WindowRect started = main_window_rect({0.0f, 0.0f, 1920.0f, 1080.0f});
    AppDriver d({}, {started.size.x, started.size.y});
    App& a = d.app;
    a.panel.background_media = std::make_shared<OfflineMedia>();
    a.case_state.current_case.emplace();
    a.case_state.current_case->case_uuid = "case";
    a.case_state.current_case->captures.push_back({"capture", "shot-1", "bg-1", std::nullopt});
    a.case_state.opened_server_id.emplace("case", "srv-1");
    a.panel.background.set_source("bg-1");
    for (const test_support::Deadline patience; !patience.passed() && !a.panel.background.load_failed();) {
        d.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(a.panel.background.load_failed());
    d.frame();  // the notice is sized to its text from the frame before

    const ImGuiWindow* note = ImGui::FindWindowByName("##backdrop_offline_note");
    ASSERT_TRUE(note != nullptr && note->Active) << "the notice is shown";
    // Whole in every frame: inside the window, and its box holds the text it laid out.
    for (int frame = 0; frame < 3; ++frame) {
        d.frame();
        SCOPED_TRACE("frame " + std::to_string(frame));
        const ImRect box = note->Rect();
        EXPECT_GE(box.Min.x, 0.0f);
        EXPECT_LE(box.Max.x, started.size.x);
        const ImVec2 laid_out{note->DC.CursorMaxPos.x - note->DC.CursorStartPos.x,
                              note->DC.CursorMaxPos.y - note->DC.CursorStartPos.y};
        EXPECT_LE(laid_out.x, box.GetWidth() - 2.0f * note->WindowPadding.x + 0.5f);
        EXPECT_FLOAT_EQ(laid_out.y, 12.0f) << "one line of 12-point text";
    }

    const ImRect box = note->Rect();
    EXPECT_GE(box.Min.y, a.canvas.canvas_rect.min.y) << "below the toolbar";
    int others = 0;
    for (const ImGuiWindow* w : GImGui->Windows) {
        if (w == note || !w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
        ++others;
        EXPECT_FALSE(box.Overlaps(w->Rect())) << "the notice covers " << w->Name;
    }
    EXPECT_GE(others, 3) << "the toolbar, the bottom bar and the capture strip are shown";
}

}  // namespace
}  // namespace app
