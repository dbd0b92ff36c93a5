// The capture strip in a GUI context without a window: when it is laid out at all, its width
// and left edge, collapsing and the count, choosing a capture, and the delete glyph (absent in
// a locked window).

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "imgui_harness.hpp"
#include "ui/capture_strip.hpp"

namespace ui::capture_strip {
namespace {

constexpr uint32_t kDeleteIconId = 900;

resources::TextureHandle texture(uint32_t id, uint32_t w, uint32_t h) { return {id, w, h, "t", {}}; }

class CaptureStripView : public ::testing::Test {
protected:
    void SetUp() override {
        i18n::messages::set_locale("en");
        c.case_client_uuid = "case-1";
        c.items.push_back(strip_item("cap-1", "shot-1", std::string("bg-1")));
        // The only item without a background, which the choosing and delete tests rely on.
        c.items.push_back(strip_item("cap-2", "shot-2", std::nullopt));
        // Thumbnails at hand, so nothing is loaded.
        for (uint32_t i = 1; i <= 2; ++i) {
            const std::string id = "shot-" + std::to_string(i);
            // Ids 101 and 102 fall in the range that drawn() turns back into media ids.
            state.thumbnails[id] = texture(100 + i, 200, 100);
            state.requested.insert(id);
        }
        // A pointer to the fixture's own case, so later changes to c show up in the next frame.
        in.open_case = &c;
        in.area_right = 1280.0f;
        in.area_top = 40.0f;
        in.area_bottom = 780.0f;
        in.now = Clock::now();
        in.delete_icon = &delete_icon;
    }

    StripOutcome frame() {
        StripOutcome out;
        gui.frame([&] {
            StripOutcome o = show(state, in, collapsed);
            // Only a real choice is copied, so an empty outcome never wipes out one already
            // recorded.
            if (!std::holds_alternative<std::monostate>(o.action)) out.action = o.action;
            if (o.delete_request) out.delete_request = o.delete_request;
        });
        last = out;
        return out;
    }
    // A click at `p`; what the frames chose.
    StripOutcome click(ImVec2 p) {
        StripOutcome out;
        auto body = [&] {
            StripOutcome o = show(state, in, collapsed);
            if (!std::holds_alternative<std::monostate>(o.action)) out.action = o.action;
            if (o.delete_request) out.delete_request = o.delete_request;
        };
        gui.click(p, body);
        // Moves the pointer far left of the strip, so the closing frame is drawn without hover.
        gui.move_to({10, 10});
        gui.frame(body);
        return out;
    }
    // Where the textures were drawn: thumbnails by media id, the delete icon as "delete".
    std::vector<std::pair<std::string, qrv_test::Box>> drawn() const {
        return qrv_test::drawn_icons(
            [](ImTextureID id) -> std::optional<std::string> {
                const auto n = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
                if (n == kDeleteIconId) return "delete";
                // Reverses the ids given in SetUp: 101 becomes "shot-1". Other textures get no
                // name.
                if (n > 100 && n < 110) return "shot-" + std::to_string(n - 100);
                return std::nullopt;
            },
            kOverlayWindow);
    }
    qrv_test::Box box(const std::string& name, int nth = 0) const {
        for (const auto& [n, b] : drawn()) {
            // nth counts down only on a matching name: with nth 1, the first match lowers it to 0
            // and the second is returned.
            if (n == name && nth-- == 0) return b;
        }
        // Fails the test without stopping it; the caller goes on with a default box.
        ADD_FAILURE() << name << " not drawn";
        return {};
    }

    qrv_test::HeadlessImGui gui;
    CaptureStripState state;
    StripCase c;
    StripInputs in;
    // show() flips this when the collapse or expand button is clicked.
    bool collapsed = false;
    resources::TextureHandle delete_icon = texture(kDeleteIconId, 24, 24);
    StripOutcome last;
};

TEST_F(CaptureStripView, NoCaseOrNothingToListDrawsNoStrip) {
    in.open_case = nullptr;
    frame();
    EXPECT_FALSE(state.shown);
    StripCase empty;
    empty.case_client_uuid = "case-1";
    in.open_case = &empty;
    frame();
    EXPECT_FALSE(state.shown);
    EXPECT_FALSE(state.strip_left);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(CaptureStripView, ExpandedAndCollapsedForms) {
    frame();
    frame();  // the window counts as drawn from its second frame
    EXPECT_TRUE(state.shown);
    ASSERT_TRUE(state.strip_left);
    EXPECT_FLOAT_EQ(*state.strip_left, 1280.0f - kExpandedWidth);
    const qrv_test::Box thumb = box("shot-1");
    EXPECT_FLOAT_EQ(thumb.max.x - thumb.min.x, 128.0f);  // 200 × 100 fitted into 128 × 128
    // The width sets the scale: 128 / 200 = 0.64, and 100 × 0.64 = 64.
    EXPECT_FLOAT_EQ(thumb.max.y - thumb.min.y, 64.0f);
    EXPECT_NE(gui.without_space(gui.window_text(kOverlayWindow)).find("Captures"), std::string::npos);

    // "»" collapses: the strip is 30 wide, shows the count and no tiles.
    const ImVec2 collapse{1280.0f - 8.0f - 13.0f, 40.0f + 8.0f + 13.0f};
    // The point is (1259, 61), worked out from area_right and area_top in SetUp; change them
    // together.
    click(collapse);
    EXPECT_TRUE(collapsed);
    EXPECT_TRUE(state.shown);
    // A collapsed strip still counts as shown but reports no left edge, so the two fields must be
    // checked separately.
    EXPECT_FALSE(state.strip_left);
    EXPECT_TRUE(drawn().empty());
    EXPECT_NE(gui.window_text(kOverlayWindow).find("2"), std::string::npos);
    // x = 1265 is the middle of the 30-wide collapsed strip.
    click({1280.0f - 15.0f, 40.0f + 2.0f + 2.0f + 13.0f});
    EXPECT_FALSE(collapsed);
}

TEST_F(CaptureStripView, OnlyACaptureWithABackgroundCanBeChosen) {
    frame();
    const StripOutcome chosen = click(box("shot-1").centre());
    ASSERT_TRUE(std::holds_alternative<SelectCapture>(chosen.action));
    EXPECT_EQ(std::get<SelectCapture>(chosen.action).capture_uuid, "cap-1");
    frame();
    const StripOutcome none = click(box("shot-2").centre());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.action));
    EXPECT_FALSE(none.delete_request);
}

TEST_F(CaptureStripView, TheDeleteGlyphAsksForTheCaptureAndItsMedia) {
    frame();
    // Delete icons are counted in drawing order, so index 1 belongs to cap-2. A click only returns
    // a request; c keeps both items for the next click.
    const StripOutcome second = click(box("delete", 1).centre());
    ASSERT_TRUE(second.delete_request);
    EXPECT_FALSE(second.delete_request->is_clip);
    EXPECT_EQ(second.delete_request->uuid, "cap-2");
    EXPECT_EQ(second.delete_request->media_ids, (std::vector<std::string>{"shot-2"}));
    frame();
    const StripOutcome first = click(box("delete", 0).centre());
    ASSERT_TRUE(first.delete_request);
    // The comparison is ordered: the capture's own picture first, then its background.
    EXPECT_EQ(first.delete_request->media_ids, (std::vector<std::string>{"shot-1", "bg-1"}));

    // A locked window draws no delete glyph; choosing still works.
    in.read_only = true;
    frame();
    for (const auto& [name, b] : drawn()) EXPECT_NE(name, "delete");
    EXPECT_TRUE(std::holds_alternative<SelectCapture>(click(box("shot-1").centre()).action));
}

TEST_F(CaptureStripView, TheActiveBackdropIsMarked) {
    // Equals the background id of cap-1, which makes that tile the active one.
    in.backdrop_key = "bg-1";
    frame();
    std::string body;
    for (ImGuiWindow* w : GImGui->Windows) {
        // The tiles are drawn in a child window, whose ImGui name starts with its parent's name
        // and ends in a generated suffix, hence the prefix match.
        if (std::string(w->Name).starts_with(std::string(kOverlayWindow) + "/strip_body")) {
            body += qrv_test::draw_list_text(w->DrawList);
        }
    }
    // The text is read back from glyphs without spaces, so "Background on" appears as one word.
    EXPECT_NE(body.find("Backgroundon"), std::string::npos) << body;
}

}  // namespace
}  // namespace ui::capture_strip
