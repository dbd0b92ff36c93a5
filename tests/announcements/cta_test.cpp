/*
 * Tests which call-to-action links may open for a given domain, and which label is shown for a
 * language.
 */
#include "announcements/cta.hpp"

#include <gtest/gtest.h>

namespace {

using announcements::Cta;

TEST(CtaLink, OnlyHttpsPagesOfTheMakersDomainOpen) {
    // Subdomains pass only at a dot: shop.maker.test does, evilmaker.test does not. The rows with
    // @, a backslash, # or %6d hold the domain's name without it being the plain host, and port
    // 99999 exceeds 65535.
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://maker.test/offer", true},
        {"https://shop.maker.test/a?b#c", true},
        {"https://MAKER.TEST/", true},
        {"HTTPS://maker.test", true},
        {"https://maker.test:8443/x", true},
        {"https://maker.test.evil.test/", false},
        {"https://evilmaker.test/", false},
        {"http://maker.test/", false},
        {"https://user@maker.test/", false},
        {"https://maker.test@evil.test/", false},
        {"https://evil.test\\@maker.test/", false},
        {"https://evil.test\\.maker.test/", false},
        {"https://evil.test#.maker.test", false},
        {"https://maker.test:99999/", false},
        {"https://maker.test:80x/", false},
        {"https:///maker.test", false},
        {"https://", false},
        {"https://maker.test /", false},
        {"https://maker.test.", false},
        {"https://%6daker.test/", false},
        {"javascript://maker.test/", false},
        {"https:maker.test", false},
    };
    for (const auto& c : cases) EXPECT_EQ(announcements::cta_link_allowed(c.url, "maker.test"), c.allowed) << c.url;
}

TEST(CtaLabel, LanguageThenEnglishThenPortugueseThenAny) {
    EXPECT_EQ(announcements::pick_cta_label(std::nullopt, "en"), std::nullopt);
    EXPECT_EQ(announcements::pick_cta_label(Cta{{}, "u"}, "en"), std::nullopt);
    EXPECT_EQ(announcements::pick_cta_label(Cta{{{"pt_BR", "Saiba"}}, "u"}, "it"), "Saiba");
    EXPECT_EQ(announcements::pick_cta_label(Cta{{{"pt_BR", "Saiba"}, {"en", "More"}}, "u"}, "it"), "More");
    // With neither English nor Portuguese, whatever label exists is used.
    EXPECT_EQ(announcements::pick_cta_label(Cta{{{"es", "Más"}}, "u"}, "it"), "Más");
    // An empty label in the requested language ends the search, so the English one is not used
    // instead.
    EXPECT_EQ(announcements::pick_cta_label(Cta{{{"it", ""}, {"en", "More"}}, "u"}, "it"), std::nullopt);
}

}  // namespace
