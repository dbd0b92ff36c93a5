/*
 * Runs a table of tags through the parser and checks either the canonical spelling or the refusal.
 * Case is normalised by the kind of subtag: "sr-latn-rs" becomes "sr-Latn-RS".
 */
#include "i18n/language_identifier.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LanguageIdentifier, ParsesAndCanonicalises) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: not an identifier
    };
    // Only the form is judged, so the made-up "xx-YY" passes. An underscore is refused, though the
    // catalogue tags use one, as in "pt_BR".
    const Case cases[] = {
        {"en", "en"},         {"EN", "en"},           {"pt-BR", "pt-BR"},     {"pt-br", "pt-BR"},
        {"xx-YY", "xx-YY"},   {"sr-latn-rs", "sr-Latn-RS"}, {"es-419", "es-419"}, {"de-CH-1996", "de-CH-1996"},
        {"", nullptr},        {"e", nullptr},         {"english1", nullptr},  {"pt_BR", nullptr},
        {"pt-", nullptr},     {"../en", nullptr},     {"en-US-x", nullptr},
    };
    for (const auto& c : cases) {
        const auto r = i18n::parse_language_identifier(c.text);
        if (c.expected == nullptr) {
            EXPECT_FALSE(r.has_value()) << c.text;
        } else {
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_EQ(*r, c.expected) << c.text;
        }
    }
}

}  // namespace
