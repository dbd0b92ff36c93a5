// Two windows over one settings file, each a process of its own. The first runs with the user's
// settings, saved; the file is then one the reader does not accept, and a second window starts
// over it, runs on the defaults and saves a change of its own. The first window's next save keeps
// the user's settings, in the file and in its memory, takes the second window's change, and the
// file that was not accepted is kept beside the new one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"
#include "settings/store.hpp"
#include "support/private_home.hpp"
#include "support/test_child.hpp"

namespace {

namespace fs = std::filesystem;
using namespace settings;

constexpr const char* kSecondWindowVariable = "QRV_SETTINGS_SECOND_WINDOW";

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The second window: started over the file the first window left, it runs on the defaults and
// saves a change of its own.
TEST(SettingsSecondWindow, StartsOverTheFileAndSavesAChange) {
    if (std::getenv(kSecondWindowVariable) == nullptr) GTEST_SKIP() << "runs only as the second window of a test";
    load_settings();
    ASSERT_TRUE(get() == Settings::defaults()) << "the file was taken: " << get().user_name;
    update([](Settings& s) { s.distance_unit = DistanceUnit::MI; });
    save_settings();
}

TEST(SettingsReset, AWindowOnTheDefaultsLeavesAnotherWindowsSettingsAsTheyAre) {
    Settings users = Settings::defaults();
    users.user_name = "Oficina Central";
    users.locale = "pt_BR";
    users.ask_language_on_start = false;
    users.pressure_unit = PressureUnit::BAR;
    users.atmospheric_pressure = 1.013;
    users.recording_fps = 24;
    users.primary_rulers_color = {1, 2, 3, 255};
    users.case_storage_mode = CaseStorageMode::CloudSync;
    const std::string users_text = write_settings_json(users);
    struct Row {
        const char* what;
        std::string text;  // what the file holds when the second window starts
    };
    std::string newer = users_text;
    newer.replace(newer.find("\"BAR\""), 5, "\"ATM\"");
    const Row rows[] = {
        {"a file cut short", users_text.substr(0, users_text.size() / 2)},
        {"a newer release's unit", newer},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test_support::PrivateHome home;
        const fs::path file = *config_dir() / "settings.json";
        store().replace(Settings::defaults());
        load_settings();
        update([&](Settings& s) { s = users; });
        save_settings();
        ASSERT_EQ(read_settings_file(file), users);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << r.text;

        test_support::TestChild second("SettingsSecondWindow.StartsOverTheFileAndSavesAChange",
                                       {{kSecondWindowVariable, "1"}});
        const auto ended = second.wait();
        ASSERT_TRUE(ended.has_value()) << ended.error();
        ASSERT_TRUE(ended->exited_normally() && ended->code == 0) << "the second window's run failed";

        update([](Settings& s) { s.strip_collapsed = true; });
        save_settings();

        Settings expected = users;
        expected.strip_collapsed = true;
        expected.distance_unit = DistanceUnit::MI;  // the second window's change
        auto on_disk = read_settings_record(read_text(file));
        ASSERT_TRUE(on_disk.has_value()) << on_disk.error();
        EXPECT_TRUE(on_disk->settings == expected) << "user " << on_disk->settings.user_name << ", locale "
                                                   << on_disk->settings.locale;
        EXPECT_TRUE(on_disk->not_chosen.empty()) << "every field holds a choice again";
        EXPECT_TRUE(get() == expected) << "user " << get().user_name << ", locale " << get().locale;
    }
    store().replace(Settings::defaults());
}

}  // namespace
