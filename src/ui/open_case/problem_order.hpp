#pragma once
// The order of the browser's problem cards: by update or creation time, ascending or
// descending, ties by id ascending in both directions.

#include <compare>
#include <vector>

#include "settings/settings.hpp"
#include "ui/open_case/rows.hpp"

namespace ui::open_case_dialog {

[[nodiscard]] std::strong_ordering problem_order(const ProblemRow& a, const ProblemRow& b, settings::ProblemSort sort,
                                                 settings::SortDir dir);

// Stable sort of `problems` with problem_order.
void sort_problems(std::vector<ProblemRow>& problems, settings::ProblemSort sort, settings::SortDir dir);

}  // namespace ui::open_case_dialog
