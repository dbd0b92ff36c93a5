/*
 * Orders problem rows by one of two timestamps and sorts a list with that comparison.
 */
#include "ui/open_case/problem_order.hpp"

#include <algorithm>

namespace ui::open_case_dialog {

std::strong_ordering problem_order(const ProblemRow& a, const ProblemRow& b, settings::ProblemSort sort,
                                   settings::SortDir dir) {
    const bool by_updated = sort == settings::ProblemSort::UpdatedAt;
    const int64_t ka = by_updated ? a.updated_ts : a.created_ts;
    const int64_t kb = by_updated ? b.updated_ts : b.created_ts;
    // Descending swaps the operands: times 5 and 9 give 9 <=> 5, greater, so the row with 9 goes
    // first. The id comparison below is not swapped.
    if (ka != kb) return dir == settings::SortDir::Desc ? kb <=> ka : ka <=> kb;
    return a.id.compare(b.id) <=> 0;
}

void sort_problems(std::vector<ProblemRow>& problems, settings::ProblemSort sort, settings::SortDir dir) {
    std::stable_sort(problems.begin(), problems.end(),
                     [&](const ProblemRow& a, const ProblemRow& b) { return problem_order(a, b, sort, dir) < 0; });
}

}  // namespace ui::open_case_dialog
