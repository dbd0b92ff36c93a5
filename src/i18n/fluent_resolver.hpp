#pragma once
// Turns a parsed message value into text.

#include <string>

#include "i18n/fluent_syntax.hpp"
#include "i18n/message_args.hpp"

namespace i18n::fluent {

// Writes the pattern with the arguments filled in. With `isolating` set and more than one
// element in the pattern, every placeable's value is wrapped in U+2068 ... U+2069. A variable
// the caller did not give is written as "{$name}"; arguments the pattern does not use are
// ignored.
[[nodiscard]] std::string format_pattern(const Pattern& pattern, const MessageArgs& args, bool isolating);

}  // namespace i18n::fluent
