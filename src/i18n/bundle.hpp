#pragma once
// One language's messages: the locale it was built for and the messages of exactly one
// catalogue. Bundles are built whole and then only read, so any number of threads may
// format from one bundle at once.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "i18n/fluent_syntax.hpp"
#include "i18n/message_args.hpp"
#include "util/result.hpp"

namespace i18n {

class Bundle {
public:
    explicit Bundle(std::string locale) : locale_(std::move(locale)) {}

    // The language identifier the bundle was built for ("pt-BR").
    [[nodiscard]] const std::string& locale() const { return locale_; }

    // Adds every message of the resource. Fails, adding nothing, when an id is already in the
    // bundle or occurs twice in the resource.
    [[nodiscard]] util::Status add_resource(fluent::Resource resource);

    [[nodiscard]] bool has_message(std::string_view id) const;

    // The formatted value of the message, or nothing when the bundle has no such id.
    // Placeables are isolated with U+2068/U+2069.
    [[nodiscard]] std::optional<std::string> format(std::string_view id, const MessageArgs& args) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::string locale_;
    std::unordered_map<std::string, fluent::Pattern, Hash, std::equal_to<>> messages_;
};

}  // namespace i18n
