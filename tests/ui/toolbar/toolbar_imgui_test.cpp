// The main toolbar in a GUI context without a window: which buttons each fold level shows, the
// group popups and their three closing rules, the disabled row and its hover texts, the lock,
// the offset group with its flash, the cloud badge and the window-width commands. Input goes in
// through io; positions come from where the icons were drawn.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/messages.hpp"
#include "ui/fake_host.hpp"
#include "ui/imgui_harness.hpp"
#include "ui/toolbar/main_toolbar.hpp"

namespace ui::toolbar {
namespace {

using interaction::ActiveTool;
using qrv_test::Box;

// Two windows are searched by name: the panel holding the row and the popup a folded group opens.
// The same icon can stand in both, so a lookup has to say which window it means.
constexpr const char* kPanel = "##main_toolbar";
constexpr const char* kPopup = "##toolbar_popup";

// Each test drives toolbar_panel through whole ImGui frames: input is set, a frame is drawn, and
// the next step reads where the icons ended up. What the panel asks of the application is
// collected by host in log, window_log and repaints, so effects can be checked without real
// dialogs or a real window.
class ToolbarImGui : public ::testing::Test {
protected:
    void SetUp() override {
        // Hover texts are compared with English strings, so the locale is fixed before anything is
        // drawn.
        i18n::messages::set_locale("en");
        // Must be set before the first frame: names() and icon() recognise a button by the texture
        // drawn for it, and those textures come from this uploader.
        host.state.context.upload = textures.uploader();
    }

    // Changes the window width and lays the panel out again. A Box read before this call is stale
    // afterwards, because another fold level moves the buttons.
    void width(float w) {
        ImGui::GetIO().DisplaySize.x = w;
        frame();
        frame();  // an auto-sized window takes its size in its second frame
    }
    void frame() {
        gui.frame([&] { toolbar_panel(host); });
    }
    void click(ImVec2 p) {
        gui.click(p, [&] { toolbar_panel(host); });
    }
    // A new tooltip window is laid out hidden in its first frame and drawn in the next.
    void hover(ImVec2 p) {
        gui.move_to(p);
        frame();
        frame();
    }

    // Keeps the order in which gui.icons reports them, duplicates included. The fold test compares
    // the whole list, so a missing, extra or swapped button fails it.
    std::vector<std::string> names(const char* window) const {
        std::vector<std::string> out;
        for (const auto& [name, box] : gui.icons(textures, window)) out.push_back(name);
        return out;
    }
    // A missing icon is a non-fatal failure: the test goes on with a default Box, so failures
    // after a "not drawn" message may be mere consequences of it.
    Box icon(const std::string& name, const char* window = kPanel) const {
        const auto b = gui.icon(textures, name, window);
        EXPECT_TRUE(b) << name << " not drawn in " << window;
        return b.value_or(Box{});
    }
    // Looks the position up at the moment of the click, so it follows a button that an earlier
    // step has moved.
    void click_icon(const std::string& name, const char* window = kPanel) { click(icon(name, window).centre()); }
    // Looks in the popup only. For the edit group the tests ask for trash.svg and not undo.svg,
    // since undo.svg is also the folded group's button in the panel.
    bool popup_shows(const std::string& name) const { return gui.icon(textures, name, kPopup).has_value(); }

    // Members are destroyed in reverse order, so host, whose state holds the uploader, goes before
    // gui and textures.
    qrv_test::FakeTextures textures;
    qrv_test::HeadlessImGui gui{ImVec2(1280, 800)};
    qrv_test::FakeHost host;
};

// With 30-point icons the buttons are 40 apart: the row folds one more group below 1050, 930,
// 836, 796 and 716 points of window width.
TEST_F(ToolbarImGui, EachFoldLevelFoldsOneMoreGroup) {
    const std::vector<std::string> markers = {"p_vert.svg", "sec_vert.svg", "p_horiz.svg", "sec_horiz.svg",
                                              "primary-reluctor-wheel-markers.svg",
                                              "intermediate-reluctor-wheel-markers.svg"};
    const std::vector<std::string> draw = {"text.svg", "arrow.svg", "circle.svg"};
    const std::vector<std::string> anim = {"engine-icon.svg", "waves-icon.svg"};
    const std::vector<std::string> menu = {"cloud-open.svg", "vehicle.svg", "cloud-new.svg"};
    const std::vector<std::string> edit = {"undo.svg", "redo.svg", "delete.svg", "trash.svg"};
    // Builds the expected row; the flags mean folded and stand for markers, drawing, animation,
    // case menu and edit, in that order. A folded group leaves just its first icon: with e set,
    // undo.svg remains and redo, delete and trash go.
    auto row = [&](bool m, bool d, bool a, bool c, bool e) {
        std::vector<std::string> r;
        auto add = [&](const std::vector<std::string>& g, bool folded) {
            if (folded) {
                r.push_back(g[0]);
            } else {
                r.insert(r.end(), g.begin(), g.end());
            }
        };
        add(markers, m);
        r.push_back("quadric.svg");
        add(draw, d);
        add(anim, a);
        r.push_back("camera.svg");
        r.push_back("cloud.svg");
        // Unlike the other groups, the folded case menu leaves no icon of its own behind, so its
        // three names simply vanish from the list.
        if (!c) r.insert(r.end(), menu.begin(), menu.end());
        r.push_back("settings.svg");
        add(edit, e);
        r.push_back("about_us.svg");
        r.push_back("lock-open.svg");
        return r;
    };
    struct Case {
        float width;
        std::vector<std::string> icons;
    };
    // Each limit is tried at the last width that keeps the wider row and one point below it: 930
    // still shows the case menu, 929 folds it. At 500 every group is already folded, and the row
    // must not change any further.
    const Case cases[] = {
        {1280, row(false, false, false, false, false)}, {1050, row(false, false, false, false, false)},
        {1049, row(false, false, false, false, true)},  {930, row(false, false, false, false, true)},
        {929, row(false, false, false, true, true)},    {836, row(false, false, false, true, true)},
        {835, row(false, false, true, true, true)},     {796, row(false, false, true, true, true)},
        {795, row(false, true, true, true, true)},      {716, row(false, true, true, true, true)},
        {715, row(true, true, true, true, true)},       {500, row(true, true, true, true, true)},
    };
    for (const auto& c : cases) {
        width(c.width);
        EXPECT_EQ(names(kPanel), c.icons) << "window width " << c.width;
        // The lock stands at the right end of the panel (unless the row overflows the window).
        if (c.width > 600) {
            // For a width of 1280 the icon's right edge is expected at 1268, within half a point.
            EXPECT_NEAR(icon("lock-open.svg").max.x, c.width - 8.0f - 4.0f, 0.5f) << c.width;
        }
    }
}

// The encoder adds the record button, which widens the row by one 40-point pitch. The first limit
// of 1050 therefore becomes 1090: at 1089 the edit group is folded, at 1090 it is spread out.
TEST_F(ToolbarImGui, RecordButtonWithAnEncoderAndItsPitch) {
    host.encoder = true;
    width(1089);  // the limit moves by one pitch: 1090 shows everything
    const auto icons = names(kPanel);
    // This has to stop the test on failure, because the next line reads the entry after the one
    // found.
    ASSERT_TRUE(std::ranges::find(icons, "record.svg") != icons.end());
    EXPECT_EQ(*(std::ranges::find(icons, "record.svg") + 1), "settings.svg");
    // redo.svg tells the two states apart; undo.svg is in the row either way, as the first item or
    // as the group's button.
    EXPECT_TRUE(std::ranges::find(icons, "redo.svg") == icons.end());  // edit folded
    width(1090);
    const auto wide = names(kPanel);
    EXPECT_TRUE(std::ranges::find(wide, "redo.svg") != wide.end());
}

TEST_F(ToolbarImGui, GroupPopupOpensBelowItsButtonAndAnyClickClosesIt) {
    width(700);  // every group folded
    const Box button = icon("text.svg");
    click(button.centre());
    frame();
    EXPECT_EQ(names(kPopup), (std::vector<std::string>{"text.svg", "arrow.svg", "circle.svg"}));
    ImGuiWindow* popup = nullptr;
    // ImGui keeps closed windows in its list, so WasActive is needed to pass over them. The name
    // is matched by its beginning.
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->WasActive && std::string(w->Name).starts_with(kPopup)) popup = w;
    }
    ASSERT_NE(popup, nullptr);
    // The Box covers the icon alone, and the button reaches past it by the frame padding on each
    // side. The popup thus lines up with the button's left edge and starts at its bottom edge.
    EXPECT_EQ(popup->Pos.x, button.min.x - ImGui::GetStyle().FramePadding.x);
    EXPECT_EQ(popup->Pos.y, button.max.y + ImGui::GetStyle().FramePadding.y);
    EXPECT_GE(popup->Size.x, button.max.x - button.min.x);

    // An item both raises its flag and closes the popup.
    click_icon("arrow.svg", kPopup);
    EXPECT_EQ(host.canvas_state.drawing_state.arrows.size(), 1u);
    EXPECT_EQ(host.canvas_state.active_tool, ActiveTool::PlaceArrow);
    frame();
    EXPECT_FALSE(popup_shows("arrow.svg"));
}

TEST_F(ToolbarImGui, GroupPopupsReplaceEachOtherAndCloseOnEscapeOrAClickElsewhere) {
    width(700);
    click_icon("p_vert.svg");
    frame();
    EXPECT_TRUE(popup_shows("sec_vert.svg"));
    click_icon("engine-icon.svg");  // another group's button: the first closes, the other opens
    frame();
    EXPECT_FALSE(popup_shows("sec_vert.svg"));
    EXPECT_TRUE(popup_shows("waves-icon.svg"));

    gui.press_escape();
    frame();
    frame();
    EXPECT_FALSE(popup_shows("waves-icon.svg"));

    click_icon("engine-icon.svg");
    frame();
    EXPECT_TRUE(popup_shows("waves-icon.svg"));
    click(ImVec2(400, 500));  // the canvas
    frame();
    EXPECT_FALSE(popup_shows("waves-icon.svg"));
    // Opening and closing popups must not reach the host as commands.
    EXPECT_TRUE(host.log.empty());

    click_icon("engine-icon.svg");
    frame();
    // If the popup closed on this click and the button then opened it again, it would still be
    // showing two lines further down.
    click_icon("engine-icon.svg");  // its own button again
    frame();
    EXPECT_FALSE(popup_shows("waves-icon.svg"));
}

TEST_F(ToolbarImGui, EditPopupStaysOpenForItsOwnButtonsAndClosesOnAClickOutside) {
    width(1000);  // only the edit group folded
    auto& c = host.canvas_state;
    // Each push_undo comes before its change, so the offsets 0, 1 and 2 are saved while 3 is
    // current. Three undo clicks lead back to 0 and leave nothing to undo.
    for (int i = 1; i <= 3; ++i) {
        c.push_undo();
        c.drawing_state.degree_offset_360 = i;
    }
    click_icon("undo.svg");
    frame();
    ASSERT_TRUE(popup_shows("trash.svg"));
    // Each pass looks the icon up in the popup again, so a popup that closed after the first click
    // would fail here as well.
    for (int i = 0; i < 3; ++i) click_icon("undo.svg", kPopup);
    frame();
    EXPECT_EQ(c.drawing_state.degree_offset_360, 0);
    EXPECT_FALSE(c.can_undo());
    EXPECT_TRUE(popup_shows("trash.svg"));

    click(ImVec2(600, 500));
    frame();
    EXPECT_FALSE(popup_shows("trash.svg"));

    click_icon("undo.svg");
    frame();
    EXPECT_TRUE(popup_shows("trash.svg"));
    click_icon("undo.svg");  // the group button toggles it shut
    frame();
    EXPECT_FALSE(popup_shows("trash.svg"));
}

TEST_F(ToolbarImGui, FoldedCaseMenuClosesAfterAClickOnItsButton) {
    width(900);  // edit and case menu folded
    const Box cloud = icon("cloud.svg");
    // The button of the folded case menu has no icon to look up. Its place is reckoned from the
    // cloud icon: the right edge, plus the frame padding, plus 14 points, at the same height.
    const ImVec2 fold{cloud.max.x + ImGui::GetStyle().FramePadding.x + 2.0f + 12.0f, cloud.centre().y};
    click(fold);
    frame();
    EXPECT_EQ(names(kPopup), (std::vector<std::string>{"cloud-open.svg", "vehicle.svg", "cloud-new.svg"}));
    click_icon("cloud-open.svg", kPopup);
    frame();
    EXPECT_EQ(host.log, std::vector<std::string>{"case_browser"});
    EXPECT_FALSE(popup_shows("cloud-open.svg"));
}

TEST_F(ToolbarImGui, WithoutACaseItsButtonsSayWhyTheyAreFaded) {
    width(1280);
    hover(icon("vehicle.svg").centre());
    // tooltip_text gives its text without blanks, so the expected text is stripped in the same way
    // before comparing.
    EXPECT_EQ(gui.tooltip_text(), gui.without_space("Vehicle diagnostics: Open or save a diagnostic first"));
    click_icon("vehicle.svg");
    click_icon("cloud-new.svg");
    EXPECT_TRUE(host.log.empty());

    // Having a case moves no button, so the position from the last frame still holds, and the
    // click draws the panel with the new case_ref.
    host.case_ref = OpenCaseRef{"ABC", "u"};
    click_icon("vehicle.svg");
    EXPECT_EQ(host.log, std::vector<std::string>{"case_browser_on:ABC/u"});
}

TEST_F(ToolbarImGui, ReadOnlyRowIsFadedInertAndExplainsItself) {
    host.canvas_state.canvas_locked = true;
    width(1280);
    hover(icon("camera.svg").centre());
    EXPECT_EQ(gui.tooltip_text(), gui.without_space(i18n::messages::tr("read-only-toolbar-hint")));
    click_icon("camera.svg");
    click_icon("trash.svg");
    EXPECT_TRUE(host.log.empty());

    // The disabled icon is drawn at alpha 80, faded once more by the disabled scope.
    const ImDrawList* panel = ImGui::FindWindowByName(kPanel)->DrawList;
    // The two fadings multiply: with a style value of 0.6, an alpha of 80 comes out as 48.
    const float disabled_alpha = ImGui::GetStyle().DisabledAlpha;
    bool checked = false;
    for (const ImDrawCmd& cmd : panel->CmdBuffer) {
        if (textures.name_of(cmd.TextureId) != "camera.svg") continue;
        // The command's first index, shifted by its vertex offset, leads to the first corner of
        // the icon. The alpha is taken from that corner's packed colour.
        const ImU32 col = panel->VtxBuffer[cmd.VtxOffset + panel->IdxBuffer[cmd.IdxOffset]].col;
        EXPECT_NEAR(static_cast<float>(col >> IM_COL32_A_SHIFT), 80.0f * disabled_alpha, 1.0f);
        checked = true;
    }
    // Without this, a panel that drew no camera icon would pass, since the loop would have
    // compared nothing.
    EXPECT_TRUE(checked);

    // The lock itself stays usable.
    hover(icon("lock.svg").centre());
    EXPECT_EQ(gui.tooltip_text(), gui.without_space(i18n::messages::tr("lock-locked-tooltip")));
}

TEST_F(ToolbarImGui, PlacementToolOrDialogDisablesTheRowSelectionDoesNot) {
    width(1280);
    host.canvas_state.active_tool = ActiveTool::PlaceMarker;
    click_icon("camera.svg");
    EXPECT_TRUE(host.log.empty());

    // The tool is cleared first, so that the dialog is the only thing left that can disable the
    // row.
    host.canvas_state.active_tool = ActiveTool::None;
    host.dialog = true;
    click_icon("camera.svg");
    EXPECT_TRUE(host.log.empty());

    host.dialog = false;
    // The selection refers to arrow 0, so there has to be an arrow at that index.
    host.canvas_state.drawing_state.arrows.resize(1);
    host.canvas_state.active_tool = ActiveTool::ArrowSelected;
    host.canvas_state.canvas_input.selected_arrow = 0;
    click_icon("camera.svg");
    EXPECT_EQ(host.log, std::vector<std::string>{"save_screen"});
    // A click that goes through also ends the selection.
    EXPECT_EQ(host.canvas_state.active_tool, ActiveTool::None);
}

TEST_F(ToolbarImGui, RecordingClosesAnOpenPopupAndDisablesTheGroups) {
    width(700);
    click_icon("text.svg");
    frame();
    ASSERT_TRUE(popup_shows("arrow.svg"));
    // The popup has to go in the next frame by itself, with no click to close it.
    host.is_recording = true;
    frame();
    EXPECT_FALSE(popup_shows("arrow.svg"));
    click_icon("text.svg");
    // A popup opened by the click would be visible after this frame, so its absence shows that the
    // button did nothing.
    frame();
    EXPECT_FALSE(popup_shows("arrow.svg"));
}

TEST_F(ToolbarImGui, LockLeavesTheToolAndUnlockChangesNothingElse) {
    width(1280);
    auto& c = host.canvas_state;
    // A text box still being edited and without any text: locking leaves the edit tool, which
    // removes such a box instead of keeping an empty one in the drawing.
    elements::TextBox empty;
    empty.editing = true;
    c.drawing_state.text_boxes.push_back(empty);
    c.active_tool = ActiveTool::EditText;
    c.select_text_box(0);
    click_icon("lock-open.svg");
    EXPECT_TRUE(c.canvas_locked);
    EXPECT_TRUE(c.drawing_state.text_boxes.empty());
    EXPECT_EQ(c.active_tool, ActiveTool::None);
    // Draws the row once more in its locked state, so that lock.svg stands where lock-open.svg was
    // before it is looked up.
    frame();
    click_icon("lock.svg");
    EXPECT_FALSE(c.canvas_locked);
    EXPECT_EQ(c.active_tool, ActiveTool::None);
}

// These controls are drawn as text, so no texture can locate them. SetUp works out the group's
// corner from the About icon once, at width 1280; a test that changes the width would have to work
// it out again.
class OffsetGroup : public ToolbarImGui {
protected:
    // The 58-point box after the About button: "360°" on top, "<", the value and ">" below.
    void SetUp() override {
        // Runs first, because the About icon can be found only after the uploader is in place and
        // a frame has been drawn.
        ToolbarImGui::SetUp();
        width(1280);
        const Box about = icon("about_us.svg");
        const float pad_x = ImGui::GetStyle().FramePadding.x;
        const float pad_y = ImGui::GetStyle().FramePadding.y;
        // From the icon's edge the padding leads to the edge of the button, and 2 points more to
        // the group. The top is found likewise, one padding above the icon.
        left_ = about.max.x + pad_x + 2.0f;
        top_ = about.min.y - pad_y;
    }
    // Middle of the 58-point width, 11 points below the top.
    ImVec2 reset_button() const { return {left_ + 29.0f, top_ + 6.0f + 5.0f}; }
    // "<" and ">" are hit 3 points in from the left and right edges (3 and 58 − 3 = 55), both 23
    // points below the top.
    ImVec2 minus() const { return {left_ + 3.0f, top_ + 6.0f + 10.0f + 7.0f}; }
    ImVec2 plus() const { return {left_ + 55.0f, top_ + 6.0f + 10.0f + 7.0f}; }

    float left_ = 0.0f;
    float top_ = 0.0f;
};

TEST_F(OffsetGroup, StepsStayWithinTheLimitsAndResetGoesToZero) {
    auto& d = host.canvas_state.drawing_state;
    // A step beyond a limit leaves the value alone, while a step back inside it counts as usual:
    // −999 stays, then becomes −998.
    d.degree_offset_360 = -999;
    click(minus());
    EXPECT_EQ(d.degree_offset_360, -999);
    click(plus());
    EXPECT_EQ(d.degree_offset_360, -998);
    d.degree_offset_360 = 999;
    click(plus());
    EXPECT_EQ(d.degree_offset_360, 999);
    d.degree_offset_360 = 5000;  // read from a file
    // One step down from 5000 would be 4999, which is brought to the limit, so a single click
    // returns an outside value to the range.
    click(minus());
    EXPECT_EQ(d.degree_offset_360, 999);
    click(reset_button());
    EXPECT_EQ(d.degree_offset_360, 0);
    EXPECT_FALSE(host.canvas_state.can_undo());  // none of these is an undo step
}

TEST_F(OffsetGroup, FlashIsRedDarkRedAndThenOver) {
    auto& c = host.canvas_state;
    // The window owns its draw list and lives on between frames, so this pointer stays good while
    // the contents are redrawn.
    const ImDrawList* panel = ImGui::FindWindowByName(kPanel)->DrawList;
    const ImU32 red = IM_COL32(255, 0, 0, 255);
    gui.delta = 0.05f;
    // Started by hand here; from now on the panel compares this moment with ImGui's clock, which
    // gui.delta moves on by 0.05 s a frame.
    c.offset_flash_started = ImGui::GetTime();
    struct Step {
        int frames;  // 0.05 s each
        bool red;
    };
    // Times after the start: 0.05, 0.2, 0.3, 0.6.
    const Step steps[] = {{1, true}, {3, false}, {2, true}, {6, true}};
    for (const auto& s : steps) {
        for (int i = 0; i < s.frames; ++i) frame();
        EXPECT_EQ(gui.text_colour(panel, "360") == red, s.red) << ImGui::GetTime() - *c.offset_flash_started;
    }
    const int repaints = host.repaints;
    // No input arrives during a flash, so the panel must ask for the repaints that keep it moving.
    EXPECT_GT(repaints, 0);
    frame();
    EXPECT_FALSE(c.offset_flash_started);  // 0.65 s: over
    EXPECT_NE(gui.text_colour(panel, "360"), red);
}

TEST_F(ToolbarImGui, CloudBadgeAndSpinner) {
    host.counts.pending_changes = 12;
    width(1280);
    // Twelve changes are shortened to "9+" on the badge; the hover text below still gives the
    // exact number.
    EXPECT_NE(gui.window_text(kPanel).find("9+"), std::string::npos);
    hover(icon("cloud.svg").centre());
    EXPECT_EQ(gui.tooltip_text(), gui.without_space("Save diagnostic\nSyncing: 12 change(s) still to send."));
    // A badge that stands still must not keep the application repainting.
    EXPECT_EQ(host.repaints, 0);

    host.counts.media_drain_running = true;
    frame();
    // The spinner takes the place of the badge, although the 12 changes are still pending.
    EXPECT_EQ(gui.window_text(kPanel).find("9+"), std::string::npos);
    EXPECT_GT(host.repaints, 0);  // the spinner moves on without input
}

TEST_F(ToolbarImGui, WindowKeepsItsMinimumAndIsFittedOnce) {
    width(1280);
    // narrowest 8 + 9 × 40 + 100 = 468; + item spacing 8 + lock 38 + 2 × 8 = 530.
    ASSERT_FALSE(host.window_log.empty());
    EXPECT_EQ(host.window_log[0].what, "min");
    EXPECT_FLOAT_EQ(host.window_log[0].a, 530.0f);
    EXPECT_FLOAT_EQ(host.window_log[0].b, 240.0f);
    // width() drew two frames, yet the minimum was sent just once.
    EXPECT_EQ(host.window_log.size(), 1u);

    host.window_log.clear();
    ImGui::GetIO().DisplaySize.x = 800;
    // The panel clears this request once it has served it, so the two frames below give a single
    // size and a single position.
    host.state.fit_toolbar_once = true;
    frame();
    frame();
    // full 8 + 23 × 40 + 74 = 1002, + 62 + 24 = 1088; centred in the 1920 × 1040 work area.
    ASSERT_EQ(host.window_log.size(), 2u);
    EXPECT_EQ(host.window_log[0].what, "size");
    EXPECT_FLOAT_EQ(host.window_log[0].a, 1088.0f);
    EXPECT_FLOAT_EQ(host.window_log[0].b, 800.0f);
    EXPECT_EQ(host.window_log[1].what, "pos");
    // The left edge comes to 832 / 2 = 416 and the top to 240 / 2 = 120; the height stays at the
    // present 800.
    EXPECT_FLOAT_EQ(host.window_log[1].a, (1920.0f - 1088.0f) / 2);
    EXPECT_FLOAT_EQ(host.window_log[1].b, (1040.0f - 800.0f) / 2);
    EXPECT_FALSE(host.state.fit_toolbar_once);
}

TEST_F(ToolbarImGui, MissingIconBecomesAQuestionMarkThatStillWorks) {
    // Replaces the uploader from SetUp before any frame is drawn, so no icon has a texture yet. An
    // empty handle stands for a failed upload.
    host.state.context.upload = [](std::string, const resources::RgbaImage&) {
        return std::optional<resources::TextureHandle>{};
    };
    width(1280);
    // Six marks in a row mean that neighbouring buttons all fell back to text and kept their
    // places.
    EXPECT_NE(gui.window_text(kPanel).find("??????"), std::string::npos);
    // The first "?" is the first markers item.
    click(ImVec2(8.0f + 19.0f, 8.0f + 18.0f));
    // With no icon to look up, the click went to a fixed point, (27, 26), inside the first button.
    EXPECT_EQ(host.log, std::vector<std::string>{"engine_config"});
}

}  // namespace
}  // namespace ui::toolbar
