/*
 * Drives the language dialog through headless frames and checks three things that can differ: the
 * language selected in the dialog, the one the texts are shown in, and the one in the settings
 * file. A test fills the state with open_at_start or choose, sends keys through frame(), and reads
 * the file through saved(), which waits for background saves first.
 */
#include "ui/language_dialog.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "headless_imgui.hpp"
#include "i18n/messages.hpp"
#include "settings/settings_file.hpp"
#include "settings_sandbox.hpp"

namespace ui {
namespace {

namespace ld = language_dialog;

class LanguageDialog : public ::testing::Test {
protected:
    // The locale is shared by the whole process, so it is put back before and after each test; one
    // left in Italian would break the English comparisons elsewhere.
    void SetUp() override { i18n::messages::set_locale("en"); }
    void TearDown() override { i18n::messages::set_locale("en"); }
    void frame(DialogKeys keys = {}) {
        gui.frame([&] { ld::show(d, keys); });
    }
    // The file as it is once the background saves the dialog started have ended.
    [[nodiscard]] nlohmann::json saved() const {
        EXPECT_TRUE(settings::wait_for_background_saves(std::chrono::seconds(10)));
        const std::string text = sandbox.file_text();
        // Parsing an empty text would throw. A null value instead lets a lookup such as ["locale"]
        // fail its comparison normally.
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    }
    // Declared first, so it is in place before the other members and outlives them.
    ui_testing::SettingsSandbox sandbox;
    ui_testing::HeadlessImGui gui;
    LanguageDialogState d;
};

TEST_F(LanguageDialog, DetectedPortugueseIsLiveAndEnterStoresIt) {
    d = ld::open_at_start(settings::get(), "pt_BR");
    EXPECT_TRUE(ld::showing(d));
    EXPECT_EQ(d.selected, "pt_BR");
    EXPECT_EQ(ld::label_of(d.selected), "Português - Brasil");
    EXPECT_NE(i18n::messages::tr("select-your-language"), "Select your language");

    frame({.enter = true});
    EXPECT_TRUE(d.finished);
    EXPECT_FALSE(ld::showing(d));
    const auto file = saved();
    EXPECT_EQ(file["locale"], "pt_BR");
    EXPECT_EQ(file["ask_language_on_start"], false);
}

TEST_F(LanguageDialog, NothingDetectedCannotBeLeftWithoutAChoice) {
    d = ld::open_at_start(settings::get(), "");
    EXPECT_TRUE(d.selected.empty());
    EXPECT_EQ(ld::label_of(d.selected), "");
    EXPECT_EQ(i18n::messages::tr("language"), "Language");
    // One key per frame, so each way out is tried alone.
    frame({.escape = true});
    frame({.enter = true});
    frame({.close_requested = true});
    EXPECT_TRUE(ld::showing(d));
    EXPECT_TRUE(sandbox.file_text().empty());
}

TEST_F(LanguageDialog, AskedBeforeStaysClosedOnTheConfiguredLocale) {
    // Has to precede open_at_start, which is handed the settings as they are then.
    settings::update([](settings::Settings& s) {
        s.ask_language_on_start = false;
        s.locale = "es";
    });
    d = ld::open_at_start(settings::get(), "it");
    EXPECT_FALSE(d.open);
    EXPECT_EQ(d.selected, "es");
    EXPECT_EQ(i18n::messages::tr("language"), "Language");  // the detection is not applied
}

TEST_F(LanguageDialog, APickIsPreviewedButNotStoredUntilConfirmed) {
    d = ld::open_at_start(settings::get(), "");
    ld::choose(d, "it");
    EXPECT_EQ(d.selected, "it");
    EXPECT_NE(i18n::messages::tr("language"), "Language");  // every text switches at once

    // Another part saves the settings meanwhile (a worker, say): the file must not take the
    // unconfirmed language.
    settings::save_settings();
    // The pick lives in the dialog state and the shown texts; the settings still hold "en".
    EXPECT_EQ(settings::get().locale, "en");
    EXPECT_EQ(saved()["locale"], "en");
    EXPECT_EQ(saved()["ask_language_on_start"], true);

    // The close button confirms the pick.
    frame({.close_requested = true});
    EXPECT_TRUE(d.finished);
    EXPECT_EQ(settings::get().locale, "it");
    EXPECT_EQ(saved()["locale"], "it");
    EXPECT_EQ(saved()["ask_language_on_start"], false);
}

TEST_F(LanguageDialog, LabelsNeverChangeWithTheLanguage) {
    ld::choose(d, "es");
    EXPECT_EQ(ld::label_of("en"), "English");
    EXPECT_EQ(ld::label_of("es"), "Español");
    EXPECT_EQ(ld::label_of("it"), "Italiano");
    // A code without a label gives an empty text.
    EXPECT_EQ(ld::label_of("fr"), "");
}

}  // namespace
}  // namespace ui
