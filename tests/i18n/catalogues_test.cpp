// Checks of the four shipped catalogues: every message resolves in every language, the
// files agree with each other, and they are stored as the build embeds them.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/catalogue.hpp"
#include "i18n/fluent_parser.hpp"
#include "i18n/messages.hpp"

namespace {

// One message of a catalogue, reduced to what the tests compare. Variables are a set, so a
// translation may repeat or reorder them freely; markers are a multiset, so their number counts
// too: a text with %n% twice does not match one that has it once.
struct Entry {
    std::string id;
    std::set<std::string> variables;
    std::multiset<std::string> markers;  // %n%, %plate%, %vehicle%
    std::string raw;                     // the value with {$name} for each variable
};

// Parses the embedded text of a tag into entries, in file order. A failure is recorded with EXPECT
// and gives an empty list, because gtest's ASSERT macros cannot be used in a function that returns
// a value. The calling test goes on, so it must cope with an empty list.
std::vector<Entry> entries_of(std::string_view tag) {
    const auto text = i18n::catalogue_text(tag);
    EXPECT_TRUE(text.has_value()) << tag;
    if (!text) return {};
    auto resource = i18n::fluent::parse_resource(*text);
    EXPECT_TRUE(resource.has_value()) << tag << ": " << resource.error();
    if (!resource) return {};
    std::vector<Entry> out;
    static const std::regex marker("%(n|plate|vehicle)%");
    for (const auto& m : resource->messages) {
        Entry e{m.id, {}, {}, {}};
        for (const auto& element : m.value.elements) {
            if (const auto* v = std::get_if<i18n::fluent::VariableElement>(&element)) {
                e.variables.insert(v->name);
                // A pattern parsed from "{ $used } of { $quota }" becomes "{$used} of {$quota}",
                // whatever blanks the file had inside the braces.
                e.raw += "{$" + v->name + "}";
            } else {
                e.raw += std::get<i18n::fluent::TextElement>(element).text;
            }
        }
        // The markers are plain text to the parser, so they are searched for in the joined value
        // once all its elements have been added.
        for (std::sregex_iterator it(e.raw.begin(), e.raw.end(), marker), end; it != end; ++it) {
            e.markers.insert(it->str());
        }
        out.push_back(std::move(e));
    }
    return out;
}

TEST(Catalogues, EveryMessageResolvesInEveryLanguage) {
    const std::vector<Entry> english = entries_of("en");
    // The floor also catches an empty list from entries_of, with which the loops below would pass
    // without checking a message.
    ASSERT_GT(english.size(), 400u);
    for (std::string_view tag : i18n::catalogue_tags) {
        auto bundle = i18n::messages::build_bundle(tag);
        ASSERT_TRUE(bundle.has_value()) << tag << ": " << bundle.error();
        for (const Entry& e : english) {
            i18n::MessageArgs args;
            // The arguments are the variables of the English text. A translation that uses some
            // other variable therefore keeps its "{$name}" in the output, and the check for '{'
            // below finds it.
            for (const auto& v : e.variables) args.set(v, "value");
            const auto text = bundle->format(e.id, args);
            ASSERT_TRUE(text.has_value()) << tag << " lacks " << e.id;
            EXPECT_FALSE(text->empty()) << tag << " " << e.id;
            // Three question marks are the frame that a lookup puts around an unknown id.
            EXPECT_EQ(text->find("???"), std::string::npos) << tag << " " << e.id;
            EXPECT_EQ(text->find('{'), std::string::npos) << tag << " " << e.id << ": " << *text;
            EXPECT_EQ(text->find('\r'), std::string::npos) << tag << " " << e.id;
            // U+FFFD is the replacement character, which usually marks text that was decoded
            // wrongly.
            EXPECT_EQ(text->find("\uFFFD"), std::string::npos) << tag << " " << e.id;
        }
    }
}

TEST(Catalogues, SameIdsInTheSameOrderWithTheSameVariablesAndMarkers) {
    const std::vector<Entry> english = entries_of("en");
    for (std::string_view tag : i18n::catalogue_tags) {
        const std::vector<Entry> other = entries_of(tag);
        // The sizes must agree before the loop, which indexes both lists with the English count.
        ASSERT_EQ(other.size(), english.size()) << tag;
        for (std::size_t i = 0; i < english.size(); ++i) {
            // A differing id ends the test, since from there on the two lists would be compared
            // out of step and each later message would report a false difference.
            ASSERT_EQ(other[i].id, english[i].id) << tag << " at position " << i;
            EXPECT_EQ(other[i].variables, english[i].variables) << tag << " " << english[i].id;
            EXPECT_EQ(other[i].markers, english[i].markers) << tag << " " << english[i].id;
        }
    }
}

TEST(Catalogues, TextsFitThisProgram) {
    for (std::string_view tag : i18n::catalogue_tags) {
        for (const Entry& e : entries_of(tag)) {
            // The update failure text draws its one bracketed span as the download link.
            if (e.id == "update-failed-body") {
                // Exactly one '[' followed by exactly one ']' is accepted: "see [this page]"
                // passes, while "[a] or [b]" fails the two searches that start just after the
                // first pair.
                const auto open = e.raw.find('[');
                const auto close = e.raw.find(']');
                EXPECT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << tag;
                EXPECT_EQ(e.raw.find('[', open + 1), std::string::npos) << tag;
                EXPECT_EQ(e.raw.find(']', close + 1), std::string::npos) << tag;
            }
            // The program runs on Linux; no text may send the user to Windows tools.
            EXPECT_EQ(e.raw.find("Windows"), std::string::npos) << tag << " " << e.id;
        }
    }
}

// Binary mode keeps the bytes as they are on disk, which the line-end checks and the comparison
// with the embedded text depend on. An unreadable file records a failure and gives an empty
// string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Catalogues, StoredAsCrlfUtf8WithoutBomAndEmbeddedUnchanged) {
    for (std::string_view tag : i18n::catalogue_tags) {
        const std::string path = std::string(QRV_SOURCE_DIR) + "/assets/i18n/" + std::string(tag) + ".ftl";
        const std::string bytes = read_file(path);
        // Without two bytes at least, size() - 2 below would wrap around and substr would throw.
        ASSERT_GE(bytes.size(), 2u) << path;
        // rfind with position 0 can match only at the very start, so this is a "starts with" test.
        EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << path << " starts with a byte-order mark";
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << path << " does not end with a line end";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Each LF needs a CR before it and each CR an LF after it, so "\r\n" passes while "\n"
            // alone or "\r\r\n" fails. The bounds are tested first to keep the neighbour's index
            // inside the string.
            if (bytes[i] == '\n') {
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << path << " has a bare LF at byte " << i;
            }
            if (bytes[i] == '\r') {
                ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << path << " has a bare CR at byte " << i;
            }
        }
        EXPECT_EQ(i18n::catalogue_text(tag), std::optional<std::string_view>(bytes)) << path;
    }
    // Tags are matched exactly: neither a hyphen nor capitals lead to a catalogue.
    EXPECT_FALSE(i18n::catalogue_text("pt-BR").has_value());
    EXPECT_FALSE(i18n::catalogue_text("EN").has_value());
}

}  // namespace
