#pragma once
// The typed firing order of the cylinders dialog: one small text field per cylinder, each
// holding at most one digit from 1 to 9, checked as a whole when the user confirms.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class FiringOrderError { Incomplete, Invalid, OutOfRange, Duplicate };

// "firing-order-incomplete", "firing-order-invalid", "firing-order-out-of-range",
// "firing-order-duplicate".
[[nodiscard]] std::string_view message_id(FiringOrderError e);

// The cylinder numbers of the fields in order, or the failure of the first field that fails.
// Each field is trimmed of white space and read as a signed 32-bit decimal (one optional sign,
// then digits); it must lie in 1..cylinders and not repeat an earlier one, and there must be
// exactly `cylinders` of them. The checks do not rely on the fields' input filter.
[[nodiscard]] std::expected<std::vector<int32_t>, FiringOrderError> check_firing_order(
    std::span<const std::string> fields, uint32_t cylinders);

// What a field keeps of its text after an edit: its first digit from 1 to 9, or nothing.
[[nodiscard]] std::string filter_firing_order_field(std::string_view text);

// The field that takes the focus after field `index` of `count` was edited from `before` to
// `after` (both filtered): the next field when the edit left exactly one character that the field
// did not already hold alone, and there is a next field.
[[nodiscard]] std::optional<size_t> focus_after_edit(size_t index, size_t count, std::string_view before,
                                                     std::string_view after);

}  // namespace ui
