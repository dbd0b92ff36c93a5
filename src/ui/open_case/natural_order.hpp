#pragma once
// The natural order of plates in the open-case browser: runs of ASCII digits compare by their
// number (fewer leading zeros first on a tie), other characters compare with ASCII letters
// folded to upper case.

#include <compare>
#include <string_view>

namespace ui::open_case_dialog {

[[nodiscard]] std::strong_ordering natural_cmp(std::string_view a, std::string_view b);

}  // namespace ui::open_case_dialog
