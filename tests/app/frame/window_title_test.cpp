// The window title composed from the open case, with English texts and UTC as the local zone.

#include "app/frame/window_title.hpp"

#include <gtest/gtest.h>

#include <string>

#include "i18n/messages.hpp"

namespace app {
namespace {

// Composes window titles through one wrapper with a fixed version, English texts and a UTC
// converter, so the expected strings depend on neither the machine's language nor its time zone.
// The table of case parts edits a fresh copy of one base case per row and compares the whole
// title, separators included. The remaining tests call the number grouping and the shortening on
// their own, and check that the texts come from the message catalogue once a locale is set.
const TitleTexts kEnglish{"unsaved draft", "saved", "unsaved", "Added on", "at"};

// Passed in place of a local-time converter. gmtime_r fills the caller's struct, so no static
// buffer is shared between calls.
std::tm utc(int64_t s) {
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm out{};
    gmtime_r(&t, &out);
    return out;
}

CurrentCase uno() {
    CurrentCase c;
    c.plate = "ABC1D23";
    c.model = "Uno";
    return c;
}

// The full version goes in, but the expected titles show just "4", the part before the first dot.
// A null case gives the draft title; dirty chooses between the saved and unsaved chips.
std::string title(const CurrentCase* c, bool dirty = false, bool debug = false) {
    return compose_window_title({.version = "4.0.0-beta.19", .debug = debug, .open_case = c, .drawing_dirty = dirty},
                                kEnglish, utc);
}

TEST(WindowTitle, WithoutACaseTheDraftIsNamed) {
    EXPECT_EQ(title(nullptr), "Quorvalen 4 - unsaved draft");
    // With no case open the dirty flag adds no chip; only the debug mark appears, right after the
    // version.
    EXPECT_EQ(title(nullptr, true, true), "Quorvalen 4 (DEBUG) - unsaved draft");
    EXPECT_EQ(compose_window_title({.version = "7"}, kEnglish, utc), "Quorvalen 7 - unsaved draft");
}

TEST(WindowTitle, CaseParts) {
    const std::string fifty(50, 'x');
    struct Case {
        const char* name;
        void (*edit)(CurrentCase&);
        std::string expected;
    };
    const Case cases[] = {
        {"the full example",
         [](CurrentCase& c) {
             // The outer blanks must vanish from the title while those between the words stay.
             c.problem_label = "  Engine misfires at idle ";
             // The seconds are dropped, not rounded: 14:07:59 shows as 14:07.
             c.created_at = "2025-03-05T14:07:59Z";
             c.km = 123456;
         },
         "Quorvalen 4 - Uno ABC1D23 - Engine misfires at idle, Added on 05/03/2025 at 14:07, 123.456 km (unsaved)"},
        {"a model of blanks is no model", [](CurrentCase& c) { c.model = " \t "; }, "Quorvalen 4 - ABC1D23 (unsaved)"},
        {"the symptom stands in for a missing label", [](CurrentCase& c) { c.symptom = "Noise"; },
         "Quorvalen 4 - Uno ABC1D23 - Noise (unsaved)"},
        {"a label of blanks hides the symptom",
         [](CurrentCase& c) {
             // The symptom is used when no label is set, not when the label looks empty. Three
             // blanks count as a label, so "Noise" stays hidden and the trimmed label adds
             // nothing.
             c.problem_label = "   ";
             c.symptom = "Noise";
         },
         "Quorvalen 4 - Uno ABC1D23 (unsaved)"},
        {"50 characters stay whole", [](CurrentCase& c) { c.problem_label = std::string(50, 'x'); },
         "Quorvalen 4 - Uno ABC1D23 - " + fifty + " (unsaved)"},
        {"51 characters are cut to 50 and marked",
         [](CurrentCase& c) { c.problem_label = std::string(46, 'x') + "    z"; },
         "Quorvalen 4 - Uno ABC1D23 - " + std::string(46, 'x') + "\u2026 (unsaved)"},
        {"characters are counted, not bytes",
         [](CurrentCase& c) {
             std::string s;
             // Each é takes two bytes, so a limit counted in bytes would already cut this text
             // after 25 characters.
             for (int i = 0; i < 50; ++i) s += "\xc3\xa9";  // 50 × é, 100 bytes
             c.problem_label = s;
         },
         [] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += "\xc3\xa9";
             return "Quorvalen 4 - Uno ABC1D23 - " + s + " (unsaved)";
         }()},
        {"a date that does not parse adds nothing; the distance follows the problem",
         [](CurrentCase& c) {
             // The day-first date is not the ISO form the other rows use, so the date part drops
             // out and the distance follows the problem directly.
             c.problem_label = "Noise";
             c.created_at = "05/03/2025";
             c.km = 1000000;
         },
         "Quorvalen 4 - Uno ABC1D23 - Noise, 1.000.000 km (unsaved)"},
        {"zero kilometres", [](CurrentCase& c) { c.km = 0; }, "Quorvalen 4 - Uno ABC1D23, 0 km (unsaved)"},
        {"miles", [](CurrentCase& c) {
             // Three digits need no separator. The unit changes the suffix only; the number is not
             // converted.
             c.km = 999;
             c.distance_unit = settings::DistanceUnit::MI;
         },
         "Quorvalen 4 - Uno ABC1D23, 999 mi (unsaved)"},
        {"a negative distance keeps its sign before the groups", [](CurrentCase& c) { c.km = -123456; },
         "Quorvalen 4 - Uno ABC1D23, -123.456 km (unsaved)"},
        {"the date in the local zone (here UTC), offset applied",
         [](CurrentCase& c) { c.created_at = "2025-12-31T23:30:00-03:00"; },
         "Quorvalen 4 - Uno ABC1D23, Added on 01/01/2026 at 02:30 (unsaved)"},
    };
    for (const auto& c : cases) {
        // A new case for each row keeps one row's edits out of the next.
        CurrentCase open = uno();
        c.edit(open);
        // The drawing is passed as dirty, which is why each expected title ends in the unsaved
        // chip.
        EXPECT_EQ(title(&open, true), c.expected) << c.name;
    }
}

TEST(WindowTitle, ChipFollowsTheSavedState) {
    const CurrentCase c = uno();
    EXPECT_EQ(title(&c, false), "Quorvalen 4 - Uno ABC1D23 (saved)");
    EXPECT_EQ(title(&c, true), "Quorvalen 4 - Uno ABC1D23 (unsaved)");
}

TEST(WindowTitle, DistanceGrouping) {
    EXPECT_EQ(group_thousands(1234), "1.234");
    EXPECT_EQ(group_thousands(123), "123");
    // The sign must not count as a digit, or a dot would land between it and the first group.
    EXPECT_EQ(group_thousands(-123), "-123");
    EXPECT_EQ(group_thousands(2147483647), "2.147.483.647");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int. The magnitude of this
    // value does not fit one either, so it tests the sign handling at its limit.
    EXPECT_EQ(group_thousands(-2147483647 - 1), "-2.147.483.648");
}

TEST(WindowTitle, ShortTextsAreNeverShortened) {
    // Under 16 bytes nothing is counted; the rule only guards long texts.
    EXPECT_EQ(shorten_problem("short"), "short");
}

TEST(WindowTitle, TextsComeFromTheCatalogue) {
    // Set before the texts are read, so the result does not hang on the locale an earlier test
    // left behind.
    i18n::messages::set_locale("en");
    const TitleTexts t = TitleTexts::current();
    EXPECT_EQ(t.draft, "unsaved draft");
    EXPECT_EQ(t.chip_unsaved, "unsaved");
}

}  // namespace
}  // namespace app
