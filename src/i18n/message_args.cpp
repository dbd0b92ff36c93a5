/*
 * Stores arguments as a flat list of name and text, searched from the front.
 */
#include "i18n/message_args.hpp"

#include <cmath>

namespace i18n {

std::string ArgValue::format_number(double number) {
    // 1e15 itself, fractions, infinities and NaN all fall through to the general format.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
        return fmt::format("{:.0f}", number);
    }
    return fmt::format("{}", number);
}

MessageArgs::MessageArgs(std::initializer_list<std::pair<std::string_view, ArgValue>> entries) {
    // Going through set keeps names unique, so the last of two equal names wins.
    for (const auto& [name, value] : entries) set(name, value);
}

void MessageArgs::set(std::string_view name, ArgValue value) {
    for (auto& entry : entries_) {
        if (entry.first == name) {
            entry.second = value.text();
            return;
        }
    }
    entries_.emplace_back(std::string(name), value.text());
}

// The pointer refers into entries_, so a later set may invalidate it.
const std::string* MessageArgs::find(std::string_view name) const {
    for (const auto& entry : entries_) {
        if (entry.first == name) return &entry.second;
    }
    return nullptr;
}

}  // namespace i18n
