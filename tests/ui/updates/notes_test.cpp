/*
 * Checks how an update feed's releases become readable text: which releases are listed, in which
 * language, split into which items and under what header. Every call takes plain values and
 * returns its result, so no ImGui frame or fixture is needed. The tests share no state and can run
 * in any order.
 */
#include "ui/updates/notes.hpp"

#include <gtest/gtest.h>

namespace {

namespace uv = ui::update_view;

// The pointers lead into the caller's release list, which must outlive them.
std::vector<std::string> versions(const std::vector<const updater::Release*>& list) {
    std::vector<std::string> out;
    for (const auto* r : list) out.push_back(r->version);
    return out;
}

TEST(UpdateNotes, NewerReleasesNewestFirstSkippingBadVersionsAndUnwantedBetas) {
    // "v4.2.0" and "4.2" would be the newest, but do not count as versions and are dropped.
    const std::vector<updater::Release> rel = {{"4.0.1", {}}, {"3.9.0", {}}, {"v4.2.0", {}}, {"4.2", {}},
                                               {"4.1.0", {}}, {"4.1.0-beta.1", {}}, {"4.0.2", {}}};
    EXPECT_EQ(versions(uv::newer_releases(rel, "4.0.0", false)), (std::vector<std::string>{"4.1.0", "4.0.2", "4.0.1"}));
    EXPECT_EQ(versions(uv::newer_releases(rel, "4.0.0", true)),
              (std::vector<std::string>{"4.1.0", "4.1.0-beta.1", "4.0.2", "4.0.1"}));
    // A running pre-release sees pre-releases without the setting; an unparsable one is 0.0.0.
    EXPECT_EQ(uv::newer_releases(rel, "4.0.0-beta.19", false).size(), 4u);
    EXPECT_EQ(uv::newer_releases(rel, "nonsense", false).size(), 4u);
}

TEST(UpdateNotes, LanguageFallbacks) {
    // The fallback order is the language asked for, then en, then pt_BR, then whatever is there.
    const struct {
        std::map<std::string, std::string> notes;
        const char* language;
        std::optional<std::string> expected;
    } cases[] = {
        {{}, "en", std::nullopt},
        {{{"es", "es"}, {"en", "en"}}, "es", "es"},
        {{{"it", "it"}, {"en", "en"}, {"pt_BR", "pt"}}, "es", "en"},
        {{{"it", "it"}, {"pt_BR", "pt"}}, "es", "pt"},
        {{{"it", "it"}}, "es", "it"},
    };
    for (const auto& c : cases) EXPECT_EQ(uv::notes_text_for_locale(c.notes, c.language), c.expected) << c.language;
}

TEST(UpdateNotes, ItemsDropOneBulletMarkerAndBlankLines) {
    // One marker and one blank go: the second item had two blanks and keeps one, while "*third"
    // has no blank after its star and stays whole.
    EXPECT_EQ(uv::note_items("- first\r\n\u2022  second\n*third\n   \n"),
              (std::vector<std::string>{"first", " second", "*third"}));
    EXPECT_TRUE(uv::note_items("").empty());
}

TEST(UpdateNotes, HeaderCutsALongSummaryAt90Characters) {
    const updater::Release r{"4.1.0", {}};
    EXPECT_EQ(uv::release_header(r, {}), "4.1.0");
    const std::string exact(90, 'a');
    EXPECT_EQ(uv::release_header(r, {exact}), "4.1.0: " + exact);
    const std::string longer = std::string(88, 'b') + "  c";  // 91 characters
    // The cut falls after 90 characters, and the two blanks then at the end are dropped before the
    // ellipsis.
    EXPECT_EQ(uv::release_header(r, {longer}), "4.1.0: " + std::string(88, 'b') + "\u2026");
    const std::string accented = std::string(89, 'd') + "\u00e9\u00e9";  // 91 characters, 93 bytes
    EXPECT_EQ(uv::release_header(r, {accented}), "4.1.0: " + std::string(89, 'd') + "\u00e9\u2026");
}

}  // namespace
