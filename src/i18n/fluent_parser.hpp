#pragma once
// A parser for the subset of Fluent that our message catalogues use:
//
//   # a comment line (also ## and ###)
//   message-id = text with { $placeables }
//       continuation lines, indented by spaces
//   other-message =
//       a value that starts on the next line
//
// The value of a message is its lines joined with line feeds, without the indentation they
// share, with empty lines inside kept and leading and trailing line breaks dropped. CRLF
// line ends are read as LF. Terms, attributes, selectors, literals, function calls and
// message references are rejected, so a catalogue cannot silently use syntax the resolver
// does not understand.

#include <string_view>

#include "i18n/fluent_syntax.hpp"
#include "util/result.hpp"

namespace i18n::fluent {

// Parses a whole catalogue. An error names the 1-based line where parsing stopped.
[[nodiscard]] util::Result<Resource> parse_resource(std::string_view source);

}  // namespace i18n::fluent
