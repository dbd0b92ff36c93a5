/*
 * Checks the two decisions made on an update manifest: whether its JSON text can be read, and
 * whether the version it names should replace the running one. Reading yields either a complete
 * manifest or nothing, so one bad member rejects the whole document. The version rules take the
 * candidate as text and the running version already parsed, and text that does not parse gives a
 * plain no.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "updater/version_rules.hpp"

namespace {

using updater::read_manifest;

TEST(UpdateManifest, ReadsEveryMemberAndDefaults) {
    // Unknown members, here x inside a release and other at the top level, are skipped, and the
    // order of the members does not matter.
    auto m = read_manifest(R"({"expires_at":"2027-01-01T01:00:00+01:00","releases":[{"version":"4.0.0","notes_i18n":{"en":"A"},"x":1},
        {"version":"3.9.0"}],"notes_i18n":{"en":"New","pt_BR":"Novo"},"size":18446744073709551615,
        "sha256":"ABCDEF","url":"https://dl.example/q","mandatory":true,"min_supported":"4.0.0","version":"4.0.1","other":{"a":[]}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, "4.0.1");
    EXPECT_EQ(m->min_supported, "4.0.0");
    EXPECT_TRUE(m->mandatory);
    EXPECT_EQ(m->url, "https://dl.example/q");
    EXPECT_EQ(m->sha256, "ABCDEF");
    EXPECT_EQ(m->size, UINT64_MAX);
    EXPECT_EQ(m->notes_i18n.at("pt_BR"), "Novo");
    ASSERT_EQ(m->releases.size(), 2u);
    EXPECT_EQ(m->releases[0], (updater::Release{"4.0.0", {{"en", "A"}}}));
    EXPECT_EQ(m->releases[1], (updater::Release{"3.9.0", {}}));
    // 01:00 at offset +01:00 is midnight UTC, so the offset is applied and not dropped.
    EXPECT_EQ(m->expires_at, util::parse_rfc3339("2027-01-01T00:00:00Z").value());

    // Comparing whole manifests also proves that the members left out keep their defaults.
    EXPECT_EQ(read_manifest(R"({"version":"4.0.1"})"), (updater::Manifest{.version = "4.0.1"}));
    // Null means absent for these two members; the rejection list below shows that version,
    // mandatory and url refuse it.
    EXPECT_EQ(read_manifest(R"({"version":"4.0.1","min_supported":null,"expires_at":null})"),
              (updater::Manifest{.version = "4.0.1"}));
    // The positional form, in the order of the members.
    auto positional = read_manifest(R"(["4.0.2",null,false,"u","",5,{},[["4.0.1"]],"2030-01-01T00:00:00Z"])");
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->size, 5u);
    // The release is positional as well, and its array may stop after the version.
    EXPECT_EQ(positional->releases.front().version, "4.0.1");
    ASSERT_TRUE(positional->expires_at);
}

TEST(UpdateManifest, RejectsWrongTypesRepeatsAndMissingVersion) {
    // Numbers are not converted: 1.0 is no integer, and 18446744073709551616 is one more than a
    // uint64_t holds. The last entry has ten elements where the positional form has nine.
    const char* bad[] = {
        R"({})",
        R"({"mandatory":true})",
        R"({"version":null})",
        R"({"version":401})",
        R"({"version":"4.0.1","version":"4.0.2"})",
        R"({"version":"4.0.1","mandatory":"true"})",
        R"({"version":"4.0.1","mandatory":null})",
        R"({"version":"4.0.1","min_supported":4})",
        R"({"version":"4.0.1","url":null})",
        R"({"version":"4.0.1","size":-1})",
        R"({"version":"4.0.1","size":1.0})",
        R"({"version":"4.0.1","size":18446744073709551616})",
        R"({"version":"4.0.1","notes_i18n":{"en":1}})",
        R"({"version":"4.0.1","notes_i18n":{"en":"a","en":"b"}})",
        R"({"version":"4.0.1","notes_i18n":[]})",
        R"({"version":"4.0.1","releases":[{"notes_i18n":{}}]})",
        R"({"version":"4.0.1","releases":{}})",
        R"({"version":"4.0.1","expires_at":"tomorrow"})",
        R"({"version":"4.0.1","expires_at":"2030-01-01 00:00:00Z"})",
        R"({"version":"4.0.1"} {})",
        R"(["4.0.1",null,false,"","",0,{},[],null,1])",
    };
    for (const char* text : bad) EXPECT_FALSE(read_manifest(text)) << text;
}

TEST(UpdateVersionRules, NewerAndMinimumSupported) {
    struct Case {
        const char* candidate;
        const char* running;
        bool beta;
        bool newer;
    };
    // Beta numbers compare as numbers, so beta.3 is older than beta.19. With the beta flag off, a
    // running beta still moves to beta.20, while 4.0.0 is not offered 4.1.0-beta.1. Build metadata
    // counts here: 4.0.0+7 is newer than 4.0.0.
    const Case cases[] = {
        {"4.0.0", "4.0.0-beta.19", false, true},
        {"4.0.0-beta.20", "4.0.0-beta.19", false, true},
        {"4.0.0-beta.20", "4.0.0-beta.19", true, true},
        {"4.0.0-beta.3", "4.0.0-beta.19", true, false},
        {"4.1.0-beta.1", "4.0.0", false, false},
        {"4.1.0-beta.1", "4.0.0", true, true},
        {"4.0.0", "4.0.0", true, false},
        {"3.9.9", "4.0.0", true, false},
        {"4.0.0+7", "4.0.0", false, true},
        {"4.1", "4.0.0", true, false},
        {"v4.1.0", "4.0.0", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(updater::is_newer_version(c.candidate, *util::semver::parse(c.running), c.beta), c.newer)
            << c.candidate << " over " << c.running << " beta " << c.beta;
    }
    const auto running = *util::semver::parse("4.0.0-beta.19");
    // A beta sorts before its release, so beta.19 is below 4.0.0. The minimum itself is still
    // supported, and an unreadable or absent minimum excludes nobody.
    EXPECT_TRUE(updater::is_below_min_supported("4.0.0", running));
    EXPECT_FALSE(updater::is_below_min_supported("4.0.0-beta.19", running));
    EXPECT_FALSE(updater::is_below_min_supported("4.0", running));
    EXPECT_FALSE(updater::is_below_min_supported(std::nullopt, running));
}

}  // namespace
