#include "i18n/placeholders.hpp"

#include "i18n/messages.hpp"

namespace i18n::messages {

std::string replace_all(std::string text, std::string_view placeholder, std::string_view value) {
    // An empty placeholder matches at every position, so the loop would never end.
    if (placeholder.empty()) return text;
    // Resuming after the inserted value keeps a value that itself contains the placeholder from
    // being expanded again.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

std::string tr_with(std::string_view id, std::string_view placeholder, std::string_view value) {
    return replace_all(tr(id), placeholder, value);
}

}  // namespace i18n::messages
