// The part of a frame drawn anew on a renderer that keeps its back buffer: what changed since the
// previous frame, what no draw data shows (pictures), and the whole frame when the frames cannot
// be compared and for two frames after a resize; and whether a frame drew what the one before it
// drew.

#include <gtest/gtest.h>

#include <imgui.h>

#include "main/frame_damage.hpp"
#include "support/headless_imgui.hpp"

namespace {

struct Frame {
    ImVec2 box{100, 100};           // a filled box of the interface
    bool picture = false;           // a picture (its own texture) at 600,400
    std::array<float, 4> clear{0, 0, 0, 1};
    ImVec2 size{1200, 800};         // the framebuffer's
};

struct Step {
    const char* what;
    Frame frame;
    enum { Whole, Nothing, Around } expect;
    app::PixelRectI around{};  // must lie inside the damage; the damage is not the whole frame
    bool unchanged = false;    // the frame draws what the one before it drew
};

TEST(FrameDamage, DrawsWhatChangedAndPicturesEveryFrameAndTheWholeFrameWhenItCannotCompare) {
    test_support::HeadlessImGui imgui(ImVec2(1200, 800));
    qrv_main::FrameDamage damage;
    const Step steps[] = {
        {"the first frame", {}, Step::Whole},
        {"the same frame again", {}, Step::Nothing, {}, true},
        {"the box moved", {{300, 100}}, Step::Around, {100, 100, 250, 50}},
        {"a picture appears", {{300, 100}, true}, Step::Around, {600, 400, 80, 60}},
        {"the picture stays", {{300, 100}, true}, Step::Around, {600, 400, 80, 60}, true},
        {"another clear colour", {{300, 100}, true, {0.2f, 0, 0, 1}}, Step::Whole},
        {"that clear colour again", {{300, 100}, true, {0.2f, 0, 0, 1}}, Step::Around, {600, 400, 80, 60}, true},
        {"the window grew", {{300, 100}, true, {0.2f, 0, 0, 1}, {1200, 820}}, Step::Whole},
        {"the frame after it, in a buffer that may be new", {{300, 100}, true, {0.2f, 0, 0, 1}, {1200, 820}}, Step::Whole,
         {}, true},
        {"the next one", {{300, 100}, true, {0.2f, 0, 0, 1}, {1200, 820}}, Step::Around, {600, 400, 80, 60}, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ImGui::GetIO().DisplaySize = s.frame.size;
        imgui.frame([&] {
            ImDrawList* dl = ImGui::GetForegroundDrawList();
            dl->AddRectFilled(s.frame.box, ImVec2(s.frame.box.x + 50, s.frame.box.y + 50), IM_COL32(200, 30, 30, 255));
            if (s.frame.picture) dl->AddImage(reinterpret_cast<ImTextureID>(intptr_t{7}), ImVec2(600, 400), ImVec2(680, 460));
        });
        qrv_main::FrameDamageInput in;
        in.width = static_cast<int>(s.frame.size.x);
        in.height = static_cast<int>(s.frame.size.y);
        in.clear_color = s.frame.clear;
        const app::PixelRectI r = damage.next(*ImGui::GetDrawData(), in);
        switch (s.expect) {
            case Step::Whole:
                EXPECT_EQ(r, (app::PixelRectI{0, 0, in.width, in.height}));
                break;
            case Step::Nothing:
                EXPECT_TRUE(r.w <= 0 || r.h <= 0) << r.x << "," << r.y << " " << r.w << "x" << r.h;
                break;
            case Step::Around:
                EXPECT_LE(r.x, s.around.x);
                EXPECT_LE(r.y, s.around.y);
                EXPECT_GE(r.x + r.w, s.around.x + s.around.w);
                EXPECT_GE(r.y + r.h, s.around.y + s.around.h);
                EXPECT_LT(int64_t{r.w} * r.h, int64_t{1200} * 800 / 4) << "only around the change";
                break;
        }
        EXPECT_EQ(damage.unchanged(), s.unchanged);
    }
}

// Where points are not pixels the frame is drawn whole, and still compared with the one before.
TEST(FrameDamage, TellsAnUnchangedFrameAlsoWhereItDrawsWhole) {
    test_support::HeadlessImGui imgui(ImVec2(600, 400));
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(2.0f, 2.0f);
    qrv_main::FrameDamage damage;
    qrv_main::FrameDamageInput in;
    in.width = 1200;
    in.height = 800;
    const app::PixelRectI whole{0, 0, 1200, 800};
    const auto frame = [&](float x) {
        imgui.frame([&] { ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(x, 10), ImVec2(x + 20, 30), IM_COL32_WHITE); });
        return damage.next(*ImGui::GetDrawData(), in);
    };
    EXPECT_EQ(frame(10), whole);
    EXPECT_FALSE(damage.unchanged());
    EXPECT_EQ(frame(10), whole);
    EXPECT_TRUE(damage.unchanged());
    EXPECT_EQ(frame(40), whole);
    EXPECT_FALSE(damage.unchanged());
    damage.reset();
    EXPECT_EQ(frame(40), whole);
    EXPECT_FALSE(damage.unchanged()) << "after a reset nothing is known of the frame before";
}

}  // namespace
