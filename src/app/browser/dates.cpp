/*
 * Turns RFC 3339 texts into sort keys and display strings. Both display functions parse the text
 * to UTC seconds, convert those to local time and format the result, giving none if either step
 * fails. The relative form converts `now` the same way and compares the two calendar dates as day
 * numbers.
 */
#include "app/browser/dates.hpp"

#include <ctime>
#include <limits>

#include <fmt/format.h>

#include "i18n/messages.hpp"
#include "i18n/placeholders.hpp"

namespace app {
namespace {

struct LocalTime {
    std::tm tm{};
    bool ok = false;
};

// localtime_r fills the caller's own struct, so concurrent calls share no static buffer; it
// returns null when the year does not fit, which `ok` records.
LocalTime local_time(int64_t seconds) {
    LocalTime out;
    const auto t = static_cast<std::time_t>(seconds);
    out.ok = localtime_r(&t, &out.tm) != nullptr;
    return out;
}

// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day ends its year. For 2024-03-05: era 5, yoe 24,
    // doy 4, doe 8770, giving 730485 + 8770 - 719468 = 19787.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first: -1 gives era -1 and yoe
    // 399, never a negative yoe.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t day_number(const std::tm& tm) {
    return days_from_civil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
}

std::string day_month_year(const std::tm& tm) {
    return fmt::format("{:02}/{:02}/{:04}", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

std::string hour_minute(const std::tm& tm) { return fmt::format("{:02}:{:02}", tm.tm_hour, tm.tm_min); }

}  // namespace

std::optional<int64_t> time_key(std::string_view text) {
    auto t = util::parse_rfc3339(text);
    // Digits below a microsecond are dropped, so two instants within the same microsecond get
    // equal keys.
    if (!t) return std::nullopt;
    // Years 0000 to 9999 keep this far inside the 64-bit range.
    return t->seconds * 1'000'000 + static_cast<int64_t>(t->nanoseconds / 1000);
}

int64_t time_key_or_max(const std::optional<std::string>& text) {
    if (!text) return std::numeric_limits<int64_t>::max();
    return time_key(*text).value_or(std::numeric_limits<int64_t>::max());
}

std::optional<std::string> relative_date_time(std::string_view text, const util::UtcDateTime& now) {
    auto t = util::parse_rfc3339(text);
    if (!t) return std::nullopt;
    const LocalTime at = local_time(t->seconds);
    const LocalTime today = local_time(now.seconds);
    if (!at.ok || !today.ok) return std::nullopt;
    // 23:50 and 00:10 the next day differ by 1 here, though only twenty minutes apart.
    const int64_t days = day_number(today.tm) - day_number(at.tm);
    std::string date;
    if (days == 0) {
        date = i18n::messages::tr("rel-date-today");
    } else if (days == 1) {
        date = i18n::messages::tr("rel-date-yesterday");
    } else if (days >= 2 && days <= 6) {
        date = i18n::messages::tr_with("rel-date-days", "%n%", std::to_string(days));
    } else {
        // Reached from seven days back, and for later dates than today, where `days` is negative.
        date = day_month_year(at.tm);
    }
    return date + " " + i18n::messages::tr("rel-time-at") + " " + hour_minute(at.tm);
}

std::optional<std::string> absolute_date_time(std::string_view text) {
    auto t = util::parse_rfc3339(text);
    if (!t) return std::nullopt;
    const LocalTime at = local_time(t->seconds);
    if (!at.ok) return std::nullopt;
    return day_month_year(at.tm) + " " + hour_minute(at.tm);
}

std::string added_on_text(std::string_view date) { return i18n::messages::tr("case-included-at") + " " + std::string(date); }

std::string updated_on_text(std::string_view date) { return i18n::messages::tr("case-updated-at") + " " + std::string(date); }

}  // namespace app
