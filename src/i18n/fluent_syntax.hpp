#pragma once
// The parsed form of a message catalogue. Only what our catalogues use is represented:
// messages with a value made of plain text and `{ $variable }` placeables.

#include <string>
#include <variant>
#include <vector>

namespace i18n::fluent {

struct TextElement {
    std::string text;
};

struct VariableElement {
    std::string name;  // without the leading '$'
};

using PatternElement = std::variant<TextElement, VariableElement>;

struct Pattern {
    std::vector<PatternElement> elements;
};

struct Message {
    std::string id;
    Pattern value;
};

// The messages of one catalogue, in file order.
struct Resource {
    std::vector<Message> messages;
};

}  // namespace i18n::fluent
