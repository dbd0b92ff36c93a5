/*
 * Stores the message patterns of one language and formats them by id. Loading checks the whole
 * resource before it changes the map; formatting returns plain text directly and passes other
 * patterns to the resolver.
 */
#include "i18n/bundle.hpp"

#include <unordered_set>

#include "i18n/fluent_resolver.hpp"

namespace i18n {

util::Status Bundle::add_resource(fluent::Resource resource) {
    // The set views the ids inside `resource`, so the ids may be moved out only after this check
    // is finished. The separate pass is also what leaves the bundle unchanged on failure.
    std::unordered_set<std::string_view> seen;
    for (const fluent::Message& message : resource.messages) {
        if (messages_.contains(message.id) || !seen.insert(message.id).second) {
            return util::fail("message {} is defined twice", message.id);
        }
    }
    for (fluent::Message& message : resource.messages) {
        messages_.emplace(std::move(message.id), std::move(message.value));
    }
    return {};
}

bool Bundle::has_message(std::string_view id) const {
    return messages_.find(id) != messages_.end();
}

std::optional<std::string> Bundle::format(std::string_view id, const MessageArgs& args) const {
    const auto it = messages_.find(id);
    if (it == messages_.end()) return std::nullopt;
    const fluent::Pattern& pattern = it->second;
    // The common case, a value of plain text, needs no resolving.
    if (pattern.elements.size() == 1) {
        if (const auto* text = std::get_if<fluent::TextElement>(&pattern.elements.front())) {
            return text->text;
        }
    }
    return fluent::format_pattern(pattern, args, /*isolating=*/true);
}

}  // namespace i18n
