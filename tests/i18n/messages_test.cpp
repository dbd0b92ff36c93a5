/*
 * Checks the message lookup from choosing a language to the text that is drawn. Most tests call
 * set_locale, which replaces the process-wide bundle, and then read it through tr or tr_count;
 * others build a bundle of their own, which leaves the shared one alone. Expected texts come from
 * the shipped catalogues, so rewording one of those messages means changing the test too. Later
 * tests cover lookups on other threads during a switch and the removal of the isolation marks.
 */
#include "i18n/messages.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "i18n/fluent_parser.hpp"
#include "i18n/isolation_marks.hpp"

namespace {

using i18n::messages::set_locale;
using i18n::messages::tr;
using i18n::messages::tr_count;

// U+2068 and U+2069 open and close a Unicode isolate, which keeps the direction of an inserted
// value from disturbing the text around it.
const std::string FSI = "\u2068";
const std::string PDI = "\u2069";

// The bundle is process-wide: every test starts and ends in English.
class Messages : public ::testing::Test {
protected:
    void SetUp() override { set_locale("en"); }
    void TearDown() override { set_locale("en"); }
};

TEST_F(Messages, UnknownIdIsFramedByQuestionMarksInEveryLanguage) {
    for (const char* tag : {"en", "pt_BR", "es", "it", "fr"}) {
        set_locale(tag);
        EXPECT_EQ(tr("no-such-message"), "???no-such-message???") << tag;
        EXPECT_EQ(tr(""), "??????") << tag;
    }
}

TEST_F(Messages, SwitchingLanguageAndFallingBackToEnglish) {
    struct Case {
        const char* tag;
        const char* language;
    };
    // Only the exact catalogue tag selects a language: "pt_BR" gives Portuguese, while "pt-BR"
    // falls back to English.
    const Case cases[] = {
        {"pt_BR", "Idioma"}, {"es", "Idioma"},   {"it", "Lingua"},  {"en", "Language"},
        {"pt-BR", "Language"}, {"EN", "Language"}, {"fr", "Language"}, {"xx_YY", "Language"},
        {"", "Language"},    {"../en", "Language"},
    };
    for (const auto& c : cases) {
        set_locale(c.tag);
        EXPECT_EQ(tr("language"), c.language) << "tag " << c.tag;
    }
}

TEST_F(Messages, BundleRecordsTheLanguageIdentifierOfTheTag) {
    struct Case {
        const char* tag;
        const char* locale;
        const char* cancel;
    };
    // The recorded locale and the catalogue are chosen separately. "pt-BR" is a valid identifier
    // and is recorded, yet its texts are English because no catalogue has that tag. A tag that is
    // no identifier, such as the empty one, is recorded as "en".
    const Case cases[] = {
        {"pt_BR", "pt-BR", "Cancelar"}, {"pt-BR", "pt-BR", "Cancel"}, {"xx_YY", "xx-YY", "Cancel"},
        {"", "en", "Cancel"},           {"EN", "en", "Cancel"},       {"no_such_tag!", "en", "Cancel"},
    };
    for (const auto& c : cases) {
        auto bundle = i18n::messages::build_bundle(c.tag);
        ASSERT_TRUE(bundle.has_value()) << bundle.error();
        EXPECT_EQ(bundle->locale(), c.locale) << c.tag;
        EXPECT_EQ(bundle->format("cancel", {}), c.cancel) << c.tag;
    }
}

TEST_F(Messages, PlaceablesAreFilledAndIsolated) {
    // This pattern has three elements (variable, text, variable), so each value gets its own pair
    // of marks.
    EXPECT_EQ(tr("storage-usage-of", {{"used", "1 MB"}, {"quota", "2 MB"}}),
              FSI + "1 MB" + PDI + " of " + FSI + "2 MB" + PDI);
    // A missing argument shows its name; an unused one is ignored.
    EXPECT_EQ(tr("storage-usage-of", {{"quota", "2 MB"}, {"unused", "x"}}),
              FSI + "{$used}" + PDI + " of " + FSI + "2 MB" + PDI);
    // Names shown for missing arguments are isolated just like values.
    EXPECT_EQ(tr("storage-usage-of"), FSI + "{$used}" + PDI + " of " + FSI + "{$quota}" + PDI);
    // Numbers are written in their plain decimal form.
    EXPECT_EQ(tr("update-reconnecting", {{"attempt", 2}, {"total", 5u}}),
              "Reconnecting… (attempt " + FSI + "2" + PDI + " of " + FSI + "5" + PDI + ")");
    EXPECT_EQ(tr("video-upload-modal-size", {{"size", 12.5}}), "This video is about " + FSI + "12.5" + PDI + " MB.");
    // A whole double loses its fraction: 12.0 is written "12", not "12.0".
    EXPECT_EQ(tr("video-upload-modal-size", {{"size", 12.0}}), "This video is about " + FSI + "12" + PDI + " MB.");
    set_locale("pt_BR");
    EXPECT_EQ(tr("storage-usage-of", {{"used", "1 MB"}, {"quota", "2 MB"}}),
              FSI + "1 MB" + PDI + " de " + FSI + "2 MB" + PDI);
}

TEST_F(Messages, OnlyPatternsWithMoreThanOneElementAreIsolated) {
    auto resource = i18n::fluent::parse_resource("only = { $x }\nplain = No placeables here\n");
    ASSERT_TRUE(resource.has_value()) << resource.error();
    // A bundle made by hand keeps this test independent of the shipped texts.
    i18n::Bundle bundle("en");
    ASSERT_TRUE(bundle.add_resource(std::move(*resource)).has_value());
    EXPECT_EQ(bundle.format("only", {{"x", "value"}}), "value");
    EXPECT_EQ(bundle.format("only", {}), "{$x}");
    EXPECT_EQ(bundle.format("plain", {{"x", "value"}}), "No placeables here");
}

TEST_F(Messages, BundleRefusesAnIdDefinedTwice) {
    // "b" stands between the two "a" messages, so adding them one by one until the clash would
    // leave it behind. The last check shows that the resource is taken whole or not at all.
    auto resource = i18n::fluent::parse_resource("a = x\nb = y\na = z\n");
    ASSERT_TRUE(resource.has_value());
    i18n::Bundle bundle("en");
    EXPECT_FALSE(bundle.add_resource(std::move(*resource)).has_value());
    EXPECT_FALSE(bundle.has_message("b"));  // nothing of a refused resource is added
}

TEST_F(Messages, CountIsPassedAsPlainDigits) {
    // No thousands separator is put in: 1234 stays "1234".
    EXPECT_EQ(tr_count("backup-import-skipped", 1234),
              FSI + "1234" + PDI + " diagnostic(s) were already here and were left as they are.");
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a count narrowed to int
    // would show up here.
    EXPECT_NE(tr_count("cloud-uploading-count", 4000000000u).find(FSI + "4000000000" + PDI), std::string::npos);
    set_locale("it");
    EXPECT_EQ(tr_count("backup-import-skipped", 0).rfind(FSI + "0" + PDI, 0), 0u);
}

TEST_F(Messages, TextMarkersAreLeftForTheCaller) {
    for (const char* tag : {"en", "pt_BR", "es", "it"}) {
        set_locale(tag);
        // Markers such as %n% are ordinary text to Fluent. They must come through tr unchanged, or
        // the caller has nothing to replace.
        EXPECT_NE(tr("rel-date-days").find("%n%"), std::string::npos) << tag;
        EXPECT_NE(tr("open-vehicle-deleted-named").find("%vehicle%"), std::string::npos) << tag;
    }
}

TEST_F(Messages, ValueStartingOnTheNextLineKeepsItsParagraphs) {
    const std::string text = tr("video-init-error", {{"reason", "no GL"}});
    EXPECT_EQ(text.rfind("Quorvalen could not start its graphics.", 0), 0u);
    EXPECT_EQ(text.find("\r"), std::string::npos);
    // Counting starts at one because separators lie between paragraphs: three blank lines make
    // four. Each search resumes two characters on, past the separator just found.
    std::size_t paragraphs = 1;
    for (std::size_t p = text.find("\n\n"); p != std::string::npos; p = text.find("\n\n", p + 2)) ++paragraphs;
    EXPECT_EQ(paragraphs, 4u);
    const std::string last = "Technical detail: " + FSI + "no GL" + PDI;
    // Keeps the subtraction below from wrapping around when the text is shorter than the expected
    // ending.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Three readers look up messages while this thread switches between English and Portuguese. A
// switch may fall between a reader's two lookups, so each result is checked alone: either language
// will do, but an unknown id's frame or a mixed text will not.
TEST_F(Messages, LookupsDuringASwitchSeeOneWholeLanguage) {
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        // The threads hold references to stop and mixed, so they must be joined before this
        // function returns.
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string a = tr("language");
                const std::string b = tr("storage-usage-of", {{"used", "1"}, {"quota", "2"}});
                const bool ok_a = a == "Language" || a == "Idioma";
                const bool ok_b = b == FSI + "1" + PDI + " of " + FSI + "2" + PDI ||
                                  b == FSI + "1" + PDI + " de " + FSI + "2" + PDI;
                // Readers only count bad results; the expectation is checked once, on the test's
                // own thread, after they have ended.
                if (!ok_a || !ok_b) mixed.fetch_add(1);
            }
        });
    }
    // The last round has an odd number, so the loop ends in English.
    for (int i = 0; i < 60; ++i) set_locale(i % 2 == 0 ? "pt_BR" : "en");
    stop.store(true);
    for (auto& t : readers) t.join();
    EXPECT_EQ(mixed.load(), 0);
}

TEST(IsolationMarks, StrippedForDrawing) {
    // In UTF-8 the marks are E2 81 A8 and E2 81 A9, so all three bytes must be compared. U+2067
    // ends in A7 and U+206A in AA, and both must stay.
    EXPECT_EQ(i18n::strip_isolation_marks(FSI + "1 MB" + PDI + " of " + FSI + "2 MB" + PDI), "1 MB of 2 MB");
    EXPECT_EQ(i18n::strip_isolation_marks("plain ⚠ → text"), "plain ⚠ → text");
    // Neighbouring characters of the same lead bytes survive: U+2067 and U+206A.
    EXPECT_EQ(i18n::strip_isolation_marks("\u2067\u2068x\u2069\u206A"), "\u2067x\u206A");
    EXPECT_EQ(i18n::strip_isolation_marks(""), "");
    EXPECT_EQ(i18n::strip_isolation_marks("\xE2\x81"), "\xE2\x81");  // cut off, left as it is
    // The drawing form of a message: the placeables' marks gone, the text kept.
    i18n::messages::set_locale("en");
    // This test does not use the fixture, so it sets English itself before relying on the English
    // text.
    EXPECT_EQ(i18n::messages::tr_display("storage-usage-of", {{"used", "1 MB"}, {"quota", "2 MB"}}), "1 MB of 2 MB");
}

}  // namespace
