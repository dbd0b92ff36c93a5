/*
 * Feeds small Fluent sources to the parser and checks what comes out. Accepted sources are turned
 * back into id and text pairs by the resolver, called without arguments, so text and variables can
 * be compared as one string. That joining hides how a value was split, so a separate test counts
 * the elements directly. Refused sources are checked only by the line number that opens the error,
 * which leaves its wording free to change.
 */
#include "i18n/fluent_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "i18n/fluent_resolver.hpp"

namespace {

using Messages = std::vector<std::pair<std::string, std::string>>;

// Each message as (id, value) with variables shown as {$name}, the way the resolver writes a
// placeable without an argument when isolation is off.
Messages render(const i18n::fluent::Resource& resource) {
    Messages out;
    for (const auto& m : resource.messages) {
        // Messages are appended in source order and kept in a vector, not a map, so order and
        // repeated ids are part of the comparison.
        out.emplace_back(m.id, i18n::fluent::format_pattern(m.value, {}, false));
    }
    return out;
}

TEST(FluentParser, ReadsTheSubsetTheCataloguesUse) {
    struct Case {
        const char* name;
        std::string source;
        Messages expected;
    };
    // Expected values use a bare LF even for CRLF sources. The indent shared by the continuation
    // lines is removed and the rest kept: lines indented by 4 and 6 blanks share 4, so the second
    // keeps 2. Text on the id's own line has no part in this.
    const Case cases[] = {
        {"single line", "hello = Hello, world\n", {{"hello", "Hello, world"}}},
        {"no final line end", "a = x", {{"a", "x"}}},
        {"CRLF line ends", "a = x\r\nb = y\r\n", {{"a", "x"}, {"b", "y"}}},
        {"no blank around =", "a=x\n", {{"a", "x"}}},
        {"trailing blanks dropped", "a = x   \n", {{"a", "x"}}},
        {"continuation lines", "a = one\n    two\n    three\n", {{"a", "one\ntwo\nthree"}}},
        {"value on the next line", "a =\n    one\n    two\n", {{"a", "one\ntwo"}}},
        {"deeper indent kept beyond the common one", "a =\n    one\n      two\n", {{"a", "one\n  two"}}},
        {"empty line inside a value", "a =\n    one\n\n    two\n", {{"a", "one\n\ntwo"}}},
        {"empty line inside a CRLF value", "a =\r\n    one\r\n\r\n    two\r\nb = z\r\n",
         {{"a", "one\n\ntwo"}, {"b", "z"}}},
        {"leading empty lines dropped", "a =\n\n    x\n", {{"a", "x"}}},
        {"trailing empty lines dropped", "a = x\n    y\n\n\nb = z\n", {{"a", "x\ny"}, {"b", "z"}}},
        {"comments of every level", "# c\n## group\n### file\n#\na = x\n# after\n", {{"a", "x"}}},
        {"placeables", "u = { $used } of {$quota}\n", {{"u", "{$used} of {$quota}"}}},
        {"placeable on a continuation line", "r =\n    Detail:\n    { $reason }\n", {{"r", "Detail:\n{$reason}"}}},
        {"duplicate ids are kept for the bundle to refuse", "a = x\na = y\n", {{"a", "x"}, {"a", "y"}}},
    };
    for (const auto& c : cases) {
        auto r = i18n::fluent::parse_resource(c.source);
        // The test stops here on an error, because render needs the parsed resource.
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
        EXPECT_EQ(render(*r), c.expected) << c.name;
    }
}

TEST(FluentParser, CountsElementsAsTheIsolationRuleNeedsThem) {
    auto r = i18n::fluent::parse_resource("only = { $x }\nmixed = a { $x }\ntext = a\n    b\n");
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->messages.size(), 3u);
    // A bundle puts isolation marks around variables only in patterns of more than one element.
    // The blank before "{ $x }" must therefore not count as text, or a lone variable would get
    // marks. In "mixed", the text "a " and the variable make two.
    EXPECT_EQ(r->messages[0].value.elements.size(), 1u);
    EXPECT_EQ(r->messages[1].value.elements.size(), 2u);
    EXPECT_EQ(r->messages[2].value.elements.size(), 1u);  // one text, however many lines
}

TEST(FluentParser, RejectsSyntaxOutsideTheSubset) {
    struct Case {
        const char* name;
        const char* source;
        const char* error_start;
    };
    const Case cases[] = {
        {"closing brace in text", "a = x\nb = y }\n", "line 2: "},
        {"placeable without variable", "a = { x }\n", "line 1: "},
        {"term reference", "a = { -brand }\n", "line 1: "},
        {"string literal", "a = { \"{\" }\n", "line 1: "},
        {"dollar without name", "a = { $ }\n", "line 1: "},
        {"unclosed placeable", "a = { $x\n", "line 1: "},
        {"selector", "a = { $n ->\n    *[other] x\n}\n", "line 2: "},
        {"message without value", "a =\nb = x\n", "line 1: "},
        {"blank value", "a =   \n\n", "line 1: "},
        {"term", "-brand = Q\n", "line 1: "},
        {"attribute", "a = x\n    .title = y\n", "line 2: "},
        {"variant line", "a = x\n    [one] y\n", "line 2: "},
        {"indented text outside a message", "    x\n", "line 1: "},
        {"comment without a space", "#comment\n", "line 1: "},
        {"missing =", "a x\n", "line 1: "},
        {"id starting with a digit", "1a = x\n", "line 1: "},
        {"error inside a continuation", "a =\n    ok\n    bad }\n", "line 3: "},
        {"byte-order mark", "\xEF\xBB\xBF" "a = x\n", "line 1: "},
    };
    for (const auto& c : cases) {
        auto r = i18n::fluent::parse_resource(c.source);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << c.name << ": " << r.error();
    }
}

}  // namespace
