/*
 * Tests how the settings record is written as JSON and read back, and which texts the reader
 * refuses. Two records feed the write tests: the defaults, compared character by character with
 * `defaults.json`, and all_changed, whose values need escapes or sit at number limits. The read
 * tests mostly start from that same data file, change one spot or drop one member, and look at the
 * resulting record or error text. The data file has to keep its two-space layout, because the
 * edits search for exact pieces of it. The last test covers enum names, codes and display texts.
 */
#include "settings/settings_json.hpp"

#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using namespace settings;

// Opens in binary mode so that line ends reach the tests unchanged; text mode on some platforms
// turns CRLF into LF and would hide a difference. A file that can't be opened gives an empty
// string here, not an error.
std::string read_data(const char* name) {
    std::ifstream in(std::string(QRV_TEST_DATA_DIR) + "/settings/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the one occurrence of `from` in `text` (the test fails when it is not there once).
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    // The second search starts one past the first hit, so it finds any further occurrence. When
    // there is no first hit, `at + 1` wraps round to 0, the whole text is searched again, and only
    // the first expectation fails.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    // EXPECT_ macros let the function run on, and std::string::replace throws for a position
    // beyond the end, so a piece that wasn't found must skip the edit.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A record with every field away from its default.
Settings all_changed() {
    // A field added to the record needs a line here as well. Left at its default, it could be
    // dropped by the writer or the reader and the round trip would still compare equal.
    Settings s;
    s.atmospheric_pressure = 101.0;
    s.pressure_unit = PressureUnit::MILLIBAR;
    s.distance_unit = DistanceUnit::MI;
    // Covers each kind of character the writer treats in its own way: two- and three-byte UTF-8,
    // which stays as it is, and a quote, a backslash, a newline and a control character, which
    // need escapes.
    s.user_name = "Jo\xC3\xA3o \"Z\\\" \xE2\x9C\x93\n\x01";
    s.background_transparency_perc = 0;
    s.primary_rulers_color = {1, 2, 3, 4};
    s.secondary_rulers_color = {0, 0, 0, 0};
    s.primary_reluctor_wheel_markers_color = {255, 255, 255, 255};
    s.intermediate_reluctor_wheel_markers_color = {9, 8, 7, 6};
    // From here the colours differ both between fields and between channels, so two fields or two
    // channels exchanged on the way out or in would show up in the comparison.
    s.default_element_color = {10, 20, 30, 40};
    s.default_arrow_color = {11, 21, 31, 41};
    s.default_circle_color = {12, 22, 32, 42};
    s.default_text_color = {13, 23, 33, 43};
    s.circles_color = {14, 24, 34, 44};
    s.text_color = {15, 25, 35, 45};
    s.arrows_color = {16, 26, 36, 46};
    s.text_size = 65535;
    s.arrows_size = 1;
    s.ask_language_on_start = false;
    s.locale = "pt_BR";
    s.logo_base64 = "iVBORw0KGgo=";
    s.logo_max_width = 4294967295u;
    s.logo_max_height = 0;
    // The lowest 32-bit value is built by subtraction because 2147483648 on its own doesn't fit a
    // 32-bit int, and the minus sign is applied only after the literal has its type.
    s.logo_position_x = -2147483647 - 1;
    s.logo_position_y = 2147483647;
    s.last_save_directory = "/home/jos\xC3\xA9/captures";
    s.update_gif = false;
    s.transducer_type = std::nullopt;
    s.show_waves_animation_help_message = false;
    s.pw_color_power = Rgba8{1, 1, 1, 1};
    s.pw_color_exhaust = Rgba8{2, 2, 2, 2};
    s.pw_color_intake = Rgba8{3, 3, 3, 3};
    s.pw_color_compression = Rgba8{4, 4, 4, 4};
    s.recording_fps = 255;
    s.recording_max_duration_minutes = 60;
    s.recording_quality_preset = RecordingQualityPreset::High;
    s.recording_hw_accel = false;
    s.force_software_renderer = true;
    s.recording_overlay_capturable = true;
    // The largest unsigned 64-bit number. It would not survive a detour through a double, which
    // holds whole numbers exactly only up to 2^53, nor one through a signed 64-bit integer.
    s.storage_used_bytes = 18446744073709551615ull;
    s.storage_quota_bytes = 0;
    s.video_cache_cap_bytes = 53687091200ull;
    s.seen_announcement_ids = {"a-1", "b-2"};
    s.acted_announcement_ids = {"\xC3\xA9"};
    // Seconds since 1970 in UTC, then nanoseconds: 1717236000 is 2024-06-01T10:00:00Z and
    // 123000000 ns adds .123.
    s.last_announcement_check = util::UtcDateTime{1717236000, 123000000};
    s.dismissed_update_version = "2.4.1-beta.3";
    // A time before 1970. The nanoseconds count forward from the second even when it is negative,
    // so -1 s plus 999999999 ns is one nanosecond before the epoch,
    // 1969-12-31T23:59:59.999999999Z.
    s.last_update_check = util::UtcDateTime{-1, 999999999};
    s.beta_updates = true;
    s.garage_sort = GarageSort::Plate;
    s.garage_sort_dir = SortDir::Desc;
    s.problem_sort = ProblemSort::UpdatedAt;
    s.problem_sort_dir = SortDir::Desc;
    s.strip_collapsed = true;
    s.case_storage_mode = CaseStorageMode::LocalOnly;
    return s;
}

TEST(SettingsJson, DefaultsWriteTheExactText) {
    const std::string expected = read_data("defaults.json");
    // A data file that is missing reads as empty, so the test stops here with that cause instead
    // of reporting a mismatch over the whole text.
    ASSERT_FALSE(expected.empty());
    const std::string text = write_settings_json(Settings::defaults());
    EXPECT_EQ(text, expected);
    // Comparing with the data file would not catch carriage returns present on both sides, so
    // their absence is checked separately. The next line fixes that no newline follows the closing
    // brace.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    EXPECT_TRUE(text.starts_with("{\n  \"atmospheric_pressure\": 102.3,\n  \"pressure_unit\": \"KPA\",\n"));
}

TEST(SettingsJson, ChangedRecordWritesValueForms) {
    const std::string text = write_settings_json(all_changed());
    // Each piece starts at the newline and indent before the key and runs through the comma after
    // the value, so a longer number or another nesting depth doesn't match. The last one ends in
    // the closing brace instead: case_storage_mode is the final member when no list of unchosen
    // fields is written.
    const char* fragments[] = {
        "\n  \"atmospheric_pressure\": 101.0,\n",
        "\n  \"user_name\": \"Jo\xC3\xA3o \\\"Z\\\\\\\" \xE2\x9C\x93\\n\\u0001\",\n",
        "\n  \"primary_rulers_color\": [\n    1,\n    2,\n    3,\n    4\n  ],\n",
        "\n  \"logo_position_x\": -2147483648,\n",
        "\n  \"logo_max_width\": 4294967295,\n",
        "\n  \"transducer_type\": null,\n",
        "\n  \"pw_color_intake\": [\n    3,\n    3,\n    3,\n    3\n  ],\n",
        "\n  \"storage_used_bytes\": 18446744073709551615,\n",
        "\n  \"seen_announcement_ids\": [\n    \"a-1\",\n    \"b-2\"\n  ],\n",
        "\n  \"last_announcement_check\": \"2024-06-01T10:00:00.123Z\",\n",
        "\n  \"last_update_check\": \"1969-12-31T23:59:59.999999999Z\",\n",
        "\n  \"case_storage_mode\": \"LocalOnly\"\n}",
    };
    for (const char* f : fragments) EXPECT_NE(text.find(f), std::string::npos) << f;
}

TEST(SettingsJson, RoundTrips) {
    // The third record empties optional fields that all_changed fills, so both states of each of
    // these go through the round trip.
    Settings nulls = all_changed();
    nulls.case_storage_mode.reset();
    nulls.logo_base64.reset();
    nulls.pw_color_power.reset();
    nulls.last_update_check.reset();
    nulls.storage_used_bytes.reset();
    const Settings records[] = {Settings::defaults(), all_changed(), nulls};
    for (const Settings& s : records) {
        auto back = read_settings_json(write_settings_json(s));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_TRUE(*back == s);
    }
}

// The fields whose values no one chose are listed after the record, in file order, and read back
// as such; a list in another form, or a name of no field, costs the file nothing.
TEST(SettingsJson, FieldsNoOneChoseAreListedAfterTheRecord) {
    const Settings s = all_changed();
    // The keys are passed as locale, user_name but expected in the text as user_name, locale: the
    // order comes from the record, not from the caller.
    const std::string text = write_settings_json(s, {"locale", "user_name"});
    EXPECT_TRUE(text.ends_with(",\n  \"keys_not_chosen\": [\n    \"user_name\",\n    \"locale\"\n  ]\n}")) << text;
    auto back = read_settings_record(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(back->settings == s);
    EXPECT_EQ(back->not_chosen, (FieldKeys{"user_name", "locale"}));
    // A key on the list is not reported by names(), while pressure_unit, present in the file and
    // not listed, is.
    EXPECT_FALSE(back->names("locale"));
    EXPECT_TRUE(back->names("pressure_unit"));

    const std::string base = read_data("defaults.json");
    // Puts the list in as the new last member. This relies on the closing brace being the only one
    // in the default text that stands at the start of a line; replaced fails the test otherwise.
    const auto with_list = [&](const std::string& list) {
        return replaced(base, "\n}", ",\n  \"keys_not_chosen\": " + list + "\n}");
    };
    struct Case {
        const char* name;
        std::string text;
        FieldKeys not_chosen;
    };
    // In the last case the number, the null, the nested list, the unknown name and the wrongly
    // cased `Locale` are dropped one by one, while the valid keys around them still count.
    const Case cases[] = {
        {"none listed", base, {}},
        {"an empty list", with_list("[]"), {}},
        {"a text, not a list", with_list("\"locale\""), {}},
        {"other values and names among the keys",
         with_list("[\"locale\", 3, null, [\"user_name\"], \"no_such_field\", \"Locale\", \"text_size\"]"),
         {"text_size", "locale"}},
    };
    for (const Case& c : cases) {
        auto r = read_settings_record(c.text);
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
        EXPECT_TRUE(r->settings == Settings::defaults()) << c.name;
        EXPECT_EQ(r->not_chosen, c.not_chosen) << c.name;
    }
}

TEST(SettingsJson, NonFinitePressureStillWritesALoadableFile) {
    // JSON has no form for NaN or infinity. The reader refuses a file whose pressure is null or
    // missing, so the writer has to put a usable number in its place, and 102.3, the default, is
    // what comes back.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Settings s = all_changed();
        s.atmospheric_pressure = bad;
        auto back = read_settings_json(write_settings_json(s));
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->atmospheric_pressure, 102.3);
        EXPECT_EQ(back->user_name, s.user_name);  // the rest of the record survives
    }
}

TEST(SettingsJson, AcceptedVariations) {
    const std::string base = read_data("defaults.json");
    struct Case {
        const char* name;
        std::string text;
        // A plain function pointer is enough because the lambdas capture nothing. An ASSERT_
        // inside one leaves only that lambda, and the loop goes on with the next case.
        void (*check)(const Settings&);
    };
    // Unknown keys may repeat, at the top or deeper down, whereas a known key given twice rejects
    // the file. The compact text in the last case holds exactly the keys listed as required in
    // MissingKeysTakeTheirDefaults, so a new required key must be added to it too.
    const Case cases[] = {
        {"unknown keys skipped", replaced(base, "{\n", "{\"later\": {\"x\": [1, 2.5, null]}, \"KPA\": 1,\n"),
         [](const Settings& s) { EXPECT_EQ(s, Settings::defaults()); }},
        {"unknown key repeated", replaced(base, "{\n", "{\"later\": 1, \"later\": [2, {\"a\": 1, \"a\": 2}],\n"),
         [](const Settings& s) { EXPECT_EQ(s, Settings::defaults()); }},
        {"integer pressure", replaced(base, "102.3", "101"),
         [](const Settings& s) { EXPECT_EQ(s.atmospheric_pressure, 101.0); }},
        {"exponent pressure", replaced(base, "102.3", "1.023E2"),
         [](const Settings& s) { EXPECT_EQ(s.atmospheric_pressure, 102.3); }},
        {"offset normalised",
         replaced(base, "\"last_update_check\": null", "\"last_update_check\": \"2024-06-01T12:00:00+02:00\""),
         [](const Settings& s) {
             ASSERT_TRUE(s.last_update_check.has_value());
             // 12:00 at +02:00 is 10:00 in UTC. The offset isn't kept, so the time is written back
             // with Z, and without a fraction because the nanoseconds are zero.
             EXPECT_NE(write_settings_json(s).find("\"last_update_check\": \"2024-06-01T10:00:00Z\""),
                       std::string::npos);
         }},
        {"members in any order, compact, CRLF",
         "\r\n {\"locale\":\"es\",\"atmospheric_pressure\":14.7,\"pressure_unit\":\"PSI\",\"user_name\":\"\\u00e9\\ud83d\\ude00\","
         "\"background_transparency_perc\":99,\"primary_rulers_color\":[0,0,0,0],\"secondary_rulers_color\":[0,0,0,0],"
         "\"primary_reluctor_wheel_markers_color\":[0,0,0,0],\"intermediate_reluctor_wheel_markers_color\":[0,0,0,0],"
         "\"ask_language_on_start\":false,\"logo_max_width\":1,\"logo_max_height\":2,\"logo_position_x\":-3,"
         "\"logo_position_y\":4,\"update_gif\":false,\"show_waves_animation_help_message\":false}\r\n\t ",
         [](const Settings& s) {
             EXPECT_EQ(s.locale, "es");
             EXPECT_EQ(s.pressure_unit, PressureUnit::PSI);
             EXPECT_EQ(s.user_name, "\xC3\xA9\xF0\x9F\x98\x80");
             EXPECT_EQ(s.logo_position_x, -3);
         }},
    };
    for (const auto& c : cases) {
        auto r = read_settings_json(c.text);
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
        c.check(*r);
    }
}

TEST(SettingsJson, MissingKeysTakeTheirDefaults) {
    const std::string base = read_data("defaults.json");
    // Drops the member `key` (with its comma) from the default text.
    auto without = [&](std::string_view key) {
        std::string text = base;
        // `at` is the newline before the key, so that erasing from there removes the member's
        // whole line and leaves the comma of the member before it.
        const size_t at = text.find(fmt::format("\n  \"{}\":", key));
        EXPECT_NE(at, std::string::npos) << key;
        // Finds the comma before the next top-level key. Array elements are indented by four
        // spaces, so the commas inside a colour don't match and the whole array goes with its key.
        const size_t end = text.find(",\n  \"", at + 1);
        if (end != std::string::npos) {
            text.erase(at, end + 1 - at);
        } else {  // the last member: drop the comma before it
            // Nothing follows the last member, so the comma before it, at `at - 1`, must go as
            // well; left in place it would be a trailing comma, which the reader refuses as
            // invalid JSON.
            text.erase(at - 1, text.find("\n}", at) - (at - 1));
        }
        return text;
    };
    struct Case {
        const char* key;
        bool (*check)(const Settings&);
    };
    // The value for a missing key need not equal the one in Settings::defaults(): the default
    // record writes transducer_type as "ZXQ", yet a file without that key reads as no transducer.
    // Keep the two sets of values apart when changing either.
    const Case cases[] = {
        {"transducer_type", [](const Settings& s) { return !s.transducer_type.has_value(); }},
        {"text_size", [](const Settings& s) { return s.text_size == 0; }},
        {"arrows_size", [](const Settings& s) { return s.arrows_size == 0; }},
        {"circles_color", [](const Settings& s) { return s.circles_color == Rgba8{0, 0, 0, 0}; }},
        {"text_color", [](const Settings& s) { return s.text_color == Rgba8{0, 0, 0, 0}; }},
        {"arrows_color", [](const Settings& s) { return s.arrows_color == Rgba8{0, 0, 0, 0}; }},
        {"default_text_color", [](const Settings& s) { return s.default_text_color == Rgba8{255, 255, 0, 255}; }},
        {"distance_unit", [](const Settings& s) { return s.distance_unit == DistanceUnit::KM; }},
        {"video_cache_cap_bytes", [](const Settings& s) { return s.video_cache_cap_bytes == 2147483648ull; }},
        {"recording_fps", [](const Settings& s) { return s.recording_fps == 30; }},
        {"recording_hw_accel", [](const Settings& s) { return s.recording_hw_accel; }},
        {"seen_announcement_ids", [](const Settings& s) { return s.seen_announcement_ids.empty(); }},
        {"garage_sort", [](const Settings& s) { return s.garage_sort == GarageSort::CreatedAt; }},
        {"case_storage_mode", [](const Settings& s) { return !s.case_storage_mode.has_value(); }},
    };
    for (const auto& c : cases) {
        auto r = read_settings_json(without(c.key));
        ASSERT_TRUE(r.has_value()) << c.key << ": " << r.error();
        EXPECT_TRUE(c.check(*r)) << c.key;
    }

    // Every required key rejects the file when it is missing.
    const char* required[] = {"atmospheric_pressure", "pressure_unit", "user_name", "background_transparency_perc",
                              "primary_rulers_color", "secondary_rulers_color",
                              "primary_reluctor_wheel_markers_color", "intermediate_reluctor_wheel_markers_color",
                              "ask_language_on_start", "locale", "logo_max_width", "logo_max_height",
                              "logo_position_x", "logo_position_y", "update_gif",
                              "show_waves_animation_help_message"};
    for (const char* key : required) {
        auto r = read_settings_json(without(key));
        ASSERT_FALSE(r.has_value()) << key;
        // Compares the complete message, so the key named must be the one removed and the wording
        // is fixed as well.
        EXPECT_EQ(r.error(), fmt::format("settings: missing key \"{}\"", key));
    }
}

TEST(SettingsJson, RejectsTheWholeFile) {
    const std::string base = read_data("defaults.json");
    struct Case {
        const char* name;
        // Each text is the default file with one thing wrong, or a text broken as a whole, so a
        // refusal can be traced to that single cause.
        std::string text;
        const char* error;  // a part of the error text
    };
    // Integers are judged by how they are written: 30.0 and 3e1 equal 30 but are refused, although
    // the pressure may be given as 101. Range cases sit just past a limit where it matters: 256
    // for a byte, 2147483648 and -2147483649 for signed 32 bits, 18446744073709551616 for unsigned
    // 64 bits. A key in another case counts as unknown and is skipped, so the error reports
    // `locale` as missing.
    const Case cases[] = {
        {"unit in display form", replaced(base, "\"KPA\"", "\"kPa\""), "pressure_unit: unknown variant \"kPa\""},
        {"enum as object", replaced(base, "\"KPA\"", "{\"KPA\": null}"), "pressure_unit: expected a string"},
        {"fps 300", replaced(base, "\"recording_fps\": 30", "\"recording_fps\": 300"), "recording_fps: integer 300 out of range"},
        {"fps 30.0", replaced(base, "\"recording_fps\": 30", "\"recording_fps\": 30.0"), "recording_fps: expected an integer"},
        {"fps 3e1", replaced(base, "\"recording_fps\": 30", "\"recording_fps\": 3e1"), "recording_fps: expected an integer"},
        {"fps negative", replaced(base, "\"recording_fps\": 30", "\"recording_fps\": -1"), "recording_fps: integer -1"},
        {"fps null", replaced(base, "\"recording_fps\": 30", "\"recording_fps\": null"), "recording_fps: expected an integer, found null"},
        {"colour of three", replaced(base, "[\n    50,\n    155,\n    255,\n    255\n  ]", "[50, 155, 255]"),
         "primary_reluctor_wheel_markers_color: expected an array of four integers"},
        {"colour of five", replaced(base, "[\n    50,\n    155,\n    255,\n    255\n  ]", "[50, 155, 255, 255, 1]"),
         "expected an array of four integers"},
        {"colour channel 256", replaced(base, "[\n    50,\n    155,\n    255,\n    255\n  ]", "[50, 155, 256, 255]"),
         "integer 256 out of range [0, 255]"},
        {"colour channel float", replaced(base, "[\n    50,\n    155,\n    255,\n    255\n  ]", "[50, 155, 255.0, 255]"),
         "expected an integer"},
        {"colour as object", replaced(base, "[\n    50,\n    155,\n    255,\n    255\n  ]", "{\"r\": 50}"),
         "expected an array of four integers"},
        {"key twice", replaced(base, "\"locale\": \"en\",", "\"locale\": \"en\",\n  \"locale\": \"en\","),
         "duplicate field `locale`"},
        {"key in another case", replaced(base, "\"locale\"", "\"Locale\""), "missing key \"locale\""},
        {"empty file", "", "invalid JSON"},
        {"only white space", " \n", "invalid JSON"},
        {"byte order mark", "\xEF\xBB\xBF" + base, "byte order mark"},
        {"text after the brace", base + "\n}", "unexpected text after the value"},
        {"second object", base + base, "unexpected text after the value"},
        {"top-level array", "[" + base + "]", "expected an object"},
        {"truncated", base.substr(0, base.size() / 2), "invalid JSON"},
        {"pressure as text", replaced(base, "102.3", "\"102.3\""), "atmospheric_pressure: expected a number"},
        {"pressure overflows", replaced(base, "102.3", "1e999"), "invalid JSON"},
        {"pressure null", replaced(base, "102.3", "null"), "atmospheric_pressure"},
        {"user name null", replaced(base, "\"user_name\": \"\"", "\"user_name\": null"), "user_name: expected a string"},
        {"bool as integer", replaced(base, "\"update_gif\": true", "\"update_gif\": 1"), "update_gif: expected a boolean"},
        {"bool as text", replaced(base, "\"update_gif\": true", "\"update_gif\": \"true\""), "update_gif"},
        {"transparency 256", replaced(base, "\"background_transparency_perc\": 70", "\"background_transparency_perc\": 256"),
         "background_transparency_perc: integer 256 out of range"},
        {"logo x beyond i32", replaced(base, "\"logo_position_x\": 300", "\"logo_position_x\": 2147483648"),
         "logo_position_x: integer 2147483648 out of range"},
        {"logo x below i32", replaced(base, "\"logo_position_x\": 300", "\"logo_position_x\": -2147483649"),
         "logo_position_x"},
        {"width negative", replaced(base, "\"logo_max_width\": 200", "\"logo_max_width\": -1"), "logo_max_width"},
        {"cache cap beyond u64", replaced(base, "2147483648", "18446744073709551616"), "video_cache_cap_bytes"},
        {"unknown transducer", replaced(base, "\"ZXQ\"", "\"XYZ\""), "transducer_type: unknown variant"},
        {"transducer lower case", replaced(base, "\"ZXQ\"", "\"zxq\""), "transducer_type"},
        {"list with a number", replaced(base, "\"seen_announcement_ids\": []", "\"seen_announcement_ids\": [\"a\", 1]"),
         "seen_announcement_ids: expected a string"},
        {"list null", replaced(base, "\"seen_announcement_ids\": []", "\"seen_announcement_ids\": null"),
         "seen_announcement_ids: expected an array of strings"},
        {"bad date", replaced(base, "\"last_update_check\": null", "\"last_update_check\": \"2024-02-30T00:00:00Z\""),
         "last_update_check: invalid date-time"},
        {"date without offset", replaced(base, "\"last_update_check\": null", "\"last_update_check\": \"2024-02-01T00:00:00\""),
         "last_update_check: invalid date-time"},
        {"date as number", replaced(base, "\"last_update_check\": null", "\"last_update_check\": 1717236000"),
         "last_update_check: expected a string"},
        {"storage mode unknown", replaced(base, "\"case_storage_mode\": null", "\"case_storage_mode\": \"Cloud\""),
         "case_storage_mode: unknown variant"},
        {"trailing comma", replaced(base, "\"case_storage_mode\": null", "\"case_storage_mode\": null,"), "invalid JSON"},
        {"comment", replaced(base, "{\n", "{ // settings\n"), "invalid JSON"},
        {"bad UTF-8 in a string", replaced(base, "\"user_name\": \"\"", "\"user_name\": \"\xFF\""), "invalid JSON"},
    };
    for (const auto& c : cases) {
        auto r = read_settings_json(c.text);
        // Has to stop the test, because error() may only be called on a result that holds no
        // value.
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_NE(r.error().find(c.error), std::string::npos) << c.name << ": " << r.error();
    }
}

// Three kinds of text belong to an enum value and must not be mixed: the name stored in the file,
// such as MILLIBAR, the symbol shown to the user, such as mbar, and the message id used to look up
// a label. Stored names match by exact case, so "asc" gives no value.
TEST(SettingsEnums, NamesAndCodes) {
    EXPECT_EQ(enum_name(PressureUnit::MILLIBAR), "MILLIBAR");
    EXPECT_EQ(enum_from_name<TransducerType>("LT26"), TransducerType::LT26);
    // Fixes the numeric code, so inserting or reordering enumerators ahead of this one makes the
    // test fail.
    EXPECT_EQ(static_cast<int>(TransducerType::LT26), 5);
    EXPECT_EQ(enum_from_name<SortDir>("asc"), std::nullopt);
    EXPECT_EQ(pressure_unit_symbol(PressureUnit::MILLIBAR), "mbar");
    EXPECT_EQ(message_id(GarageSort::Plate), "garage-sort-plate");
    // The id is not simply the variant name in lower case with hyphens: LocalOnly maps to
    // `case-storage-local`.
    EXPECT_EQ(message_id(CaseStorageMode::LocalOnly), "case-storage-local");
}

}  // namespace
