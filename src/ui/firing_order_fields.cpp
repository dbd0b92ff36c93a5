/*
 * Checks the text fields of a firing order and helps while they are being typed.
 * filter_firing_order_field cuts an edit down to one digit and focus_after_edit says where the
 * cursor goes next; check_firing_order turns the fields into numbers or the first error, for which
 * message_id gives the message key. The functions share no state.
 */
#include "ui/firing_order_fields.hpp"

#include <algorithm>
#include <charconv>

#include "cases/text_trim.hpp"

namespace ui {

namespace {

// An optional single '+' or '-', then one or more ASCII digits, nothing else, within i32.
std::optional<int32_t> parse_i32(std::string_view s) {
    std::string_view digits = s;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading '+'.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Read the magnitude as 64 bits (saturated by its length) so that -2147483648 fits.
    if (digits.size() > 12) return std::nullopt;
    int64_t magnitude = 0;
    // At most 12 digits remain, which fit 64 bits, so this cannot overflow and its result needs no
    // check.
    std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

}  // namespace

std::string_view message_id(FiringOrderError e) {
    switch (e) {
        case FiringOrderError::Incomplete: return "firing-order-incomplete";
        case FiringOrderError::Invalid: return "firing-order-invalid";
        case FiringOrderError::OutOfRange: return "firing-order-out-of-range";
        case FiringOrderError::Duplicate: return "firing-order-duplicate";
    }
    // Reached only by a value outside the enumerators.
    return "firing-order-invalid";
}

std::expected<std::vector<int32_t>, FiringOrderError> check_firing_order(std::span<const std::string> fields,
                                                                         uint32_t cylinders) {
    std::vector<int32_t> order;
    order.reserve(fields.size());
    // Fields are checked in order and the first failure decides: "1", "3", "3", "" reports
    // Duplicate, not Incomplete.
    for (const std::string& field : fields) {
        const std::string_view text = cases::trim_white_space(field);
        if (text.empty()) return std::unexpected(FiringOrderError::Incomplete);
        const auto value = parse_i32(text);
        if (!value) return std::unexpected(FiringOrderError::Invalid);
        // Zero and negatives are ruled out first, so the cast to unsigned sees positive values
        // only.
        if (*value <= 0 || static_cast<uint32_t>(*value) > cylinders) {
            return std::unexpected(FiringOrderError::OutOfRange);
        }
        if (std::find(order.begin(), order.end(), *value) != order.end()) {
            return std::unexpected(FiringOrderError::Duplicate);
        }
        order.push_back(*value);
    }
    // The values are distinct and lie in 1..cylinders, so a mismatch can only mean too few fields.
    // Past this point the order is a permutation of 1..cylinders.
    if (order.size() != cylinders) return std::unexpected(FiringOrderError::Incomplete);
    return order;
}

std::string filter_firing_order_field(std::string_view text) {
    // Zero is skipped like a letter: "a02" becomes "2", and "0" becomes empty.
    const auto it = std::find_if(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
    return it == text.end() ? std::string() : std::string(1, *it);
}

std::optional<size_t> focus_after_edit(size_t index, size_t count, std::string_view before, std::string_view after) {
    // Clearing a field, retyping the same digit or filling the last field leaves the focus where
    // it is.
    if (after.size() != 1 || before == after || index + 1 >= count) return std::nullopt;
    return index + 1;
}

}  // namespace ui
