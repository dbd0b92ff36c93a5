#pragma once
// The dates of the open-case browser's rows, in local time: relative ("today at 14:05",
// "3 days ago at 18:00", else "05/03/2024 at 10:00") and absolute ("05/03/2024 14:05"), from
// RFC 3339 texts, and their time keys for sorting.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/rfc3339.hpp"

namespace app {

// The text as microseconds since the Unix epoch; none when it is not an RFC 3339 date-time.
[[nodiscard]] std::optional<int64_t> time_key(std::string_view text);
// The same with the largest value for an absent or unreadable date, so that it sorts last.
[[nodiscard]] int64_t time_key_or_max(const std::optional<std::string>& text);

// Relative date-time of `text` seen at the instant `now`; none when `text` is not valid.
// Days are counted between local calendar dates.
[[nodiscard]] std::optional<std::string> relative_date_time(std::string_view text, const util::UtcDateTime& now);
// "%d/%m/%Y %H:%M" in local time; none when `text` is not valid.
[[nodiscard]] std::optional<std::string> absolute_date_time(std::string_view text);

// The words "Added on" / "Updated on" of the current language, a blank and the date text.
[[nodiscard]] std::string added_on_text(std::string_view date);
[[nodiscard]] std::string updated_on_text(std::string_view date);

}  // namespace app
