/*
 * Turns the text fields of a firing order into a checked list of cylinder numbers and supports
 * typing them. For typing, filter_firing_order_field cuts a text down to one digit and
 * focus_after_edit compares old and new text to decide whether the focus moves on. For confirming,
 * check_firing_order reads the whole set and stops at the first failure, which message_id maps to
 * a message.
 */
#include "ui/templates/firing_order_fields.hpp"

#include <algorithm>

#include "cases/text_trim.hpp"
#include "util/parse_int.hpp"

namespace ui {

std::string_view message_id(FiringOrderError e) {
    switch (e) {
        case FiringOrderError::Incomplete: return "firing-order-incomplete";
        case FiringOrderError::Invalid: return "firing-order-invalid";
        case FiringOrderError::OutOfRange: return "firing-order-out-of-range";
        case FiringOrderError::Duplicate: return "firing-order-duplicate";
    }
    return "firing-order-invalid";
}

std::expected<std::vector<int32_t>, FiringOrderError> check_firing_order(std::span<const std::string> fields,
                                                                         uint32_t cylinders) {
    std::vector<int32_t> order;
    order.reserve(fields.size());
    for (const std::string& field : fields) {
        const std::string_view text = cases::trim_white_space(field);
        if (text.empty()) return std::unexpected(FiringOrderError::Incomplete);
        const auto value = util::parse_i32(text);
        if (!value) return std::unexpected(FiringOrderError::Invalid);
        // Zero and negative values are ruled out first, so the cast sees a positive number. With 4
        // cylinders, 0 and 5 both fail here.
        if (*value <= 0 || static_cast<uint32_t>(*value) > cylinders) {
            return std::unexpected(FiringOrderError::OutOfRange);
        }
        if (std::find(order.begin(), order.end(), *value) != order.end()) {
            return std::unexpected(FiringOrderError::Duplicate);
        }
        order.push_back(*value);
    }
    // Distinct values within 1..cylinders can't outnumber the cylinders, so only too few fields
    // fail here.
    if (order.size() != cylinders) return std::unexpected(FiringOrderError::Incomplete);
    return order;
}

std::string filter_firing_order_field(std::string_view text) {
    // "x07" keeps "7" and "12" keeps "1".
    const auto it = std::find_if(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
    return it == text.end() ? std::string() : std::string(1, *it);
}

std::optional<size_t> focus_after_edit(size_t index, size_t count, std::string_view before, std::string_view after) {
    // Typing 3 into the empty field 0 of 4 moves to field 1; clearing a field, retyping the same
    // digit or editing the last field moves nothing.
    if (after.size() != 1 || before == after || index + 1 >= count) return std::nullopt;
    return index + 1;
}

}  // namespace ui
