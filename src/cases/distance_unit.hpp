#pragma once
// The distance unit of a stored diagnostic: "MI" (in either case, blanks around it allowed) is
// miles; anything else, or none, is kilometres.

#include <optional>
#include <string>
#include <string_view>

namespace cases {

[[nodiscard]] bool is_miles(std::string_view unit);
[[nodiscard]] inline bool is_miles(const std::optional<std::string>& unit) { return unit && is_miles(std::string_view(*unit)); }

}  // namespace cases
