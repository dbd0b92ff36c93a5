/*
 * Checks how the interface language is picked from the values of LANGUAGE, LC_ALL, LC_MESSAGES and
 * LANG. Each table row passes the four strings to preferred_language in that order and compares
 * the result with the expected language, where an empty string means that none was chosen.
 */
#include "i18n/preferred_language.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PreferredLanguage, FirstCandidateNamingOneOfOurLanguagesDecides) {
    struct Case {
        const char* language;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* expected;
    };
    // LANGUAGE is a list: entries that match nothing are skipped, so de_DE:es_ES gives es, and
    // fr:de falls through to LANG. Of the other three, the first non-empty value decides alone.
    const Case cases[] = {
        {"", "", "", "", ""},
        {"", "", "", "pt_BR.UTF-8", "pt_BR"},
        {"", "", "", "pt_PT.UTF-8", "pt_BR"},
        {"", "", "", "es_ES.UTF-8@euro", "es"},
        {"", "", "", "it_IT", "it"},
        {"", "", "", "en_GB.UTF-8", "en"},
        {"", "", "", "EN_us", "en"},
        {"", "", "", "fr_FR.UTF-8", ""},
        {"de_DE:es_ES", "", "", "de_DE.UTF-8", "es"},
        {"fr:de", "", "", "it_IT.UTF-8", "it"},
        {"pt_BR:en", "", "", "en_US.UTF-8", "pt_BR"},
        {":it:", "", "", "", "it"},
        {"", "it_IT.UTF-8", "es_MX.UTF-8", "en_US.UTF-8", "it"},
        {"", "", "es_MX.UTF-8", "en_US.UTF-8", "es"},
        // The locale that governs messages names no language: LANG behind it is not asked.
        {"", "C", "", "pt_BR.UTF-8", ""},
        {"", "", "", "C.UTF-8", ""},
        {"", "", "", "POSIX", ""},
        {"", "", "", "e", ""},
        {"fr_FR", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(i18n::preferred_language({c.language, c.lc_all, c.lc_messages, c.lang}), c.expected)
            << "LANGUAGE=" << c.language << " LC_ALL=" << c.lc_all << " LC_MESSAGES=" << c.lc_messages
            << " LANG=" << c.lang;
    }
}

}  // namespace
