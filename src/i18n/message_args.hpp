#pragma once
// Named arguments of a message lookup: at most one value per name, each text or a number.
// Numbers are written as their plain decimal form when the argument is made (no grouping,
// no locale-specific formatting); the catalogues only place values, they never select on
// them, so a number and its decimal text behave alike.

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace i18n {

class ArgValue {
public:
    ArgValue(std::string_view text) : text_(text) {}
    ArgValue(const std::string& text) : text_(text) {}
    ArgValue(std::string&& text) : text_(std::move(text)) {}
    ArgValue(const char* text) : text_(text) {}

    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    ArgValue(T number) : text_(fmt::format("{}", number)) {}

    template <std::floating_point T>
    ArgValue(T number) : text_(format_number(static_cast<double>(number))) {}

    [[nodiscard]] const std::string& text() const { return text_; }

    // Shortest text that reads back as the same number, without an exponent for whole
    // numbers of ordinary size: 3.0 -> "3", 1.5 -> "1.5".
    [[nodiscard]] static std::string format_number(double number);

private:
    std::string text_;
};

class MessageArgs {
public:
    MessageArgs() = default;
    MessageArgs(std::initializer_list<std::pair<std::string_view, ArgValue>> entries);

    // Sets `name` to `value`, replacing an earlier value of that name.
    void set(std::string_view name, ArgValue value);

    // The value of `name`, or nullptr when the caller gave none.
    [[nodiscard]] const std::string* find(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace i18n
