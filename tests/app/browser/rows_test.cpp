// The browser's display rows: titles, details, search keys, problem and diagnostic order, the
// odometer text and the relative and absolute dates in local time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/browser/dates.hpp"
#include "app/browser/rows.hpp"
#include "i18n/messages.hpp"

namespace {

// Runs a test in one time zone and in English, and puts both back afterwards.
class BrowserRows : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before zone() runs, since setenv may invalidate the pointer getenv
        // returned. An empty saved_ means TZ was not set at all.
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        i18n::messages::set_locale("en");
        zone("America/Sao_Paulo");  // UTC-3, no daylight saving since 2019
    }
    void TearDown() override {
        // Unset and empty are different settings of TZ, so a variable that was absent is removed
        // again rather than set to an empty text.
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Makes the C library read TZ again; changing the environment alone need not affect later
        // local-time conversions in this process.
        tzset();
        i18n::messages::set_locale("en");
    }
    static void zone(const char* name) {
        setenv("TZ", name, 1);
        tzset();
    }
    // Dereferences the parse result unchecked, so pass only valid RFC 3339 text.
    static util::UtcDateTime at(const char* rfc3339) { return *util::parse_rfc3339(rfc3339); }

    std::optional<std::string> saved_;
};

cases::VehicleSummary vehicle(std::optional<std::string> plate, std::optional<std::string> make,
                              std::optional<std::string> model, std::optional<std::string> owner, uint32_t problems) {
    cases::VehicleSummary v;
    v.external_id = "v1";
    v.plate = std::move(plate);
    v.vehicle_make = std::move(make);
    v.vehicle_model = std::move(model);
    v.owner_name = std::move(owner);
    v.problem_count = problems;
    return v;
}

TEST_F(BrowserRows, VehicleRowsComposeTitleDetailsAndSearchKey) {
    // The key joins plate, plate without its hyphen, make, model and owner with single spaces, in
    // lower case. A missing field keeps its separator: a plate alone ends in three spaces. An
    // empty make still counts as present in the title, hence the two spaces before "Uno", while a
    // blank owner is left out of the details.
    struct Case {
        cases::VehicleSummary in;
        std::string title, details, key;
    } cases[] = {
        {vehicle("ABC1D23", std::nullopt, std::nullopt, std::nullopt, 3), "ABC1D23", "3 problem(s)",
         "abc1d23 abc1d23   "},
        {vehicle("abc-1d23", "Fiat", std::nullopt, "Ana", 1), "abc-1d23 \u00B7 Fiat", "Ana \u00B7 1 problem(s)",
         "abc-1d23 abc1d23 fiat  ana"},
        {vehicle("XYZ", "", "Uno", "  ", 0), "XYZ \u00B7  Uno", "0 problem(s)", "xyz xyz  uno   "},
        // Full lower-casing: the capital sharp s and the dotted capital I.
        {vehicle("K1", "\u1E9E", std::nullopt, "\u0130LKA", 2), "K1 \u00B7 \u1E9E", "\u0130LKA \u00B7 2 problem(s)",
         "k1 k1 \u00DF  i\u0307lka"},
    };
    for (auto& c : cases) {
        auto rows = app::vehicle_rows({c.in});
        // Must stop the test on failure, because the lines below index the first row.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].title, c.title);
        EXPECT_EQ(rows[0].details, c.details);
        EXPECT_EQ(rows[0].search_key, c.key);
    }
}

TEST_F(BrowserRows, RelativeDatesCountCalendarDaysInLocalTime) {
    // Noon local time on 12 March. Days are counted by local date, not by elapsed hours: 21:00Z on
    // the 10th is 18:00 local, 42 hours earlier, yet reads as 2 days ago. Six days back is still
    // relative; seven days back, or a future day, gets the written date.
    const auto now = at("2024-03-12T12:00:00-03:00");
    struct Case {
        const char* date;
        const char* expected;
    } cases[] = {
        {"2024-03-12T08:05:00-03:00", "today at 08:05"},
        {"2024-03-12T02:50:00Z", "yesterday at 23:50"},  // 23:50 local the day before
        {"2024-03-10T21:00:00Z", "2 days ago at 18:00"},
        {"2024-03-06T10:00:00-03:00", "6 days ago at 10:00"},
        {"2024-03-05T10:00:00-03:00", "05/03/2024 at 10:00"},
        {"2024-03-13T10:00:00-03:00", "13/03/2024 at 10:00"},  // tomorrow
    };
    for (const auto& c : cases) EXPECT_EQ(app::relative_date_time(c.date, now), c.expected) << c.date;
    // Text that is not a timestamp gives no value instead of some fallback wording.
    EXPECT_FALSE(app::relative_date_time("yesterday", now));
    // 17:05Z is 14:05 at UTC-3; the absolute form has no word between date and time.
    EXPECT_EQ(app::absolute_date_time("2024-03-05T17:05:00Z"), "05/03/2024 14:05");
}

TEST_F(BrowserRows, RelativeDatesInEveryLanguage) {
    const auto now = at("2024-03-12T12:00:00-03:00");
    struct Case {
        const char* tag;
        const char* today;
        const char* days;
    } cases[] = {
        {"en", "today at 08:05", "3 days ago at 08:05"},
        {"pt_BR", "hoje às 08:05", "há 3 dias às 08:05"},
    };
    for (const auto& c : cases) {
        // The locale is shared by the whole process, so it outlasts the loop until TearDown
        // returns it to English.
        i18n::messages::set_locale(c.tag);
        EXPECT_EQ(app::relative_date_time("2024-03-12T08:05:00-03:00", now), c.today) << c.tag;
        EXPECT_EQ(app::relative_date_time("2024-03-09T08:05:00-03:00", now), c.days) << c.tag;
    }
    // For these languages the exact wording is left open; the day count and the closing time are
    // what must survive translation.
    for (const char* tag : {"es", "it"}) {
        i18n::messages::set_locale(tag);
        const auto text = app::relative_date_time("2024-03-09T08:05:00-03:00", now);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find('3'), std::string::npos) << tag;
        EXPECT_EQ(text->find("???"), std::string::npos) << tag;
        EXPECT_TRUE(text->ends_with(" 08:05")) << tag;
    }
}

TEST_F(BrowserRows, OdometerTextGroupsDigitsWithUnitAndSign) {
    // Thousands are grouped with dots even though the locale is English. The unit is trimmed and
    // compared without regard to case, and a missing one means km.
    struct Case {
        int32_t km;
        std::optional<std::string> unit;
        const char* expected;
    } cases[] = {
        {0, std::nullopt, "0 km"},
        {12345, "MI", "12.345 mi"},
        {12345, " mi ", "12.345 mi"},  // lower-case miles are miles
        {12345, "KM", "12.345 km"},
        {-500, std::nullopt, "-500 km"},
        {1234567, std::nullopt, "1.234.567 km"},
        {std::numeric_limits<int32_t>::min(), std::nullopt, "-2.147.483.648 km"},
    };
    // The smallest int32_t has no positive counterpart in its own type, so the sign cannot be
    // split off by negating it there; the last case expects all ten digits.
    for (const auto& c : cases) EXPECT_EQ(app::odometer_text(c.km, c.unit), c.expected) << c.km;
}

cases::DiagnosticSummary diagnostic(std::string id, std::optional<std::string> created,
                                    std::optional<std::string> saved) {
    cases::DiagnosticSummary d;
    d.external_id = std::move(id);
    d.created_at = std::move(created);
    d.saved_at = std::move(saved);
    return d;
}

cases::ProblemView problem(std::string id, std::optional<std::string> created) {
    cases::ProblemView p;
    p.external_id = std::move(id);
    p.created_at = std::move(created);
    return p;
}

TEST_F(BrowserRows, ProblemRowsOrderByCreationAndTakeTheLatestSaveByInstant) {
    cases::VehicleDetail v;
    v.external_id = "veh";
    // Given out of order on purpose. 07:00-03:00 and 10:00Z are one instant, so p-a and p-b tie on
    // time and the id must decide, although p-b comes first here.
    v.problems = {problem("p-undated", std::nullopt), problem("p-b", "2024-03-01T10:00:00Z"),
                  problem("p-a", "2024-03-01T07:00:00-03:00"), problem("p-early", "2024-02-01T10:00:00Z")};
    // An empty label is kept as it is; a label never set, as on the other problems, becomes "(no
    // label)".
    v.problems[0].label = "";
    v.problems[1].status = "resolved";
    v.problems[1].resolution_notes = "  fixed \n";
    // 09:00-03:00 is 12:00Z: later in time although its text is smaller.
    v.problems[1].diagnostics = {diagnostic("d2", std::nullopt, "2024-03-05T10:00:00Z"),
                                 diagnostic("d1", "2024-03-02T10:00:00Z", "2024-03-05T09:00:00-03:00"),
                                 diagnostic("d0", "2024-03-02T10:00:00Z", "not a date")};
    v.problems[1].diagnostics[0].conclusion = "  \t ";
    v.problems[1].diagnostics[1].scanner_codes = " P0300 ";
    v.problems[1].diagnostics[1].vehicle_km = 1500;
    // The reference time is 09:00 local on 6 March, which makes a save on 5 March "yesterday".
    const auto rows = app::problem_rows(v, at("2024-03-06T12:00:00Z")).rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, "p-early");
    EXPECT_EQ(rows[1].id, "p-a");  // same instant as p-b, smaller id
    EXPECT_EQ(rows[2].id, "p-b");
    EXPECT_EQ(rows[3].id, "p-undated");
    // The undated problem carries the marker key, and its row must come after the dated ones.
    EXPECT_EQ(rows[3].created_ts, ui::kNoTimeKey);
    EXPECT_EQ(rows[3].label, "");
    EXPECT_EQ(rows[0].label, "(no label)");
    EXPECT_EQ(rows[0].status, "open");
    EXPECT_EQ(rows[0].last_saved_rel, "");
    // 2024-03-01T10:00:00Z in microseconds since the Unix epoch: 1709287200 seconds times a
    // million.
    EXPECT_EQ(rows[1].created_ts, 1709287200'000'000);

    const ui::ProblemRow& p = rows[2];
    EXPECT_EQ(p.resolution, "fixed");
    // The problem's last save comes from its diagnostics: d1 at 12:00Z beats d2 at 10:00Z, which
    // is 07:00 local. Comparing the texts would have picked d2. The unreadable date of d0 is
    // passed over without spoiling the result.
    EXPECT_EQ(p.last_saved_abs, "05/03/2024 09:00");
    EXPECT_EQ(p.last_saved_rel, "yesterday at 09:00");
    EXPECT_EQ(p.added_text, "Added on 01/03/2024 07:00");
    ASSERT_EQ(p.diagnostics.size(), 3u);
    // d0 and d1 share a creation time, so the smaller id goes first, the reverse of the order they
    // were given in.
    EXPECT_EQ(p.diagnostics[0].id, "d0");
    EXPECT_EQ(p.diagnostics[1].id, "d1");
    EXPECT_EQ(p.diagnostics[2].id, "d2");  // no creation date: last
    EXPECT_EQ(p.diagnostics[0].saved_rel, "");
    EXPECT_EQ(p.diagnostics[1].scanner_codes, "P0300");
    EXPECT_EQ(p.diagnostics[1].km_text, "1.500 km");
    // A conclusion of nothing but spaces and tabs is trimmed down to an empty text.
    EXPECT_EQ(p.diagnostics[2].conclusion, "");
}

}  // namespace
