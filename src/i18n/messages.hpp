#pragma once
// The process-wide message lookup. Every text the program shows is a message id resolved
// here, in the current language, at the moment it is drawn; nothing caches resolved texts,
// so a language switch shows everywhere on the next frame.
//
// The current bundle is created with English on first use and replaced whole by
// `set_locale`. Lookups may run on any thread; a lookup that races a switch returns a text
// entirely in the old or entirely in the new language.

#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/bundle.hpp"
#include "i18n/message_args.hpp"
#include "util/result.hpp"

namespace i18n::messages {

// The text of `id` in the current language with `args` filled in, or "???id???" when the
// current catalogue has no such message. Placeables are wrapped in U+2068 ... U+2069 when
// the message has text around them; a variable without an argument shows as "{$name}".
[[nodiscard]] std::string tr(std::string_view id, const MessageArgs& args = {});

// `tr` for drawing: the same text without the isolation marks, which the fonts cannot show.
[[nodiscard]] std::string tr_display(std::string_view id, const MessageArgs& args = {});

// `tr` with the single argument "count" set to the decimal digits of `count`, as text.
[[nodiscard]] std::string tr_count(std::string_view id, std::uint32_t count);

// Builds the bundle for a settings tag ("en", "pt_BR", "es", "it") and makes it current.
// A tag without a catalogue of its own ("pt-BR", "EN", "fr", "") gets the English texts.
void set_locale(std::string_view tag);

// A new bundle for a settings tag: the catalogue "i18n/<tag>.ftl", or the English one when
// there is none, under the language identifier parsed from the tag (underscores read as
// hyphens; "en" when the tag does not parse). Fails only when the embedded catalogues
// themselves are broken.
[[nodiscard]] util::Result<Bundle> build_bundle(std::string_view tag);

}  // namespace i18n::messages
