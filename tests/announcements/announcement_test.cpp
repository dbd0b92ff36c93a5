/*
 * Tests how an announcement feed is parsed, filtered by target, given a language and narrowed to
 * one choice. The feed tests wrap record text with feed_of and inspect what read_feed returns,
 * while the targeting tests call targets_match and pick_copy directly. AnnouncementSelect runs the
 * whole choice through select, which also depends on the process-wide settings, so its fixture
 * saves and restores them.
 */
#include "announcements/announcement.hpp"

#include <gtest/gtest.h>

#include <string>

#include "announcements/targeting.hpp"
#include "settings/store.hpp"
#include "util/app_version.hpp"

namespace {

using announcements::Announcement;
using announcements::AnnouncementType;
using announcements::read_feed;

// The parse result is dereferenced unchecked, so the text must be valid RFC 3339.
util::UtcDateTime at(const char* text) { return *util::parse_rfc3339(text); }

// Inserts the text as it stands, so it may also hold several records separated by commas.
std::string feed_of(const std::string& announcement) { return R"({"announcements":[)" + announcement + "]}"; }

// The full record puts type and id near its end and has unknown members at three levels (the
// record, its targets and one language's copy), none of which may make the read fail.
TEST(AnnouncementFeed, ReadsEveryMemberAndDefaults) {
    auto full = read_feed(feed_of(R"({
        "priority": -7, "dismissible": false, "show_until": "2027-01-01T00:00:00+02:00",
        "show_from": "2026-01-01T00:00:00.5Z", "targets": {"app": "both", "license": ["full"], "min_version": "4.0.0",
        "max_version": null, "locale": ["en", "it"], "extra": 1},
        "cta": {"url": "https://example.org/x", "label_i18n": {"en": "Go"}},
        "i18n": {"en": {"title": "T", "body": "B", "x": true}, "it": {}}, "type": "critical", "id": "a1", "unknown": [1]})"));
    ASSERT_TRUE(full);
    ASSERT_EQ(full->size(), 1u);
    const Announcement& a = full->front();
    EXPECT_EQ(a.id, "a1");
    EXPECT_EQ(a.type, AnnouncementType::critical);
    EXPECT_EQ(a.i18n.at("en"), (announcements::LocalizedCopy{"T", "B"}));
    // A language with an empty object stays in the map with empty texts.
    EXPECT_EQ(a.i18n.at("it"), (announcements::LocalizedCopy{"", ""}));
    ASSERT_TRUE(a.cta);
    EXPECT_EQ(a.cta->url, "https://example.org/x");
    EXPECT_EQ(a.cta->label_i18n.at("en"), "Go");
    EXPECT_EQ(a.targets.app, "both");
    EXPECT_EQ(a.targets.min_version, "4.0.0");
    // An explicit null reads the same as a missing bound.
    EXPECT_FALSE(a.targets.max_version);
    // The fraction .5 becomes 500,000,000 nanoseconds beside the whole seconds.
    EXPECT_EQ(a.show_from, (util::UtcDateTime{at("2026-01-01T00:00:00Z").seconds, 500'000'000}));
    // Midnight at +02:00 is 22:00 UTC on the day before.
    EXPECT_EQ(a.show_until, at("2026-12-31T22:00:00Z"));
    EXPECT_FALSE(a.dismissible);
    EXPECT_EQ(a.priority, -7);

    auto minimal = read_feed(feed_of(R"({"id":"m"})"));
    ASSERT_TRUE(minimal);
    // Only the id is required; every other member must equal the default of its field.
    EXPECT_EQ(minimal->front(), (Announcement{.id = "m"}));
    // A feed without a list is an empty feed, not an error.
    EXPECT_EQ(read_feed("{}"), std::vector<Announcement>{});
    // The positional form of a record.
    auto positional = read_feed(R"([[["p","promo",{},null,{},null,null,true,3]]])");
    // The outer array takes the place of the feed object and its one element is the list; within
    // the record the type comes second and the priority ninth.
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->front().type, AnnouncementType::promo);
    EXPECT_EQ(positional->front().priority, 3);
}

TEST(AnnouncementFeed, OneBadMemberRejectsTheWholeFeed) {
    const char* bad[] = {
        R"({"type":"info"})",                          // no id
        R"({"id":"a","type":"banner"})",               // not one of the three types
        R"({"id":"a","type":"Info"})",
        R"({"id":"a","priority":1.0})",                // a fraction
        R"({"id":"a","priority":2147483648})",         // beyond 32 bits
        R"({"id":"a","priority":-2147483649})",
        R"({"id":"a","show_from":"2026-01-01"})",      // not RFC 3339
        R"({"id":"a","show_until":"2026-01-01T00:00:00"})",
        R"({"id":"a","cta":{"label_i18n":{}}})",       // a call to action without url
        R"({"id":"a","dismissible":"yes"})",
        R"({"id":"a","id":"b"})",                      // a member given twice
        R"({"id":"a","i18n":{"en":{"title":1}}})",
        R"({"id":"a","i18n":{"en":{},"en":{}}})",
        R"({"id":"a","targets":null})",
        R"({"id":"a","targets":{"locale":"en"}})",
        R"({"id":"a","targets":{"license":[1]}})",
        R"({"id":1})",
    };
    for (const char* a : bad) {
        // A good record precedes each bad one, so the test would notice a reader that kept the
        // good part.
        EXPECT_FALSE(read_feed(feed_of(std::string(R"({"id":"fine"},)") + a))) << a;
    }
    // The list itself must be an array and, like the members of a record, may be given only once.
    EXPECT_FALSE(read_feed(R"({"announcements":{}})"));
    EXPECT_FALSE(read_feed(R"({"announcements":[],"announcements":[]})"));
}

TEST(AnnouncementTargeting, EveryPresentFilterMustPass) {
    const auto now = at("2026-06-01T12:00:00Z");
    const auto ctx = announcements::target_context(now, "pt_BR");
    // Each row built with this sets at most one filter, so a failing row points at one rule.
    auto with = [](announcements::Targets t) { return Announcement{.id = "a", .targets = std::move(t)}; };
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        Announcement a;
        bool match;
    };
    const std::string app(announcements::client_app_id());
    // An absent filter passes, but an empty list matches nothing. Both version bounds are
    // inclusive and one that does not parse is ignored. show_from is inclusive and show_until
    // exclusive, down to one nanosecond. Against beta.19, beta.2 is lower because the numbers
    // compare as numbers (as text, 2 would sort after 19), and the plain 4.0.0 release is higher
    // than its betas.
    const Case cases[] = {
        {"no filters", with({}), true},
        {"app both", with({.app = "both"}), true},
        {"app this client", with({.app = app}), true},
        {"app BOTH", with({.app = "BOTH"}), false},
        {"app other", with({.app = "zzzz"}), false},
        {"license with full", with({.license = V{"trial", "full"}}), true},
        {"license without full", with({.license = V{"trial"}}), false},
        {"license empty", with({.license = V{}}), false},
        {"min below", with({.min_version = "4.0.0-beta.2"}), true},
        {"min equal", with({.min_version = "4.0.0-beta.19"}), true},
        {"min release above", with({.min_version = "4.0.0"}), false},
        {"min unparsable", with({.min_version = "4.1"}), true},
        {"max equal", with({.max_version = "4.0.0-beta.19"}), true},
        {"max below", with({.max_version = "4.0.0-beta.3"}), false},
        {"max unparsable", with({.max_version = "v3.0.0"}), true},
        {"locale listed", with({.locale = V{"en", "pt_BR"}}), true},
        {"locale of another language", with({.locale = V{"en"}}), false},
        {"locale without region", with({.locale = V{"pt"}}), false},
        {"locale empty", with({.locale = V{}}), false},
        {"show_from now", Announcement{.id = "a", .show_from = now}, true},
        {"show_from later", Announcement{.id = "a", .show_from = util::UtcDateTime{now.seconds, 1}}, false},
        {"show_until now", Announcement{.id = "a", .show_until = now}, false},
        {"show_until later", Announcement{.id = "a", .show_until = util::UtcDateTime{now.seconds, 1}}, true},
    };
    // The version rows above are written around this value, so a new app version stops the test
    // here until they are adjusted.
    ASSERT_EQ(util::kAppVersion, "4.0.0-beta.19");
    for (const Case& c : cases) EXPECT_EQ(announcements::targets_match(c.a, ctx), c.match) << c.name;
}

TEST(AnnouncementTargeting, PickCopyFallsBackInOrder) {
    using announcements::LocalizedCopy;
    using announcements::pick_copy;
    // Each title names its own entry, so comparing titles shows which one was picked.
    const std::map<std::string, LocalizedCopy> all{{"en", {"en", ""}}, {"pt_BR", {"pt", ""}}, {"es", {"es", ""}}};
    EXPECT_EQ(pick_copy(all, "es")->title, "es");
    EXPECT_EQ(pick_copy(all, "it")->title, "en");
    EXPECT_EQ(pick_copy(all, "EN")->title, "en");
    // The map orders es before pt_BR, so taking the first entry would give es; Portuguese has to
    // be preferred explicitly.
    EXPECT_EQ(pick_copy({{"pt_BR", {"pt", ""}}, {"es", {"es", ""}}}, "it")->title, "pt");
    EXPECT_EQ(pick_copy({{"es", {"es", ""}}}, "en")->title, "es");
    EXPECT_FALSE(pick_copy({}, "en"));
}

// Gives each test its own seen and acted lists in the shared settings and puts the earlier
// settings back afterwards, so that later tests do not inherit them.
class AnnouncementSelect : public ::testing::Test {
protected:
    void SetUp() override { saved_ = settings::get(); }
    void TearDown() override { settings::store().replace(saved_); }
    static void set_lists(std::vector<std::string> seen, std::vector<std::string> acted) {
        settings::update([&](settings::Settings& s) {
            // Fixed so that the result does not depend on the locale that was set before.
            s.locale = "en";
            s.seen_announcement_ids = std::move(seen);
            s.acted_announcement_ids = std::move(acted);
        });
    }
    // The only copy is Spanish while the locale is en, so these records qualify through the last
    // fallback of pick_copy.
    static Announcement make(std::string id, AnnouncementType type, int32_t priority) {
        return Announcement{.id = std::move(id), .type = type, .i18n = {{"es", {"t", "b"}}}, .priority = priority};
    }
    settings::Settings saved_;
};

TEST_F(AnnouncementSelect, PicksTheHighestPriorityThatQualifies) {
    const auto now = at("2026-06-01T12:00:00Z");
    set_lists({}, {});
    using T = AnnouncementType;
    // A tie goes to the later entry. The next two lines put the higher priority first and then
    // last, so position alone cannot explain the result.
    EXPECT_EQ(announcements::select({make("a", T::info, 5), make("b", T::info, 5)}, now)->id, "b");
    EXPECT_EQ(announcements::select({make("a", T::info, 7), make("b", T::info, 5)}, now)->id, "a");
    EXPECT_EQ(announcements::select({make("a", T::info, 5), make("b", T::info, 7)}, now)->id, "b");
    // Three records with priority 9 each fail for one reason (an empty id, no copy, another
    // locale), which leaves the one with priority 1.
    Announcement no_copy = make("n", T::info, 9);
    no_copy.i18n.clear();
    Announcement targeted_away = make("t", T::info, 9);
    targeted_away.targets.locale = std::vector<std::string>{"it"};
    EXPECT_EQ(announcements::select({make("", T::info, 9), no_copy, targeted_away, make("a", T::info, 1)}, now)->id, "a");
    EXPECT_FALSE(announcements::select({}, now));

    // Having been seen hides a promo but not a critical announcement; having been acted on hides
    // the critical one as well.
    set_lists({"crit", "promo"}, {"acted-crit"});
    EXPECT_EQ(announcements::select({make("crit", T::critical, 0)}, now)->id, "crit");
    EXPECT_FALSE(announcements::select({make("promo", T::promo, 0)}, now));
    EXPECT_FALSE(announcements::select({make("acted-crit", T::critical, 0)}, now));
}

}  // namespace
