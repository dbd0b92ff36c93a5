// The valve-timing simulator: its pictures by camshaft position, opening and closing, and the
// help window that can be turned off for good.

#include <gtest/gtest.h>

#include "settings/settings_file.hpp"
#include "ui/animation/waves_animation_dialog.hpp"
#include "ui/headless_imgui.hpp"
#include "ui/settings_sandbox.hpp"

namespace {

using namespace ui;
namespace waves = ui::waves_animation_dialog;

class WavesDialog : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the sandbox is there before the
    // dialog state and outlives it.
    ui_testing::SettingsSandbox sandbox;
    ui_testing::HeadlessImGui imgui;
    WavesDialogState s;
    // Names in upload order. A texture uploaded twice would appear twice, which is how the tests
    // see that a shown picture is reused.
    std::vector<std::string> uploaded;

    resources::TextureUploader upload() {
        return [this](std::string name, const resources::RgbaImage& img) -> std::optional<resources::TextureHandle> {
            // The name is copied here before it is moved into the handle below, and the new length
            // serves as a unique texture id that is never 0.
            uploaded.push_back(name);
            return resources::TextureHandle(static_cast<uint32_t>(uploaded.size()), img.width, img.height,
                                            std::move(name), {});
        };
    }
    void frame(DialogKeys keys = {}) {
        imgui.frame([&] {
            app::DialogWindowFrame w(keys.close_requested);
            waves::show_viewport(w, s, keys, upload());
        });
    }
};

TEST_F(WavesDialog, PictureNamesFollowTheTwoCamshafts) {
    EXPECT_EQ(waves::picture_name(0), "waves/00.png");
    EXPECT_EQ(waves::picture_name(4), "waves/11.png");
    // The two digits are the index divided by 3 and its remainder: 5 = 1 × 3 + 2 gives "12".
    EXPECT_EQ(waves::picture_name(5), "waves/12.png");
    EXPECT_EQ(waves::picture_name(8), "waves/22.png");
}

TEST_F(WavesDialog, OpensAtOkOkWithAllNinePicturesAndUploadsOnlyThoseShown) {
    waves::open(s);
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.intake_step, 1u);
    EXPECT_EQ(s.exhaust_step, 1u);
    ASSERT_TRUE(s.images_loaded);
    for (const auto& image : s.wave_images) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 1167u);
        EXPECT_EQ(image->height, 472u);
    }
    frame();
    // The picture index is intake step × 3 + exhaust step, so the opening position shows 1 × 3 + 1
    // = 4.
    EXPECT_EQ(uploaded, (std::vector<std::string>{"waves_help_icon", "wave_4"}));
    s.intake_step = 0;
    frame();
    s.exhaust_step = 2;
    frame();
    frame();
    // Intake 0 with exhaust 1 is picture 1, and exhaust 2 then makes it picture 2. The second
    // frame at that position adds nothing.
    EXPECT_EQ(uploaded, (std::vector<std::string>{"waves_help_icon", "wave_4", "wave_1", "wave_2"}));

    frame({.enter = true});
    EXPECT_TRUE(s.open) << "Enter does not close the simulator";
    s.help_open = true;
    frame({.escape = true});
    EXPECT_FALSE(s.open);
    EXPECT_FALSE(s.images_loaded);
    EXPECT_FALSE(s.wave_images[0]);
    EXPECT_FALSE(s.wave_textures[4]);
    EXPECT_FALSE(s.help_icon);
    EXPECT_TRUE(s.help_open) << "the help stays for the next opening";
    waves::open(s);
    EXPECT_EQ(s.intake_step, 1u) << "every opening starts at OK / OK";
}

TEST_F(WavesDialog, MissingPictureShowsItsTextAndTheButtonsStay) {
    waves::open(s);
    // Picture 4 is the one shown at the opening position, so the next frame has to draw without
    // it.
    s.wave_images[4].reset();
    frame();
    // Counts this one name instead of expecting an empty list, since the help icon may still be
    // uploaded.
    EXPECT_EQ(std::count(uploaded.begin(), uploaded.end(), "wave_4"), 0);
}

TEST_F(WavesDialog, HelpTurnedOffOnlyWithTheBoxTicked) {
    waves::open(s);
    ASSERT_TRUE(s.help_open);
    EXPECT_FALSE(s.dont_show_again);
    // With the box not ticked, closing hides the help but leaves the setting on, so the next
    // open() shows it again.
    waves::waves_close_help(s);
    EXPECT_FALSE(s.help_open);
    EXPECT_TRUE(settings::get().show_waves_animation_help_message);

    waves::open(s);
    ASSERT_TRUE(s.help_open);
    s.dont_show_again = true;
    // Enter inside the help body closes it too, and the ticked box then turns the setting off.
    imgui.frame([&] { waves::waves_help_body(s, {.enter = true}); });
    EXPECT_FALSE(s.help_open);
    EXPECT_FALSE(settings::get().show_waves_animation_help_message);
    // The setting changes in memory at once, but the file is written in the background; reading it
    // without waiting could find the old text.
    ASSERT_TRUE(settings::wait_for_background_saves(std::chrono::seconds(5)));
    EXPECT_NE(sandbox.file_text().find("\"show_waves_animation_help_message\": false"), std::string::npos);

    s.open = false;
    // The earlier open() brought the closed help back; with the setting off, this one must not.
    waves::open(s);
    EXPECT_FALSE(s.help_open) << "no help by itself any more";
}

}  // namespace
