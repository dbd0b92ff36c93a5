/*
 * Builds the text in one pass over the elements, looking up each variable by name as it is
 * reached.
 */
#include "i18n/fluent_resolver.hpp"

#include "i18n/isolation_marks.hpp"

namespace i18n::fluent {

std::string format_pattern(const Pattern& pattern, const MessageArgs& args, bool isolating) {
    // The element count decides, not the presence of text: a lone placeable comes out bare, while
    // two adjacent ones are both wrapped.
    const bool isolate = isolating && pattern.elements.size() > 1;
    std::string out;
    for (const PatternElement& element : pattern.elements) {
        if (const auto* text = std::get_if<TextElement>(&element)) {
            out += text->text;
            continue;
        }
        const auto& variable = std::get<VariableElement>(element);
        if (isolate) out += first_strong_isolate;
        if (const std::string* value = args.find(variable.name)) {
            out += *value;
        } else {
            out += "{$";
            out += variable.name;
            out += '}';
        }
        if (isolate) out += pop_directional_isolate;
    }
    return out;
}

}  // namespace i18n::fluent
