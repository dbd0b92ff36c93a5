/*
 * Checks which language is preselected at start, and whether the messages switch to it. Each row
 * builds its own environment and passes it to choose_start_language with "pt_BR" as the setting,
 * so the locale of the machine running the test plays no part.
 */
#include "app/frame/start_language.hpp"

#include <gtest/gtest.h>

#include <map>

namespace app {
namespace {

// The returned lookup owns the map, so it stays valid after this call. A name not in the map reads
// as unset, not as an empty string.
platform::EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(StartLanguage, Table) {
    struct Case {
        const char* name;
        bool ask;
        std::map<std::string, std::string> env;
        std::string tag;
        bool switches;
    };
    const Case cases[] = {
        {"German first, then Spanish", true, {{"LANGUAGE", "de_DE:es_ES"}}, "es", true},
        {"Portugal maps to Brazil", true, {{"LANG", "pt_PT.UTF-8"}}, "pt_BR", true},
        {"French only", true, {{"LANGUAGE", "fr_FR"}, {"LANG", "fr_FR.UTF-8"}}, "", false},
        {"LC_ALL governs over LANG", true, {{"LC_ALL", "it_IT@euro"}, {"LANG", "es_ES"}}, "it", true},
        {"C locale names nothing", true, {{"LC_ALL", "C"}}, "", false},
        {"nothing set", true, {}, "", false},
        {"no prompt: the setting stays", false, {{"LANG", "es_ES.UTF-8"}}, "pt_BR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StartLanguage got = choose_start_language(c.ask, "pt_BR", env_of(c.env));
        EXPECT_EQ(got.preselected_tag, c.tag);
        EXPECT_EQ(got.switch_messages, c.switches);
        EXPECT_EQ(got.prompt_open, c.ask);
    }
}

}  // namespace
}  // namespace app
